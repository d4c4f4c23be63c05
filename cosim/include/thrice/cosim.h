/* Co-simulation: the board as a golden model that a testbench steps along
 * with a core under test, retirement by retirement, from C or any language
 * with a C foreign-function interface.
 *
 * The handle is opaque. Every call returns a thrice_cosim_status; on any
 * code other than THRICE_COSIM_OK, thrice_cosim_last_error() gives a
 * one-line message. No call aborts and no C++ exception leaves the library.
 * Structs passed in or out carry their size as an argument (pass sizeof),
 * so a caller built against another version of this header is refused
 * instead of misread.
 *
 * A testbench creates a model from the image its core runs, then for each
 * retirement of its core calls thrice_cosim_check_retirement() and for each
 * exception its core takes thrice_cosim_check_exception(). Each check steps
 * the model by one event and compares; on THRICE_COSIM_MISMATCH the message
 * names the count, the pc, the instruction, the first field that differs,
 * and the expected and found values, and thrice_cosim_report() adds the
 * context: the simulation time, the registers that differ, the last matching
 * events.
 *
 * Version 2 added, at the end of the config and of both records, the fields
 * that let the model compare coprocessor 0 and writes to $0 at the
 * retirement that makes them, the bus checks, the watchdog and the report.
 * A caller built against version 1 passes version 1's struct sizes, which
 * are still accepted: the new fields then count as not driven.
 *
 * Version 3 added, the same way, the next pc of each retirement (so a branch
 * that goes the wrong way is named at the branch) and the register-write and
 * store enables of an exception's victim (so a trapping instruction that
 * still writes is named at its trap), and the options of the board's load
 * delay and of a stop at a hazard. Version 4 added to the retirement the
 * operands as read and a load's bytes, for formal checks and for naming a
 * fault at the instruction that reads a wrong value. Records of earlier
 * versions are still accepted, their missing fields not compared.
 */
#ifndef THRICE_COSIM_H
#define THRICE_COSIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes. */
#define THRICE_COSIM_VERSION 4

typedef enum thrice_cosim_status {
  THRICE_COSIM_OK = 0,
  THRICE_COSIM_MISMATCH = 1,       /* the core and the model differ */
  THRICE_COSIM_E_ARGUMENT = 2,     /* a null pointer, a register or port out of range */
  THRICE_COSIM_E_STRUCT_SIZE = 3,  /* a struct size that is not this library's */
  THRICE_COSIM_E_IMAGE = 4,        /* the image cannot be read or loaded */
  THRICE_COSIM_E_ADDRESS = 5,      /* memory access outside RAM */
  THRICE_COSIM_E_INTERNAL = 6,     /* out of memory or another failure of the library */
  THRICE_COSIM_WATCHDOG = 7,       /* the retirement budget is spent or the core has stalled */
  THRICE_COSIM_HAZARD = 8          /* the program ran an instruction the architecture leaves open
                                      (THRICE_COSIM_STOP_AT_HAZARD, since version 3) */
} thrice_cosim_status;

typedef struct thrice_cosim thrice_cosim;
typedef struct thrice_cosim_snapshot thrice_cosim_snapshot;

/* What the core's records carry beyond version 1's fields (config.drives).
 * A field the core does not drive is not compared, and the open message and
 * every report say so. */
#define THRICE_COSIM_DRIVES_COP0 0x1u      /* Status after each event, the retirement's cop0 write */
#define THRICE_COSIM_DRIVES_GPR_WRITE 0x2u /* gpr_written: a write to $0 is reported as one */
#define THRICE_COSIM_DRIVES_BUS 0x4u       /* the testbench reports port stores on its bus */
/* Since version 3. */
#define THRICE_COSIM_DRIVES_NEXT_PC 0x8u        /* next_pc of each retirement */
#define THRICE_COSIM_DRIVES_VICTIM_WRITES 0x10u /* gpr_written and store_written of each exception */
/* Since version 4. */
#define THRICE_COSIM_DRIVES_OPERANDS 0x20u      /* rs_value and rt_value of each retirement */
#define THRICE_COSIM_DRIVES_LOAD 0x40u          /* load_size, load_address and load_value */
#define THRICE_COSIM_DRIVES_ALL 0x7Fu

