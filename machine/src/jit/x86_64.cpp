// Guest blocks translated to x86-64 code with xbyak, from the plans of
// plan.h.
//
// The contract between this translator and the code it emits:
//
// Registers. While translated code runs: rbx the guest state, rbp the
// budget (the horizon less the retired count less the length of the block
// running, so the count at guest i of block b is base - rbp - length(b) +
// i, base being the horizon of this entry, kept at [rsp]), r12 RAM, r14
// the code-word flags. r8 holds the outcome of the branch whose slot runs
// (the flag of a conditional branch, the target of a register jump);
// nothing in a slot touches it, and only an exit in the slot writes it
// out, as npc. esi holds the base register of the access group in
// progress (nothing else in straight-line code touches it); r10 and r11
// the port buffer's length at entry and the count before the block,
// shifted, for a block with fixed port slots. eax, ecx and edx are
// scratch within a guest. HI and LO stay in the state in memory.
//
// Guest registers. Within a block, guest registers live in a pool of the
// host registers left (rdi, r9, r13, r15, and r8, r10, r11, rsi when the
// block does not need them as above). Before each guest, every register it
// reads is loaded into the pool; its result goes to a pool register of its
// own (or the one it reads, computed in place) and is written back to the
// state only when the block leaves or the register is evicted, so a value
// overwritten inside the block is never stored. Every exit is made with a
// record of what is held where, and writes back what is dirty before
// anything else; the end of a block writes back everything. Only the
// careful form calls back into the block, and it keeps the pool registers
// the call may change across it.
//
// Host flags. None live across guests, except those of a conditional
// branch decided after its slot, set by its compare just before the jump.
//
// Exits. Every exit leaves the state as the interpreter would at the same
// boundary: the guest registers, the retired count, pc, npc and the
// delay-slot flag, and the port buffer's length. Every access that
// translated code cannot finish exactly (an address error, a bus error, a
// port under a sink that may stop, overflow, division by zero) leaves
// before that guest, which the interpreter then takes; helpers are called
// only from the out-of-line exits. A block runs whole only when it ends at
// or before the horizon and the port buffer has room for all its port
// bytes; otherwise the machine runs its careful form, which checks both
// before each guest and stops exactly at the horizon, so interrupts,
// faults and limits fall exactly where the interpreter puts them.
//
// Chaining. A block that goes on to a pc known when it is made jumps
// straight to the next block's checked entry, which takes that block's
// length from the budget and leaves for the machine when it does not fit;
// while there is no block there, the jump goes to a lookup in the table,
// whose sentinels have length 0 and leave. A jump to a register's value
// always looks up the table.
//
// Invalidation. A store into RAM checks the code-word flag of the word it
// wrote; a word that was decoded or translated calls the machine, which
// drops every block covering it (invalidate_word): every jump linked to a
// dropped block goes back to its lookup, and the storing block leaves at
// once after the storing guest, since it may be gone itself. A block that
// loops onto itself jumps back without the table: it would have left
// before if it had stored into its own words.
#include <xbyak/xbyak.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "plan.h"
#include "translator.h"

namespace thrice::jit {

namespace {

using namespace Xbyak;
using namespace Xbyak::util;

constexpr std::size_t kCodeBytes = 4 << 20;          // the whole code buffer
constexpr std::size_t kMaxBlockBytes = 64 << 10;     // room one block may need
constexpr std::size_t kMaxBlocks = 32768;
constexpr std::uint32_t kWords = board::kRamEnd / 4;
// The block table has an entry for every word below 64 KiB, those past the
// end of RAM always the untranslated sentinel, so that a register jump
// finds its target's entry after one test of the target's bits.
constexpr std::uint32_t kTableWords = 0x10000 / 4;
constexpr std::uint32_t kOutsideTable = ~(0x10000u - 4);
static_assert(board::kRamEnd <= 0x10000);
// A block dropped this many times by stores into its words is not made
// again from that address: code that rewrites itself in a loop runs on the
// interpreter, and no pattern of rewrites costs more than this many
// translations for each word a block may start at.
constexpr std::uint8_t kMaxDrops = 4;

// What the entry returns.
constexpr std::uint32_t kExitRan = 0;
constexpr std::uint32_t kExitInterpret = 1;

struct Block {
  const std::uint8_t* code;
  // Where other blocks enter: takes the block's length from the budget
  // first, and leaves for the machine when it does not fit. The sentinels'
  // is their code.
  const std::uint8_t* checked;
  std::uint64_t length;  // guest instructions when it runs to its end
  // The same guests checking the budget before each one, made the first
  // time the horizon falls inside the block. Only the machine enters it:
  // blocks chain only to a block that fits whole.
  const std::uint8_t* careful = nullptr;
  // Its stores to a port at a fixed address: a block with any runs only
  // when the port buffer has room for them all, or else careful.
  std::uint64_t port_stores = 0;
  std::uint32_t first_word;
  std::uint32_t end_word;  // one past the last word it covers
  // While counting: exits[k] is how often the block (in either form) left
  // with its first k guests retired, and ops[j] is guest j's operation.
  std::unique_ptr<std::uint64_t[]> exits;
  std::unique_ptr<Op[]> ops;
};

// What translated code reaches through r15.
struct Frame {
  std::uint64_t base;  // the horizon of this entry
  Machine* machine;
};

// Called from translated code.
bool port_store(Frame* frame, std::uint32_t port, std::uint32_t byte) {
  Machine& m = *frame->machine;
  if (Access::port_out(m, static_cast<Port>(port), static_cast<std::uint8_t>(byte))) return true;
  Access::stop_for_sink(m);
  return false;
}

void store_into_code(Frame* frame, std::uint32_t address, std::uint32_t length) {
  Access::invalidate(*frame->machine, address, length);
}

class X86Translator final : public Translator, private CodeGenerator {
 public:
  explicit X86Translator(Machine& machine)
      : CodeGenerator(kCodeBytes),
        machine_(machine),
        state_(Access::state(machine)),
        ports_(Access::ports(machine)),
        ports_offset_(static_cast<std::int32_t>(reinterpret_cast<const char*>(&Access::ports(machine)) -
                                                reinterpret_cast<const char*>(&state_))),
        source_(machine),
        table_(kTableWords, &missing_) {
    frame_.machine = &machine;
    std::fill(table_.begin() + kWords, table_.end(), &untranslated_);
    blocks_.reserve(kMaxBlocks);
    emit_entry();
  }

  Exit run(std::uint64_t horizon) override {
    if (state_.delay_slot) return Exit::Interpret;
    const std::uint32_t pc = state_.pc;
    if (pc >= board::kRamEnd || (pc & 3) != 0) return Exit::Interpret;
    Block* block = table_[pc >> 2];
    if (block == &missing_) {
      // MachineConfig::translate_after: the first visits are interpreted.
      if (visits_[pc >> 2] + 1 < machine_.config().translate_after) {
        ++visits_[pc >> 2];
        return Exit::Interpret;
      }
      block = translate(pc, false);
    }
    const std::uint64_t now = state_.counters.instructions;
    if (block == &untranslated_ || block == &rewritten_ || horizon <= now) return Exit::Interpret;
    const std::uint8_t* code = block->code;
    if (horizon - now < block->length || ports_.length + block->port_stores > ports_.quiet) {
      if (block->careful == nullptr) block = translate(pc, true);
      code = block->careful;
      if (code == nullptr) return Exit::Interpret;  // nothing there to translate any more
    }
    frame_.base = horizon;
    return entry_(&frame_, code, horizon - now - block->length) == kExitRan ? Exit::Ran : Exit::Interpret;
  }

  void invalidate_word(std::uint32_t word) override {
    const std::uint32_t first = word >= kMaxBlock ? word - static_cast<std::uint32_t>(kMaxBlock) + 1 : 0;
    for (std::uint32_t w = first; w <= word; ++w) {
      const Block* b = table_[w];
      if (b == &missing_ || b == &rewritten_) continue;
      if (b == &untranslated_ ? w == word : b->end_word > word) {
        if (b != &untranslated_) unlink_word(w);
        table_[w] = &missing_;
        if (b != &untranslated_ && drops_[w] < kMaxDrops) ++drops_[w];
      }
    }
  }

  void flush() override {
    for (const Block& b : blocks_) add_block_counts(b, folded_);
    std::fill(table_.begin(), table_.begin() + kWords, &missing_);
    linked_.clear();
    waiting_.clear();
    blocks_.clear();
    setSize(entry_size_);
  }

  void set_counting(bool on) override {
    flush();
    folded_ = {};
    counting_ = on;
  }

  std::uint64_t blocks_made() const override { return blocks_made_; }

  void add_operation_counts(std::array<std::uint64_t, kOpCount>& counts) const override {
    for (std::size_t i = 0; i < kOpCount; ++i) counts[i] += folded_[i];
    for (const Block& b : blocks_) add_block_counts(b, counts);
  }

 private:
  using Entry = std::uint32_t (*)(Frame*, const std::uint8_t*, std::uint64_t budget);

  // Guest j retired once for every exit taken after it: the exits from
  // the end backwards, summed.
  static void add_block_counts(const Block& b, std::array<std::uint64_t, kOpCount>& counts) {
    if (!b.exits) return;
    std::uint64_t past = 0;
    for (std::size_t j = b.length; j-- > 0;) {
      past += b.exits[j + 1];
      counts[static_cast<std::size_t>(b.ops[j])] += past;
    }
  }

  // While counting, one more exit of the block being emitted with
  // `retired` guests done. Uses rdx.
  void count_exit(std::size_t retired) {
    if (exits_ == nullptr || retired == 0) return;
    mov(rdx, reinterpret_cast<std::uintptr_t>(exits_ + retired));
    inc(qword[rdx]);
  }

  // Sets up the host registers of the contract and jumps to the block.
  void emit_entry() {
    entry_ = getCurr<Entry>();
    push(rbx); push(rbp); push(r12); push(r13); push(r14); push(r15);
    sub(rsp, 8);  // calls from blocks find the stack 16-byte aligned
    mov(rax, qword[rdi + offsetof(Frame, base)]);
    mov(qword[rsp], rax);
    mov(rbp, rdx);
    mov(rbx, reinterpret_cast<std::uintptr_t>(&state_));
    mov(r12, reinterpret_cast<std::uintptr_t>(state_.bus.ram()));
    mov(r14, reinterpret_cast<std::uintptr_t>(Access::code_words(machine_)));
    jmp(rsi);

    epilogue_ = getCurr();
    add(rsp, 8);
    pop(r15); pop(r14); pop(r13); pop(r12); pop(rbp); pop(rbx);
    ret();

    // The chaining code reaches these with the next pc in eax: when the
    // next block does not fit the budget (its length given back), or when
    // no block is there yet (the machine translates one), or none can be
    // (the interpreter takes the instruction).
    leave_ = getCurr();
    missing_.code = leave_;
    missing_.checked = leave_;
    emit_leave(kExitRan);
    untranslated_.code = getCurr();
    untranslated_.checked = untranslated_.code;
    rewritten_.code = untranslated_.code;
    rewritten_.checked = untranslated_.code;
    emit_leave(kExitInterpret);
    entry_size_ = getSize();
  }

  // Leaves at a block boundary with the next pc in eax.
  void emit_leave(std::uint32_t code) {
    mov(rcx, qword[rsp]);
    sub(rcx, rbp);
    mov(count(), rcx);
    write_pc(eax);
    mov(eax, code);
    jmp(epilogue_);
  }

  Address gpr(unsigned index) { return dword[rbx + Access::kGpr + 4 * index]; }
  Address count() { return qword[rbx + Access::kCount]; }

  // Guest register `index` from the state: only in an exit, once the
  // registers held have been written back.
  void read_state(const Reg32& to, unsigned index) {
    if (index == 0) {
      xor_(to, to);
    } else {
      mov(to, gpr(index));
    }
  }

  // Guest registers held in host registers, one slot per host register
  // of the pool. A slot is dirty when its value has not been written back
  // to the state yet.
  struct Slot {
    int host = 0;        // the host register's index
    unsigned guest = 0;  // 0: free
    bool dirty = false;
    std::uint64_t used = 0;  // for choosing the least recently used
  };
  // What an exit finds held where it is taken.
  struct Held {
    unsigned guest;
    int host;
    bool dirty;
  };

  // An empty pool at the start of a block: rdi, r9, r13 and r15 always;
  // r8 unless a branch keeps its outcome there; r10 and r11 unless fixed
  // port slots use them; rsi unless an access group keeps its base there.
  void reset_pool(const BlockPlan& plan) {
    pool_.clear();
    for (int host : {Operand::RDI, Operand::R9, Operand::R13, Operand::R15}) pool_.push_back(Slot{host});
    const bool outcomes = std::any_of(plan.guests.begin(), plan.guests.end(), [](const Guest& g) {
      return (facts(g.op).target == Target::Register || conditional_branch(g.op)) && !g.decided_after_slot;
    });
    if (!outcomes) pool_.push_back(Slot{Operand::R8});
    if (careful_ || plan.port_stores == 0) {
      pool_.push_back(Slot{Operand::R10});
      pool_.push_back(Slot{Operand::R11});
    }
    const bool groups = std::any_of(plan.groups.begin(), plan.groups.end(),
                                    [](const AccessGroup& g) { return g.role != AccessGroup::Role::None; });
    if (!groups) pool_.push_back(Slot{Operand::RSI});
    pinned_ = 0;
    preparing_ = false;
  }

  int slot_of(unsigned guest) const {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
      if (pool_[i].guest == guest) return static_cast<int>(i);
    }
    return -1;
  }

  // A slot to reuse: a free one, else the least recently used one the
  // guest being emitted does not read, written back first when dirty.
  std::size_t take_slot() {
    int best = -1;
    for (std::size_t i = 0; i < pool_.size(); ++i) {
      const Slot& slot = pool_[i];
      if (slot.guest == 0) return i;
      if ((pinned_ >> slot.guest & 1) == 0 && (best < 0 || slot.used < pool_[static_cast<std::size_t>(best)].used)) {
        best = static_cast<int>(i);
      }
    }
    if (best < 0) throw std::logic_error("translator: no host register left for a guest register");
    Slot& slot = pool_[static_cast<std::size_t>(best)];
    if (slot.dirty) mov(gpr(slot.guest), Reg32(slot.host));
    slot.guest = 0;
    slot.dirty = false;
    return static_cast<std::size_t>(best);
  }