/* config.options */
#define THRICE_COSIM_HOLD_ON_MISMATCH 0x1u /* after a mismatch the model waits at the event */
/* Since version 3. The board as an R3000 without interlocks (the board's
 * --load-delay): the instruction right after a load or MFC0 that reads its
 * destination sees the old value; an LWL or LWR right after a load into its
 * rt merges with the loaded value; an exception entry ends the delay. */
#define THRICE_COSIM_LOAD_DELAY 0x2u
/* A check whose event is an instruction the MIPS-I architecture leaves open
 * (a read in a load delay slot, HI or LO written within two after MFHI or
 * MFLO, a branch in a delay slot, JALR linking its own target register,
 * BLTZAL or BGEZAL testing ra) returns THRICE_COSIM_HAZARD, before any
 * comparison, with the board's hazard line as the message (the board's
 * --hazards error): the program, not the core, is at fault there. */
#define THRICE_COSIM_STOP_AT_HAZARD 0x4u

/* How the board starts and what is compared. A null config means all zero. */
typedef struct thrice_cosim_config {
  uint32_t reset_status; /* Status at reset */
  uint32_t reserved;     /* 0 */
  uint64_t tick;         /* an interrupt request every `tick` retirements; 0 for none */
  /* Since version 2. */
  uint32_t drives;        /* THRICE_COSIM_DRIVES_* */
  uint32_t options;       /* THRICE_COSIM_HOLD_ON_MISMATCH, _LOAD_DELAY, _STOP_AT_HAZARD */
  uint64_t retire_budget; /* the watchdog ends the run after this many retirements; 0 for none */
  uint64_t stall_cycles;  /* ... or after this many thrice_cosim_clock() cycles with none; 0 for none */
} thrice_cosim_config;
#define THRICE_COSIM_CONFIG_V1_SIZE 16u

typedef enum thrice_cosim_event_kind {
  THRICE_COSIM_RETIRED = 0,
  THRICE_COSIM_EXCEPTION = 1
} thrice_cosim_event_kind;

typedef enum thrice_cosim_dest {
  THRICE_COSIM_DEST_NONE = 0,
  THRICE_COSIM_DEST_GPR = 1,
  THRICE_COSIM_DEST_HI = 2,
  THRICE_COSIM_DEST_LO = 3,
  THRICE_COSIM_DEST_HILO = 4,
  THRICE_COSIM_DEST_COP0 = 5
} thrice_cosim_dest;

/* One event of the model: an instruction retired or an exception taken.
 * Fields that do not apply to the kind are 0. */
typedef struct thrice_cosim_event {
  uint32_t kind;          /* thrice_cosim_event_kind */
  uint32_t pc;            /* the instruction, or the exception's victim */
  uint64_t count;         /* retired instructions, this one included */
  uint32_t word;          /* instruction word; 0 when the fetch failed */
  uint32_t dest;          /* thrice_cosim_dest */
  uint32_t dest_index;    /* the GPR or coprocessor 0 register written */
  uint32_t dest_value;    /* its new value (HI for DEST_HILO) */
  uint32_t hi, lo;        /* HI and LO after the event */
  uint32_t store_size;    /* bytes stored, 0 for none (SWL/SWR: 1 to 4) */
  uint32_t store_address; /* the first byte stored */
  uint32_t store_value;   /* the stored bytes, big-endian, right-aligned */
  uint32_t exc_code;      /* Cause.ExcCode of the exception */
  uint32_t epc, cause, badvaddr; /* coprocessor 0 after the exception entry */
  uint32_t status;        /* Status after the event (since version 2; version 1 left it as padding) */
  /* Since version 3; version 2's struct ends before them. */
  uint32_t next_pc;       /* a retirement's next pc, as thrice_cosim_retirement's */
  uint32_t reserved;      /* 0 */
} thrice_cosim_event;
#define THRICE_COSIM_EVENT_V2_SIZE 72u

/* What a core reports when it retires an instruction. */
typedef struct thrice_cosim_retirement {
  uint32_t pc;
  uint32_t word;
  uint32_t gpr_index;     /* the general register written, 0 for none */
  uint32_t gpr_value;
  uint32_t hi, lo;        /* HI and LO after the instruction */
  uint32_t store_size;    /* bytes stored, 0 for none */
  uint32_t store_address; /* the first byte stored */
  uint32_t store_value;   /* the stored bytes, big-endian, right-aligned */
  /* Since version 2. */
  uint32_t gpr_written;   /* 1 when the instruction wrote gpr_index, $0 included (DRIVES_GPR_WRITE) */
  uint32_t status;        /* Status after the instruction (DRIVES_COP0) */
  uint32_t cop0_written;  /* 1 when it wrote coprocessor 0: MTC0, or RFE (Status) */
  uint32_t cop0_index;    /* the register written */
  uint32_t cop0_value;    /* its value after the write */
  /* Since version 3. */
  uint32_t next_pc;       /* where the instruction sends execution (DRIVES_NEXT_PC): for a branch or
                             jump its destination after the delay slot (the target when taken, pc + 8
                             when not); for any other instruction the address of the one after it
                             (pc + 4, or in a delay slot the branch's destination) */
  /* Since version 4. */
  uint32_t rs_value;      /* the registers named by the rs and rt fields, as the instruction read them */
  uint32_t rt_value;      /* (DRIVES_OPERANDS; compared for the operands it reads) */
  uint32_t load_size;     /* bytes a load read, 0 for none (LWL, LWR: 1 to 4) (DRIVES_LOAD) */
  uint32_t load_address;  /* the first byte read */
  uint32_t load_value;    /* the bytes read, big-endian, right-aligned, as a store's */
} thrice_cosim_retirement;
#define THRICE_COSIM_RETIREMENT_V1_SIZE 36u
#define THRICE_COSIM_RETIREMENT_V2_SIZE 56u
#define THRICE_COSIM_RETIREMENT_V3_SIZE 60u

/* What a core reports when it takes an exception or interrupt. */
typedef struct thrice_cosim_exception {
  uint32_t pc;            /* the victim: the instruction that did not retire */
  uint32_t exc_code;      /* Cause.ExcCode */
  uint32_t epc, cause, badvaddr; /* coprocessor 0 after the entry */
  /* Since version 2. */
  uint32_t status;        /* Status after the entry (DRIVES_COP0) */
  /* Since version 3 (DRIVES_VICTIM_WRITES): what the victim still did in
   * the cycle it trapped; both must be 0. */
  uint32_t gpr_written;   /* 1 when the register file was written */
  uint32_t store_written; /* 1 when memory or a port was written */
} thrice_cosim_exception;
#define THRICE_COSIM_EXCEPTION_V1_SIZE 20u
#define THRICE_COSIM_EXCEPTION_V2_SIZE 24u

typedef enum thrice_cosim_port {
  THRICE_COSIM_PORT_MESSAGE = 0,
  THRICE_COSIM_PORT_CONSOLE = 1
} thrice_cosim_port;

/* Called with every byte the model stores to a port, in order. */
typedef void (*thrice_cosim_port_callback)(void* user, uint32_t port, uint8_t byte);

/* The library's THRICE_COSIM_VERSION. A library takes the structs of its
 * own version and of every earlier one, so a caller built with this header
 * works with any library for which THRICE_COSIM_LIBRARY_FITS() is true. */
uint32_t thrice_cosim_version(void);
#define THRICE_COSIM_LIBRARY_FITS() (thrice_cosim_version() >= THRICE_COSIM_VERSION)

/* Creates a model from an ELF image file or the bytes of one, loaded and
 * reset. On failure *out is null and, when message is not null, it holds
 * the one-line reason ("FILE: what is wrong"), cut to message_size. On
 * success the message is "" when the core drives every field, and otherwise
 * a note of what will not be compared. */
thrice_cosim_status thrice_cosim_create_from_file(const char* path, const thrice_cosim_config* config,
                                                  size_t config_size, thrice_cosim** out, char* message,
                                                  size_t message_size);
thrice_cosim_status thrice_cosim_create_from_bytes(const uint8_t* bytes, size_t size, const char* name,
                                                   const thrice_cosim_config* config, size_t config_size,
                                                   thrice_cosim** out, char* message, size_t message_size);
/* Null is allowed. */
void thrice_cosim_destroy(thrice_cosim* cosim);