  // The host register holding guest register r (not 0). Loaded only while
  // the guest is prepared, before any exit of its own is made: an exit
  // records what is held where when it is made, and nothing held may move
  // before its jump.
  Reg32 in(unsigned r) {
    int i = slot_of(r);
    if (i < 0) {
      if (!preparing_) throw std::logic_error("translator: a guest register read that was not prepared");
      i = static_cast<int>(take_slot());
      Slot& slot = pool_[static_cast<std::size_t>(i)];
      mov(Reg32(slot.host), gpr(r));
      slot.guest = r;
      slot.dirty = false;
    }
    Slot& slot = pool_[static_cast<std::size_t>(i)];
    slot.used = ++uses_;
    pinned_ |= 1u << r;
    return Reg32(slot.host);
  }
  // Guest register r as a source: its host register, or `zero` cleared.
  Reg32 value(unsigned r, const Reg32& zero) {
    if (r != 0) return in(r);
    xor_(zero, zero);
    return zero;
  }
  // Every register the guest reads, held (see in()).
  void prepare(std::uint32_t reads) {
    preparing_ = true;
    for (unsigned r = 1; r < 32; ++r) {
      if (reads >> r & 1) in(r);
    }
    preparing_ = false;
  }

  // The host register for a new value of guest register r (not 0); the
  // value is r's from commit() on. No exit may be taken between the two.
  Reg32 out(unsigned r) {
    const int own = slot_of(r);
    if (own >= 0 && (pinned_ >> r & 1) == 0) {
      pending_ = static_cast<std::size_t>(own);  // the old value dies unwritten
    } else {
      pending_ = take_slot();
    }
    pending_guest_ = r;
    return Reg32(pool_[pending_].host);
  }
  void commit() {
    if (const int old = slot_of(pending_guest_); old >= 0 && static_cast<std::size_t>(old) != pending_) {
      pool_[static_cast<std::size_t>(old)].guest = 0;
      pool_[static_cast<std::size_t>(old)].dirty = false;
    }
    Slot& slot = pool_[pending_];
    slot.guest = pending_guest_;
    slot.dirty = true;
    slot.used = ++uses_;
  }
  // Guest register r, held, has just been given its new value in place.
  void redefined(unsigned r) { pool_[static_cast<std::size_t>(slot_of(r))].dirty = true; }

  std::vector<Held> held() const {
    std::vector<Held> list;
    for (const Slot& slot : pool_) {
      if (slot.guest != 0) list.push_back(Held{slot.guest, slot.host, slot.dirty});
    }
    return list;
  }
  // In an exit: the state gets every value it has not been given yet.
  void write_back(const std::vector<Held>& list) {
    for (const Held& h : list) {
      if (h.dirty) mov(gpr(h.guest), Reg32(h.host));
    }
  }
  // Before the block leaves at its end: the same, and the slots clean.
  void write_back_all() {
    for (Slot& slot : pool_) {
      if (slot.dirty) mov(gpr(slot.guest), Reg32(slot.host));
      slot.dirty = false;
    }
  }

  // pc = `pc`, npc = pc + 4, not in a delay slot.
  void write_pc(const Reg32& pc) {
    mov(dword[rbx + Access::kPc], pc);
    add(pc, 4);
    mov(dword[rbx + Access::kNpc], pc);
    mov(byte[rbx + Access::kDelaySlot], 0);
  }

  // npc as the interpreter holds it in the delay slot of `branch`, from
  // the outcome in r8 or the registers it tests. Uses ecx and edx.
  void write_npc(const Guest& branch) {
    switch (facts(branch.op).target) {
      case Target::None:  // never: only a branch has a slot
      case Target::Region:
        mov(dword[rbx + Access::kNpc], branch.insn.jump_target(branch.pc));
        break;
      case Target::Register:
        if (branch.decided_after_slot) {
          read_state(ecx, branch.insn.rs());
          mov(dword[rbx + Access::kNpc], ecx);
        } else {
          mov(dword[rbx + Access::kNpc], r8d);
        }
        break;
      case Target::Offset:
        if (branch.decided_after_slot) {
          // The slot has not changed the tested registers: the outcome
          // is decided from them now (r8 may hold a guest register).
          compare_for(branch, true);
          mov(ecx, branch.pc + 8);
          mov(edx, branch.insn.branch_target(branch.pc));
          switch (branch.op) {
            case Op::Beq: cmove(ecx, edx); break;
            case Op::Bne: cmovne(ecx, edx); break;
            case Op::Blez: cmovle(ecx, edx); break;
            case Op::Bgtz: cmovg(ecx, edx); break;
            case Op::Bltz: cmovl(ecx, edx); break;
            case Op::Bgez: cmovge(ecx, edx); break;
            default: break;
          }
          mov(dword[rbx + Access::kNpc], ecx);
          break;
        }
        mov(ecx, branch.pc + 8);
        mov(edx, branch.insn.branch_target(branch.pc));
        test(r8b, r8b);
        cmovnz(ecx, edx);
        mov(dword[rbx + Access::kNpc], ecx);
        break;
    }
  }

  // Sets the host flags for a conditional branch's test, as a compare of
  // rs with rt (BEQ, BNE) or with 0 leaves them. Uses ecx.
  // In an exit (`from_state`) the registers come from the state, written
  // back; in the block, from where they are held.
  void compare_for(const Guest& branch, bool from_state = false) {
    const unsigned rs = branch.insn.rs(), rt = branch.insn.rt();
    const bool against_rt = (branch.op == Op::Beq || branch.op == Op::Bne) && rt != 0;
    if (against_rt && rs != 0) {
      if (from_state) {
        mov(ecx, gpr(rs));
        cmp(ecx, gpr(rt));
      } else {
        cmp(in(rs), in(rt));
      }
    } else if (against_rt) {
      // Only equality is asked: 0 against rt as rt against 0.
      if (from_state) {
        cmp(gpr(rt), 0);
      } else {
        cmp(in(rt), 0);
      }
    } else if (rs != 0) {
      if (from_state) {
        cmp(gpr(rs), 0);
      } else {
        cmp(in(rs), 0);
      }
    } else {
      xor_(ecx, ecx);  // 0 against 0
    }
  }

  // The condition under which the branch is taken, from compare_for's flags.
  void set_taken(const Guest& branch, const Reg8& to) {
    switch (branch.op) {
      case Op::Beq: sete(to); break;
      case Op::Bne: setne(to); break;
      case Op::Blez: setle(to); break;
      case Op::Bgtz: setg(to); break;
      case Op::Bltz: case Op::Bltzal: setl(to); break;
      case Op::Bgez: case Op::Bgezal: setge(to); break;
      default: break;
    }
  }
  // Jumps to `to` when the branch is taken (or, `when` false, when it is
  // not), after its slot. Uses ecx.
  void jump_on(const Guest& branch, bool when, Label& to) {
    if (!branch.decided_after_slot) {
      test(r8b, r8b);
      if (when) {
        jnz(to, T_NEAR);
      } else {
        jz(to, T_NEAR);
      }
      return;
    }
    compare_for(branch);
    Op op = branch.op;
    if (!when) {
      switch (op) {
        case Op::Beq: op = Op::Bne; break;
        case Op::Bne: op = Op::Beq; break;
        case Op::Blez: op = Op::Bgtz; break;
        case Op::Bgtz: op = Op::Blez; break;
        case Op::Bltz: op = Op::Bgez; break;
        case Op::Bgez: op = Op::Bltz; break;
        default: break;
      }
    }
    switch (op) {
      case Op::Beq: je(to, T_NEAR); break;
      case Op::Bne: jne(to, T_NEAR); break;
      case Op::Blez: jle(to, T_NEAR); break;
      case Op::Bgtz: jg(to, T_NEAR); break;
      case Op::Bltz: jl(to, T_NEAR); break;
      case Op::Bgez: jge(to, T_NEAR); break;
      default: break;
    }
  }

  // Outside the careful form, the buffer's length grows by the block's
  // port bytes only where the block leaves.
  void write_port_length(std::size_t ports_done) {
    if (careful_ || ports_done == 0) return;
    add(qword[rbx + ports_offset_ + Access::kPortLength], static_cast<std::int32_t>(ports_done));
  }

  // The retired count with `retired` guests of the block done, into `to`.
  void count_at(const Reg64& to, std::size_t retired) {
    const auto offset = static_cast<std::int64_t>(retired) - static_cast<std::int64_t>(length_);
    mov(to, qword[rsp]);
    sub(to, rbp);
    if (offset != 0) add(to, static_cast<std::int32_t>(offset));
  }
  void write_count(std::size_t retired) {
    count_at(rcx, retired);
    mov(count(), rcx);
  }

  // The block at pc, translated now; `careful`: with its careful form too.
  Block* translate(std::uint32_t pc, bool careful) {
    if (drops_[pc >> 2] >= kMaxDrops) {
      table_[pc >> 2] = &rewritten_;
      return &rewritten_;
    }
    const BlockPlan plan = plan_block(source_, pc);
    if (plan.guests.empty()) {
      table_[pc >> 2] = &untranslated_;
      Access::code_words(machine_)[pc >> 2] |= Access::kWordTranslated;
      return &untranslated_;
    }
    Block* const existing = table_[pc >> 2];
    if (careful && existing != &missing_ && existing->length == plan.length() &&
        kCodeBytes - getSize() >= kMaxBlockBytes) {
      exits_ = existing->exits.get();
      existing->careful = emit_block(plan, true);
      return existing;
    }
    // Room for both forms, so that making the careful one never drops
    // the block it belongs to.
    if (blocks_.size() == kMaxBlocks || kCodeBytes - getSize() < 2 * kMaxBlockBytes) flush();

    Block& block = blocks_.emplace_back();
    block.length = plan.length();
    if (counting_) {
      block.exits = std::make_unique<std::uint64_t[]>(plan.length() + 1);
      block.ops = std::make_unique<Op[]>(plan.length());
      for (std::size_t j = 0; j < plan.length(); ++j) block.ops[j] = plan.guests[j].op;
    }
    exits_ = block.exits.get();
    block.first_word = pc >> 2;
    block.end_word = block.first_word + static_cast<std::uint32_t>(plan.length());
    block.port_stores = plan.port_stores;
    ++blocks_made_;
    block.code = emit_block(plan, false);
    block.checked = checked_;
    if (careful) block.careful = emit_block(plan, true);
    table_[pc >> 2] = &block;
    link_word(pc >> 2, block);
    for (std::uint32_t w = block.first_word; w < block.end_word; ++w) {
      Access::code_words(machine_)[w] |= Access::kWordTranslated;
    }
    return &block;
  }

  // Out-of-line exits of one block, emitted after its straight-line code.
  struct Stub {
    // Before: the interpreter takes guest `index`. Horizon: the block
    // stops before it, its count at the horizon. Taken: the branch whose
    // slot is `index` leaves the block. Invalidate: it stored into code.
    // PortSlow: the byte goes to the machine.
    enum class Kind : std::uint8_t { Before, Horizon, Taken, Invalidate, PortSlow } kind;
    std::size_t index;
    Label label;
    unsigned length = 0;  // Invalidate: bytes stored
    // Invalidate: the address stored to when it is fixed; otherwise the
    // code leaves it in eax.
    std::optional<std::uint32_t> address;
    Port port{};          // PortSlow: which port
    unsigned rt = 0;      // PortSlow: the register stored
    Label resume;         // PortSlow: back into the block
    std::size_t ports_done = 0;  // port bytes of the block's fixed slots before it
    std::vector<Held> held;      // where guest registers are held when it is taken
  };

  // Emits one form of the planned block and returns its code.
  const std::uint8_t* emit_block(const BlockPlan& plan, bool careful) {
    const std::vector<Guest>& guests = plan.guests;
    const std::uint64_t port_stores = plan.port_stores;
    stubs_.clear();
    chain_sites_.clear();
    esi_holds_ = 0;
    plan_ = &plan;
    careful_ = careful;
    start_ = plan.start();
    length_ = plan.length();
    Label no_fit;
    checked_ = getCurr();
    if (!careful_) {
      sub(rbp, static_cast<std::uint32_t>(length_));
      jb(no_fit, T_NEAR);
    }
    code_ = getCurr();
    ports_done_ = 0;
    reset_pool(plan);
    if (!careful_ && port_stores != 0) {
      // Room for every port byte of the block, or the machine runs its
      // careful form. The bytes then go to slots fixed now: slot j of the
      // buffer from its length at entry (r10), each record the count
      // before the block was counted in, shifted into place (r11), plus
      // what is known now.
      mov(r10, qword[rbx + ports_offset_ + Access::kPortLength]);
      lea(rcx, ptr[r10 + static_cast<std::int32_t>(port_stores)]);
      cmp(rcx, qword[rbx + ports_offset_ + Access::kPortQuiet]);
      ja(stub(0, Stub::Kind::Horizon), T_NEAR);
      mov(r11, qword[rsp]);
      sub(r11, rbp);
      shl(r11, PortByte::kCountShift);
    }
    for (std::size_t i = 0; i < guests.size(); ++i) {
      if (careful_ && i != 0) {
        // The count before guest i is the horizon once rbp <= i - length.
        cmp(rbp, static_cast<std::int32_t>(i) - static_cast<std::int32_t>(length_));
        jle(stub(i, Stub::Kind::Horizon), T_NEAR);
      }
      std::uint32_t reads_now = reads(guests[i]);
      if (guests[i].address) reads_now &= ~(1u << guests[i].insn.rs());  // the address is known
      if (!careful_ && plan.groups[i].role == AccessGroup::Role::Later && esi_holds_ == guests[i].insn.rs()) {
        reads_now &= ~(1u << guests[i].insn.rs());  // esi has the group's base
      }
      if (facts(guests[i].op).target == Target::Register &&
          (guests[i].decided_after_slot || slot_of(guests[i].insn.rs()) < 0)) {
        reads_now = 0;  // read at the block's end, or straight from the state to r8
      }
      prepare(reads_now);
      emit_guest(guests[i], i);
      pinned_ = 0;
      if (guests[i].slot && i + 1 < guests.size()) {
        // A conditional branch inside the block, its slot done: taken, on
        // to its target with the budget of the guests not run, out of line.
        const Guest& branch = guests[i - 1];
        if (branch.decided_after_slot) prepare(reads(branch));
        Label& taken = stub(i, Stub::Kind::Taken);
        jump_on(branch, true, taken);
        pinned_ = 0;
      }
    }

    // The end: on to the next block, through its table entry.
    count_exit(guests.size());
    write_port_length(ports_done_);
    write_back_all();
    if (plan.end == End::Branch && plan.last_branch().decided_after_slot) prepare(reads(plan.last_branch()));
    switch (plan.end) {
      case End::Next:
      case End::Jump:
        emit_chain(plan.target());
        break;
      case End::Register: {
        const unsigned rs = plan.last_branch().insn.rs();
        if (!plan.last_branch().decided_after_slot) {
          mov(eax, r8d);
        } else if (rs == 0) {
          xor_(eax, eax);
        } else if (const int held = slot_of(rs); held >= 0) {
          mov(eax, Reg32(pool_[static_cast<std::size_t>(held)].host));
        } else {
          mov(eax, gpr(rs));  // written back above
        }
        emit_chain_any();
        break;
      }
      case End::Branch: {
        Label not_taken;
        jump_on(plan.last_branch(), false, not_taken);
        emit_chain(plan.target());
        L(not_taken);
        emit_chain(plan.fall_through());
        break;
      }
    }

    for (const auto& s : stubs_) {
      L(s->label);
      const Guest& g = guests[s->index];
      write_back(s->held);
      write_port_length(s->ports_done);
      switch (s->kind) {
        case Stub::Kind::Before:
        case Stub::Kind::Horizon:
          count_exit(s->index);
          write_count(s->index);
          if (guests[s->index].slot) {
            // The branch has retired; the slot is next.
            write_npc(guests[s->index - 1]);
            mov(dword[rbx + Access::kPc], g.pc);
            mov(byte[rbx + Access::kDelaySlot], 1);
          } else {
            mov(eax, g.pc);
            write_pc(eax);
          }
          mov(eax, s->kind == Stub::Kind::Before ? kExitInterpret : kExitRan);
          jmp(epilogue_);
          break;
        case Stub::Kind::Taken: {
          const Guest& branch = guests[s->index - 1];
          count_exit(s->index + 1);
          add(rbp, static_cast<std::uint32_t>(guests.size() - (s->index + 1)));
          emit_chain(branch.insn.branch_target(branch.pc));
          break;
        }
        case Stub::Kind::Invalidate:
          if (s->address) {
            mov(esi, *s->address);
          } else {
            mov(esi, eax);
          }
          count_exit(s->index + 1);
          if (guests[s->index].slot) write_npc(guests[s->index - 1]);
          write_count(s->index + 1);
          mov(rdi, reinterpret_cast<std::uintptr_t>(&frame_));
          mov(edx, s->length);
          call_helper(reinterpret_cast<const void*>(&store_into_code));
          emit_exit_after(guests, s->index);
          break;
        case Stub::Kind::PortSlow:
          // The sink sees the count as it stands before the storing
          // instruction retires, as under the interpreter.
          // In a slot, the branch's outcome is written out for the exit
          // and kept across the call for the way back into the block.
          // The registers held that the call may change are kept across
          // it too, in an even number of pushes for the stack's alignment.
          write_count(s->index);
          {
            std::vector<Reg64> kept;
            for (const Held& h : s->held) {
              if (h.host != Operand::R13 && h.host != Operand::R15) kept.push_back(Reg64(h.host));
            }
            if (guests[s->index].slot) {
              write_npc(guests[s->index - 1]);
              kept.push_back(r8);
            }
            if (kept.size() % 2 != 0) kept.push_back(kept.back());
            for (const Reg64& r : kept) push(r);
            mov(rdi, reinterpret_cast<std::uintptr_t>(&frame_));
            mov(esi, static_cast<std::uint32_t>(s->port));
            read_state(edx, s->rt);
            movzx(edx, dl);
            call_helper(reinterpret_cast<const void*>(&port_store));
            for (auto r = kept.rbegin(); r != kept.rend(); ++r) pop(*r);
          }
          test(al, al);
          jnz(s->resume, T_NEAR);
          count_exit(s->index + 1);
          write_count(s->index + 1);
          emit_exit_after(guests, s->index);
          break;
      }
    }
    if (!careful_) {
      L(no_fit);
      add(rbp, static_cast<std::uint32_t>(length_));
      mov(eax, start_);
      jmp(leave_, T_NEAR);
    }
    emit_lookups();
    for (const auto& site : chain_sites_) {
      const Link link{const_cast<std::uint8_t*>(getCode()) + site->rel, site->lookup.getAddress()};
      const Block* target = table_[site->word];
      if (real(target)) {
        point(link, target->checked);
        linked_[site->word].push_back(link);
      } else {
        waiting_[site->word].push_back(link);
      }
    }
    return code_;
  }