/* The message of the last call on this handle that failed or found a
 * mismatch; "" when none has. Calls that succeed after it leave it. The
 * pointer is valid until the next call on the handle. A null handle gives
 * a fixed message. */
const char* thrice_cosim_last_error(const thrice_cosim* cosim);

/* The full report of the last mismatch or watchdog: the one-line message,
 * then the simulation time, the registers that differ between the model and
 * what the core reported, the fields not compared, the last matching events
 * (up to 8) and whether the model waits at the event or has moved past it.
 * "" when there was none. Valid until the next call on the handle. */
const char* thrice_cosim_report(const thrice_cosim* cosim);

/* One clock cycle of the testbench, at simulation time `time` (shown in
 * reports). Counts cycles for the stall watchdog: THRICE_COSIM_WATCHDOG
 * when stall_cycles cycles have passed with no retirement. Also reports a
 * port byte that has not reached the bus one cycle after its store. */
thrice_cosim_status thrice_cosim_clock(thrice_cosim* cosim, uint64_t time);

/* A store that reached a port on the core's bus: the address of its first
 * byte, its width in bytes (1 to 4) and the bytes, big-endian and
 * right-aligned. Called in the cycle in which the store's instruction
 * retires, after its thrice_cosim_check_retirement(). Each byte is checked
 * against the model's port stream and the count that stored it: a byte
 * written twice, one that comes late or early, goes to the wrong port, has
 * the wrong value, or never comes is a mismatch named at the store where
 * it goes wrong. Needs THRICE_COSIM_DRIVES_BUS. */
thrice_cosim_status thrice_cosim_bus_store(thrice_cosim* cosim, uint32_t address, uint32_t width, uint32_t value);

/* The end of the run: a mismatch when a port byte the model stored never
 * reached the core's bus. */
thrice_cosim_status thrice_cosim_finish(thrice_cosim* cosim);

/* Reloads the image, resets the board and forgets the port streams. */
thrice_cosim_status thrice_cosim_reset(thrice_cosim* cosim);

/* Advances the model by one event and describes it (event may be null). */
thrice_cosim_status thrice_cosim_step(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size);

/* Steps the model by one event and compares it with the core's record.
 * THRICE_COSIM_MISMATCH when the model took an exception instead, or any
 * field differs; the message names the first, and a record that repeats
 * the last retirement or skips the model's one is named as a duplicate or
 * missing retirement. A gpr_index above 31 is refused (E_ARGUMENT).
 * `event`, when not null, receives the model's event. Pass
 * sizeof(thrice_cosim_retirement), or an older version's size,
 * THRICE_COSIM_RETIREMENT_V3_SIZE, _V2_SIZE or _V1_SIZE (and likewise for
 * exceptions and events). THRICE_COSIM_WATCHDOG when the retirement budget is spent;
 * THRICE_COSIM_HAZARD, with THRICE_COSIM_STOP_AT_HAZARD, when the event is
 * an instruction the architecture leaves open. */
thrice_cosim_status thrice_cosim_check_retirement(thrice_cosim* cosim, const thrice_cosim_retirement* record,
                                                  size_t record_size, thrice_cosim_event* event,
                                                  size_t event_size);
thrice_cosim_status thrice_cosim_check_exception(thrice_cosim* cosim, const thrice_cosim_exception* record,
                                                 size_t record_size, thrice_cosim_event* event,
                                                 size_t event_size);

/* Raises the board's interrupt line now, as the core's environment raises
 * its own: the model takes the interrupt at the next boundary where
 * Status.IEc is 1. */
thrice_cosim_status thrice_cosim_raise_interrupt(thrice_cosim* cosim);

/* Registers: index 0-31 are the general registers; THRICE_COSIM_REG_HI,
 * _LO and _PC the others. Writing $0 is accepted and changes nothing.
 * Writing the pc sends execution there, out of any delay slot. */
#define THRICE_COSIM_REG_HI 32u
#define THRICE_COSIM_REG_LO 33u
#define THRICE_COSIM_REG_PC 34u
thrice_cosim_status thrice_cosim_read_reg(thrice_cosim* cosim, uint32_t index, uint32_t* value);
thrice_cosim_status thrice_cosim_write_reg(thrice_cosim* cosim, uint32_t index, uint32_t value);
/* Coprocessor 0 registers 0-31, as MFC0 reads them; a write sets the
 * register outright, as a debugger does. */