  // A chain site's jump, and its lookup in the table.
  struct Link {
    std::uint8_t* rel;  // the jump's 32-bit displacement
    const std::uint8_t* lookup;
  };
  struct ChainSite {
    std::uint32_t word;
    std::size_t rel;  // from the start of the code buffer
    Label lookup;
  };
  bool real(const Block* b) const { return b != &missing_ && b != &untranslated_ && b != &rewritten_; }
  static void point(const Link& link, const std::uint8_t* to) {
    const auto displacement = static_cast<std::int32_t>(to - (link.rel + 4));
    std::memcpy(link.rel, &displacement, sizeof displacement);
  }
  // Every jump to the word now goes to `block`'s checked entry.
  void link_word(std::uint32_t word, const Block& block) {
    auto& linked = linked_[word];
    auto& waiting = waiting_[word];
    linked.insert(linked.end(), waiting.begin(), waiting.end());
    waiting.clear();
    for (const Link& link : linked) point(link, block.checked);
  }
  // Every jump to the word goes back to its lookup.
  void unlink_word(std::uint32_t word) {
    const auto found = linked_.find(word);
    if (found == linked_.end()) return;
    auto& linked = found->second;
    auto& waiting = waiting_[word];
    for (const Link& link : linked) point(link, link.lookup);
    waiting.insert(waiting.end(), linked.begin(), linked.end());
    linked.clear();
  }

  Label& stub(std::size_t index, Stub::Kind kind) {
    stubs_.push_back(std::make_unique<Stub>());
    stubs_.back()->index = index;
    stubs_.back()->kind = kind;
    stubs_.back()->ports_done = ports_done_;
    stubs_.back()->held = held();
    return stubs_.back()->label;
  }
  Label& before(std::size_t index) { return stub(index, Stub::Kind::Before); }

  void call_helper(const void* fn) {
    mov(rax, reinterpret_cast<std::uintptr_t>(fn));
    call(rax);
  }

  // Leaves the block once guest `index` has retired (the count written).
  void emit_exit_after(const std::vector<Guest>& guests, std::size_t index) {
    if (guests[index].slot) {
      mov(eax, dword[rbx + Access::kNpc]);
    } else {
      mov(eax, guests[index].pc + 4);
    }
    write_pc(eax);
    mov(eax, kExitRan);
    jmp(epilogue_);
  }

  // On to the block at a pc known now. It runs when its length fits the
  // budget; the sentinels have length 0 and leave.
  void emit_chain(std::uint32_t next) {
    if (next == start_) {
      // A loop onto itself: a block that stored into its own words has
      // left before it gets here.
      sub(rbp, static_cast<std::uint32_t>(length_));
      jae(static_cast<const void*>(code_));
      add(rbp, static_cast<std::uint32_t>(length_));
      mov(eax, next);
      jmp(leave_, T_NEAR);
      return;
    }
    if (next >= board::kRamEnd || (next & 3) != 0) {
      mov(eax, next);
      jmp(untranslated_.code);
      return;
    }
    // A jump that link() points at the next block's checked entry once
    // there is one, and back at a lookup in the table while there is none.
    auto site = std::make_unique<ChainSite>();
    site->word = next >> 2;
    jmp(site->lookup, T_NEAR);
    site->rel = getSize() - 4;
    chain_sites_.push_back(std::move(site));
  }
  void emit_lookups() {
    for (const auto& site : chain_sites_) {
      L(site->lookup);
      mov(eax, site->word << 2);
      mov(rcx, reinterpret_cast<std::uintptr_t>(&table_[site->word]));
      mov(rcx, qword[rcx]);
      jmp(qword[rcx + offsetof(Block, checked)]);
    }
  }

  // The same for a pc in eax, known only when the block runs.
  void emit_chain_any() {
    test(eax, kOutsideTable);
    jnz(static_cast<const void*>(untranslated_.code));
    mov(rcx, reinterpret_cast<std::uintptr_t>(table_.data()));
    mov(rcx, qword[rcx + rax * 2]);  // one pointer per word
    jmp(qword[rcx + offsetof(Block, checked)]);
  }

  // A byte for a port: into the port buffer while the sink is quiet,
  // otherwise to the machine, which hands it over at once.
  void emit_port_store(std::size_t i, Port port, unsigned rt) {
    if (!careful_) {
      // The next fixed slot; the block has made sure of the room.
      if (rt != 0) {
        movzx(eax, in(rt).cvt8());
      } else {
        xor_(eax, eax);
      }
      const auto retired = static_cast<std::int32_t>(i + 1) - static_cast<std::int32_t>(length_);
      const auto known = static_cast<std::int32_t>(retired * (1 << PortByte::kCountShift) +
                                                   (static_cast<std::int32_t>(port) << PortByte::kPortShift));
      lea(rdx, ptr[r11 + rax + known]);
      const auto text = static_cast<std::int32_t>(Access::kPortText + ports_done_);
      mov(byte[rbx + r10 + (ports_offset_ + text)], al);
      const auto slot = static_cast<std::int32_t>(Access::kPortBytes + sizeof(PortByte) * ports_done_++);
      mov(qword[rbx + r10 * 8 + (ports_offset_ + slot)], rdx);
      if (port == Port::Console) inc(qword[rbx + ports_offset_ + Access::kPortConsole]);
      return;
    }
    stubs_.push_back(std::make_unique<Stub>());
    Stub& slow = *stubs_.back();
    slow.held = held();
    slow.kind = Stub::Kind::PortSlow;
    slow.index = i;
    slow.port = port;
    slow.rt = rt;
    const RegExp ports = rbx + ports_offset_;
    mov(rcx, qword[ports + Access::kPortLength]);
    cmp(rcx, qword[ports + Access::kPortQuiet]);
    jae(slow.label, T_NEAR);
    static_assert(sizeof(PortByte) == 8);
    count_at(rdx, i + 1);
    shl(rdx, PortByte::kCountShift);
    if (rt != 0) {
      movzx(eax, in(rt).cvt8());
      or_(rdx, rax);
      mov(byte[ports + rcx + Access::kPortText], al);
    } else {
      mov(byte[ports + rcx + Access::kPortText], 0);
    }
    if (port != Port::Message) or_(rdx, static_cast<std::uint32_t>(port) << PortByte::kPortShift);
    mov(qword[ports + rcx * 8 + Access::kPortBytes], rdx);
    if (port == Port::Console) inc(qword[ports + Access::kPortConsole]);
    inc(rcx);
    mov(qword[ports + Access::kPortLength], rcx);
    L(slow.resume);
  }

  // The address of a load or store in eax.
  void effective_address(Instruction insn) {
    lea(eax, ptr[Reg64(in(insn.rs()).getIdx()) + insn.imm_signed()]);
  }

  // At the first access of a group: leaves for the interpreter unless the
  // whole span of the group, from the base register's value now, is plain
  // RAM with no port byte, and the base is aligned. In 64 bits, so that a
  // span that would wrap round the address space fails too.
  void require_group_ram(unsigned base, const AccessGroup& group, Label& fail) {
    mov(eax, in(base));
    lea(rcx, ptr[rax + group.lo]);
    const std::int64_t span = group.hi - group.lo;
    cmp(rcx, static_cast<std::int32_t>(board::kRamEnd - 1 - span));
    ja(fail, T_NEAR);
    for (const Device& d : Bus::kDevices) {
      if (d.address >= board::kRamEnd) continue;
      mov(edx, d.address);
      sub(rdx, rcx);
      cmp(rdx, static_cast<std::int32_t>(span));
      jbe(fail, T_NEAR);
    }
    if (group.align > 1) {
      test(al, group.align - 1);
      jnz(fail, T_NEAR);
    }
  }

  // The host register with the base register of an access in a group. The first access
  // checks the group's span and keeps the base in esi, where the later ones
  // find it while no other group has taken esi (nothing else in a block's
  // straight-line code touches it, and the group's members write no base
  // before their last). The careful form calls out and comes back, so it
  // reads the base each time.
  Reg64 group_base(unsigned base, const AccessGroup& group, std::size_t i) {
    if (group.role == AccessGroup::Role::First) {
      require_group_ram(base, group, before(i));  // leaves the base in eax
      if (!careful_) {
        mov(esi, eax);
        esi_holds_ = base;
        return rsi;
      }
      return rax;
    }
    if (!careful_ && esi_holds_ == base) return rsi;
    return Reg64(in(base).getIdx());
  }

  // Leaves for the interpreter unless [eax, eax + length) is aligned plain
  // RAM; a port byte counts as not RAM.
  void require_ram(unsigned length, Label& fail) {
    cmp(eax, board::kRamEnd - length);
    ja(fail, T_NEAR);
    if (length > 1) {
      test(al, length - 1);
      jnz(fail, T_NEAR);
    }
    for (const Device& d : Bus::kDevices) {
      if (d.address >= board::kRamEnd) continue;
      if (length == 1) {
        cmp(eax, d.address);
      } else {
        mov(ecx, eax);
        and_(ecx, ~(length - 1));
        cmp(ecx, d.address & ~(length - 1));
      }
      je(fail, T_NEAR);
    }
  }

  // After a store into RAM at eax (or at `known`): a word that was decoded
  // or translated drops what was made of it, and the block leaves, since
  // it may be gone itself.
  void check_code(std::size_t i, unsigned length, std::optional<std::uint32_t> known) {
    Label& code = stub(i, Stub::Kind::Invalidate);
    stubs_.back()->length = length;
    stubs_.back()->address = known;
    if (known) {
      cmp(byte[r14 + (*known >> 2)], 0);
      jne(code, T_NEAR);
      return;
    }
    mov(ecx, eax);
    shr(ecx, 2);
    cmp(byte[r14 + rcx], 0);
    jne(code, T_NEAR);
  }

  // A load of `length` bytes at r12 + `at` into edx.
  // LB and LH extend the sign, LBU and LHU zeros.
  void load_value(Op op, const Reg32& to, const RegExp& at) {
    const bool sign = op == Op::Lb || op == Op::Lh;
    if (access_length(op) == 1) {
      if (sign) {
        movsx(to, byte[at]);
      } else {
        movzx(to, byte[at]);
      }
    } else if (access_length(op) == 2) {
      movzx(to, word[at]);
      rol(to.cvt16(), 8);
      if (sign) {
        movsx(to, to.cvt16());
      } else {
        movzx(to, to.cvt16());
      }
    } else {
      mov(to, dword[at]);
      bswap(to);
    }
  }
  void store_value(Op op, unsigned rt, const RegExp& at) {
    if (access_length(op) == 1) {
      if (rt != 0) {
        mov(byte[at], in(rt).cvt8());
      } else {
        mov(byte[at], 0);
      }
      return;
    }
    mov(edx, value(rt, edx));
    if (access_length(op) == 2) {
      rol(dx, 8);
      mov(word[at], dx);
    } else {
      bswap(edx);
      mov(dword[at], edx);
    }
  }