thrice_cosim_status thrice_cosim_read_cop0(thrice_cosim* cosim, uint32_t index, uint32_t* value);
thrice_cosim_status thrice_cosim_write_cop0(thrice_cosim* cosim, uint32_t index, uint32_t value);

/* RAM only: THRICE_COSIM_E_ADDRESS, and nothing read or written, when any
 * byte lies outside RAM or on a port. */
thrice_cosim_status thrice_cosim_read_memory(thrice_cosim* cosim, uint32_t address, uint8_t* bytes, size_t size);
thrice_cosim_status thrice_cosim_write_memory(thrice_cosim* cosim, uint32_t address, const uint8_t* bytes,
                                              size_t size);

/* The whole model, the port streams' lengths included, and the checks
 * under way: the port bytes waiting for the bus and the last one it
 * delivered, the cycle and time thrice_cosim_clock() has counted, the
 * cycles since the last retirement, and the events and registers a report
 * shows. Restoring makes it continue exactly as from the moment of the
 * snapshot, and drops the port bytes stored since. A snapshot is freed with
 * thrice_cosim_snapshot_free and may be restored only into the handle it
 * came from (not into one created later, even at the same address), and
 * not across a thrice_cosim_reset (which drops the port bytes it would
 * need). */
thrice_cosim_status thrice_cosim_snapshot_take(thrice_cosim* cosim, thrice_cosim_snapshot** out);
thrice_cosim_status thrice_cosim_snapshot_restore(thrice_cosim* cosim, const thrice_cosim_snapshot* snapshot);
void thrice_cosim_snapshot_free(thrice_cosim_snapshot* snapshot);

/* The bytes the model has stored to a port since creation or reset: copies
 * up to `size` of them, from `offset` on, and sets *length to the stream's
 * whole length (bytes and size may be 0 to ask the length only). */
thrice_cosim_status thrice_cosim_read_port(thrice_cosim* cosim, uint32_t port, size_t offset, uint8_t* bytes,
                                           size_t size, size_t* length);
/* Also calls `callback` with each byte as it is stored; null removes it. */
thrice_cosim_status thrice_cosim_set_port_callback(thrice_cosim* cosim, thrice_cosim_port_callback callback,
                                                   void* user);

#ifdef __cplusplus
}
#endif

/* The layout is the interface: version 1's structs are the first fields of
 * this version's, and the sizes are fixed. */
#if defined(__cplusplus)
#define THRICE_COSIM_LAYOUT(condition, what) static_assert(condition, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define THRICE_COSIM_LAYOUT(condition, what) _Static_assert(condition, what)
#endif
#ifdef THRICE_COSIM_LAYOUT
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_config, drives) == THRICE_COSIM_CONFIG_V1_SIZE, "config layout");
THRICE_COSIM_LAYOUT(sizeof(thrice_cosim_config) == 40, "config size");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_retirement, gpr_written) == THRICE_COSIM_RETIREMENT_V1_SIZE,
                    "retirement layout");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_retirement, next_pc) == THRICE_COSIM_RETIREMENT_V2_SIZE,
                    "retirement layout");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_retirement, rs_value) == THRICE_COSIM_RETIREMENT_V3_SIZE,
                    "retirement layout");
THRICE_COSIM_LAYOUT(sizeof(thrice_cosim_retirement) == 80, "retirement size");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_exception, status) == THRICE_COSIM_EXCEPTION_V1_SIZE, "exception layout");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_exception, gpr_written) == THRICE_COSIM_EXCEPTION_V2_SIZE,
                    "exception layout");
THRICE_COSIM_LAYOUT(sizeof(thrice_cosim_exception) == 32, "exception size");
THRICE_COSIM_LAYOUT(offsetof(thrice_cosim_event, status) == 68 &&
                        offsetof(thrice_cosim_event, next_pc) == THRICE_COSIM_EVENT_V2_SIZE &&
                        sizeof(thrice_cosim_event) == 80,
                    "event layout");
#undef THRICE_COSIM_LAYOUT
#endif

#endif /* THRICE_COSIM_H */