  void emit_load(const Guest& g, std::size_t i) {
    const Instruction insn = g.insn;
    const unsigned length = access_length(g.op);
    if (g.address) {
      // A known address: settled now.
      const std::uint32_t a = *g.address;
      if ((a & (length - 1)) != 0 || !Bus::is_ram(a, length)) {
        jmp(before(i), T_NEAR);
        return;
      }
      load_into(g.op, insn.rt(), r12 + a);
    } else if (const AccessGroup& group = plan_->groups[i]; group.role != AccessGroup::Role::None) {
      load_into(g.op, insn.rt(), r12 + group_base(insn.rs(), group, i) + insn.imm_signed());
    } else {
      Label& fail = before(i);
      effective_address(insn);
      require_ram(length, fail);
      load_into(g.op, insn.rt(), r12 + rax);
    }
  }
  // The load's value into rt, once every check of it is done. A load into
  // $0 reads nothing: RAM has no side effects.
  void load_into(Op op, unsigned rt, const RegExp& at) {
    if (rt == 0) return;
    load_value(op, out(rt), at);
    commit();
  }

  void emit_store(const Guest& g, std::size_t i) {
    const Instruction insn = g.insn;
    const unsigned length = access_length(g.op);
    const AccessKind kind = g.op == Op::Sb ? kStoreByte : kStoreWide;
    if (g.address) {
      const std::uint32_t a = *g.address;
      if (const Device* d = length == 1 ? Bus::store_device(a, kind) : nullptr) {
        emit_port_store(i, d->port, insn.rt());
        return;
      }
      if ((a & (length - 1)) != 0 || !Bus::is_ram(a, length)) {
        jmp(before(i), T_NEAR);
        return;
      }
      store_value(g.op, insn.rt(), r12 + a);
      check_code(i, length, a);
      return;
    }
    if (const AccessGroup& group = plan_->groups[i]; group.role != AccessGroup::Role::None) {
      const Reg64 base = group_base(insn.rs(), group, i);
      lea(eax, ptr[base + insn.imm_signed()]);
      store_value(g.op, insn.rt(), r12 + rax);
      check_code(i, length, std::nullopt);
      return;
    }
    Label& fail = before(i);
    effective_address(insn);
    Label done;
    if (length == 1) {
      for (const Device& d : Bus::kDevices) {
        if ((d.accepts & kind) == 0) continue;
        // Only fixed addresses have slots; outside the careful form the
        // interpreter takes a store that reaches a port through a register.
        if (!careful_) {
          cmp(eax, d.address);
          je(fail, T_NEAR);
          continue;
        }
        Label other;
        cmp(eax, d.address);
        jne(other, T_NEAR);
        emit_port_store(i, d.port, insn.rt());
        jmp(done, T_NEAR);
        L(other);
      }
    }
    require_ram(length, fail);
    store_value(g.op, insn.rt(), r12 + rax);
    check_code(i, length, std::nullopt);
    L(done);
  }

  // Each guest reads its registers where they are held (prepared before
  // it) and gives its result a host register of its own, or computes it in
  // place when it overwrites the register it reads.
  void emit_guest(const Guest& g, std::size_t i) {
    const Instruction insn = g.insn;
    const unsigned rs = insn.rs(), rt = insn.rt(), rd = insn.rd();
    // rd <- rs op rt, with op(to, from) doing to <- to op from.
    auto binary = [&](auto op) {
      if (rd == 0) return;
      const Reg32 b = value(rt, ecx);
      if (rd == rs) {
        op(in(rs), b);
        redefined(rd);
        return;
      }
      const Reg32 a = value(rs, eax);
      const Reg32 to = out(rd);
      mov(to, a);
      op(to, b);
      commit();
    };
    // rd <- (rs < rt), signed or not.
    auto less = [&](bool sign) {
      if (rd == 0) return;
      cmp(value(rs, eax), value(rt, ecx));
      if (sign) {
        setl(dl);
      } else {
        setb(dl);
      }
      movzx(out(rd), dl);
      commit();
    };
    // rt <- rs op imm, with op(to) doing to <- to op imm.
    auto immediate = [&](auto op) {
      if (rt == 0) return;
      if (rt == rs) {
        op(in(rs));
        redefined(rt);
        return;
      }
      const Reg32 a = value(rs, eax);
      const Reg32 to = out(rt);
      mov(to, a);
      op(to);
      commit();
    };
    auto less_immediate = [&](bool sign) {
      if (rt == 0) return;
      cmp(value(rs, eax), insn.imm_signed());
      if (sign) {
        setl(dl);
      } else {
        setb(dl);
      }
      movzx(out(rt), dl);
      commit();
    };
    // rt <- a constant.
    auto constant = [&](unsigned to, std::uint32_t c) {
      if (to == 0) return;
      mov(out(to), c);
      commit();
    };
    auto shift = [&](auto op) {
      if (rd == 0) return;
      if (rd == rt) {
        op(in(rt));
        redefined(rd);
        return;
      }
      const Reg32 a = value(rt, eax);
      const Reg32 to = out(rd);
      mov(to, a);
      op(to);
      commit();
    };
    auto shift_variable = [&](auto op) {
      if (rd == 0) return;
      mov(ecx, value(rs, ecx));
      mov(eax, value(rt, eax));
      op();
      mov(out(rd), eax);
      commit();
    };
    // rd <- eax, computed with checks that may leave before it.
    auto result = [&](unsigned to) {
      if (to == 0) return;
      mov(out(to), eax);
      commit();
    };
    // Branches: the outcome waits in r8 while the slot runs, which nothing
    // in a slot touches; an exit in the slot writes it out as npc (see
    // write_npc). The link is written whether or not the branch is taken,
    // after the condition has read rs.
    auto conditional = [&] {
      if (g.decided_after_slot) return;
      compare_for(g);
      set_taken(g, r8b);
    };
    auto link = [&](unsigned index) { constant(index, g.pc + 8); };
    auto set_hilo = [&] {
      mov(dword[rbx + Access::kHi], edx);
      mov(dword[rbx + Access::kLo], eax);
    };
    auto from_hilo = [&](std::size_t at) {
      if (rd == 0) return;
      mov(out(rd), dword[rbx + at]);
      commit();
    };
    auto to_hilo = [&](std::size_t at) { mov(dword[rbx + at], value(rs, eax)); };
    auto operands = [&] {
      mov(eax, value(rs, eax));
      return value(rt, ecx);
    };

    switch (g.op) {
      case Op::Sll: shift([&](const Reg32& r) { if (insn.shamt()) shl(r, insn.shamt()); }); break;
      case Op::Srl: shift([&](const Reg32& r) { if (insn.shamt()) shr(r, insn.shamt()); }); break;
      case Op::Sra: shift([&](const Reg32& r) { if (insn.shamt()) sar(r, insn.shamt()); }); break;
      case Op::Sllv: shift_variable([&] { shl(eax, cl); }); break;
      case Op::Srlv: shift_variable([&] { shr(eax, cl); }); break;
      case Op::Srav: shift_variable([&] { sar(eax, cl); }); break;

      case Op::Mfhi: from_hilo(Access::kHi); break;
      case Op::Mflo: from_hilo(Access::kLo); break;
      case Op::Mthi: to_hilo(Access::kHi); break;
      case Op::Mtlo: to_hilo(Access::kLo); break;
      case Op::Mult: imul(operands()); set_hilo(); break;
      case Op::Multu: mul(operands()); set_hilo(); break;
      // Division by zero and INT_MIN / -1 go to the interpreter, which
      // holds what the R3000 leaves in HI and LO for them.
      case Op::Div: {
        Label& odd = before(i);
        Label ok;
        const Reg32 divisor = operands();
        test(divisor, divisor);
        jz(odd, T_NEAR);
        cmp(divisor, -1);
        jne(ok);
        cmp(eax, 0x80000000u);
        je(odd, T_NEAR);
        L(ok);
        cdq();
        idiv(divisor);
        set_hilo();
        break;
      }
      case Op::Divu: {
        Label& odd = before(i);
        const Reg32 divisor = operands();
        test(divisor, divisor);
        jz(odd, T_NEAR);
        xor_(edx, edx);
        div(divisor);
        set_hilo();
        break;
      }

      // Overflow leaves the destination as it was: the interpreter raises.
      case Op::Add:
      case Op::Sub: {
        Label& overflow = before(i);
        const Reg32 b = operands();
        if (g.op == Op::Add) {
          add(eax, b);
        } else {
          sub(eax, b);
        }
        jo(overflow, T_NEAR);
        result(rd);
        break;
      }
      case Op::Addi: {
        Label& overflow = before(i);
        mov(eax, value(rs, eax));
        add(eax, insn.imm_signed());
        jo(overflow, T_NEAR);
        result(rt);
        break;
      }
      case Op::Addu: binary([&](const Reg32& to, const Reg32& from) { add(to, from); }); break;
      case Op::Subu: binary([&](const Reg32& to, const Reg32& from) { sub(to, from); }); break;
      case Op::And: binary([&](const Reg32& to, const Reg32& from) { and_(to, from); }); break;
      case Op::Or: binary([&](const Reg32& to, const Reg32& from) { or_(to, from); }); break;
      case Op::Xor: binary([&](const Reg32& to, const Reg32& from) { xor_(to, from); }); break;
      case Op::Nor: binary([&](const Reg32& to, const Reg32& from) { or_(to, from); not_(to); }); break;
      case Op::Slt: less(true); break;
      case Op::Sltu: less(false); break;
      case Op::Addiu:
        if (rs == 0) {
          constant(rt, static_cast<std::uint32_t>(insn.imm_signed()));
        } else {
          immediate([&](const Reg32& r) { if (insn.imm() != 0) add(r, insn.imm_signed()); });
        }
        break;
      case Op::Slti: less_immediate(true); break;
      case Op::Sltiu: less_immediate(false); break;
      case Op::Andi: immediate([&](const Reg32& r) { and_(r, insn.imm()); }); break;
      case Op::Ori:
        if (rs == 0) {
          constant(rt, insn.imm());
        } else {
          immediate([&](const Reg32& r) { if (insn.imm() != 0) or_(r, insn.imm()); });
        }
        break;
      case Op::Xori:
        if (rs == 0) {
          constant(rt, insn.imm());
        } else {
          immediate([&](const Reg32& r) { if (insn.imm() != 0) xor_(r, insn.imm()); });
        }
        break;
      case Op::Lui: constant(rt, insn.imm() << 16); break;

      case Op::Beq:
      case Op::Bne:
      case Op::Blez:
      case Op::Bgtz:
      case Op::Bltz:
      case Op::Bgez:
        conditional();
        break;
      case Op::Bltzal:
      case Op::Bgezal:
        conditional();
        link(kLinkRegister);
        break;
      case Op::J:
        break;
      case Op::Jal:
        link(kLinkRegister);
        break;
      case Op::Jr:
      case Op::Jalr:
        if (g.decided_after_slot) {
          // Read at the block's end.
        } else if (rs != 0 && slot_of(rs) < 0) {
          mov(r8d, gpr(rs));  // not held, so the state has it
        } else {
          mov(r8d, value(rs, r8d));
        }
        if (g.op == Op::Jalr) link(rd);
        break;

      case Op::Lb:
      case Op::Lbu:
      case Op::Lh:
      case Op::Lhu:
      case Op::Lw:
        emit_load(g, i);
        break;
      case Op::Sb:
      case Op::Sh:
      case Op::Sw:
        emit_store(g, i);
        break;

      // What the table leaves to the interpreter: never in a block, since
      // planning stops before it. Should one be marked translated without
      // code of its own, the interpreter still takes it here.
      case Op::Reserved:
      case Op::CopUnusable:
      case Op::Syscall:
      case Op::Break:
      case Op::Lwl:
      case Op::Lwr:
      case Op::Swl:
      case Op::Swr:
      case Op::Mfc0:
      case Op::Mtc0:
      case Op::Rfe:
        jmp(before(i), T_NEAR);
        break;
    }
  }

  Machine& machine_;
  Access::State& state_;
  Access::PortBuffer& ports_;
  // Where the port buffer lies from the state, both in the machine.
  std::int32_t ports_offset_;
  Frame frame_{};
  MachineGuests source_;
  // The sentinels every table entry starts as, and the one for a word
  // nothing can be translated for; both have length 0.
  Block missing_{};
  Block untranslated_{};
  // For an address whose blocks stores have dropped kMaxDrops times: the
  // interpreter takes it from then on (a store never drops this entry).
  Block rewritten_{};
  std::vector<std::uint8_t> drops_ = std::vector<std::uint8_t>(kWords, 0);
  std::vector<std::uint8_t> visits_ = std::vector<std::uint8_t>(kWords, 0);  // runs started there untranslated
  std::uint64_t blocks_made_ = 0;
  // The table holds pointers into blocks_, and they stay valid: blocks_ has
  // room for kMaxBlocks from the start and translate() flushes before it is
  // full, so emplace_back never moves a block, and flush() points every
  // entry back at missing_ before it clears the blocks.
  std::vector<Block*> table_;
  // Per word, the chain sites pointed at its block, and those going
  // through the table because it has none.
  // (Maps, not tables by word: the few words jumped to are all they hold,
  // and a tool that runs for a line pays for no more.)
  std::unordered_map<std::uint32_t, std::vector<Link>> linked_;
  std::unordered_map<std::uint32_t, std::vector<Link>> waiting_;
  std::vector<Block> blocks_;
  bool counting_ = false;
  // The counts of blocks dropped since counting began.
  std::array<std::uint64_t, kOpCount> folded_{};
  Entry entry_ = nullptr;
  const std::uint8_t* epilogue_ = nullptr;
  const std::uint8_t* leave_ = nullptr;
  std::size_t entry_size_ = 0;
  // The block being emitted.
  std::vector<std::unique_ptr<Stub>> stubs_;
  std::uint32_t start_ = 0;
  const std::uint8_t* code_ = nullptr;
  const std::uint8_t* checked_ = nullptr;
  std::vector<std::unique_ptr<ChainSite>> chain_sites_;
  std::size_t length_ = 0;
  std::size_t ports_done_ = 0;  // fixed port slots filled so far, in guest order
  const BlockPlan* plan_ = nullptr;
  unsigned esi_holds_ = 0;  // the guest register whose value esi holds; 0: none
  std::vector<Slot> pool_;      // guest registers held in host registers
  std::uint32_t pinned_ = 0;    // those the guest being emitted reads
  std::uint64_t uses_ = 0;
  bool preparing_ = false;
  std::size_t pending_ = 0;     // the slot out() gave, until commit()
  unsigned pending_guest_ = 0;
  bool careful_ = false;     // the block stops at the horizon, wherever it falls
  std::uint64_t* exits_ = nullptr;  // its exit counts while counting
};

}  // namespace

bool translator_built() { return true; }

// A host that refuses executable memory runs the machine on the interpreter.
std::unique_ptr<Translator> make_translator(Machine& machine) {
  try {
    return std::make_unique<X86Translator>(machine);
  } catch (const Xbyak::Error&) {
    return nullptr;
  }
}

}  // namespace thrice::jit
