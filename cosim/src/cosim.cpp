// The C interface over the machine and the loader: a handle that owns one
// board, its image and the port streams, and the comparison of a core's
// records with the board's events. Every entry point catches whatever the
// C++ code below throws and turns it into a status and a message.
#include "thrice/cosim.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace {

using thrice::Event;

// The port streams, kept whole for thrice_cosim_read_port and passed on to
// the caller's callback.
class Streams : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port port, std::uint8_t byte) override {
    const auto which = port == thrice::Port::Message ? THRICE_COSIM_PORT_MESSAGE : THRICE_COSIM_PORT_CONSOLE;
    bytes[which].push_back(byte);
    if (callback != nullptr) callback(user, which, byte);
    return true;
  }
  std::vector<std::uint8_t> bytes[2];
  thrice_cosim_port_callback callback = nullptr;
  void* user = nullptr;
};

constexpr std::uint32_t kPorts = 2;
constexpr std::uint32_t kGprs = 32;
constexpr std::uint32_t kCop0Registers = 32;

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

// An error that becomes a status and message at the boundary.
struct Failure {
  thrice_cosim_status status;
  std::string message;
};

thrice::MachineConfig machine_config(const thrice_cosim_config* config, size_t config_size) {
  thrice::MachineConfig result;
  if (config == nullptr) return result;
  if (config_size != sizeof(thrice_cosim_config)) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, "config struct is " + std::to_string(config_size) +
                                                  " bytes, this library's is " +
                                                  std::to_string(sizeof(thrice_cosim_config))};
  }
  result.reset_status = config->reset_status;
  result.tick = config->tick;
  return result;
}

void check_size(const char* what, size_t given, size_t expected) {
  if (given != expected) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, std::string(what) + " struct is " + std::to_string(given) +
                                                  " bytes, this library's is " + std::to_string(expected)};
  }
}

template <class T>
void check_not_null(const T* pointer, const char* name) {
  if (pointer == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, std::string(name) + " is null"};
}

void copy_message(const std::string& text, char* message, size_t message_size) {
  if (message == nullptr || message_size == 0) return;
  const size_t n = std::min(text.size(), message_size - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

}  // namespace

struct thrice_cosim {
  thrice_cosim(thrice::LoadedImage loaded, thrice::MachineConfig machine_config)
      : image(std::move(loaded)), config(std::move(machine_config)), machine(config) {
    restart();
  }

  // A fresh board with the image loaded: memory as the image leaves it,
  // every register and the schedule from reset, the streams empty.
  void restart() {
    machine = thrice::Machine(config);
    machine.set_sink(&streams);
    thrice::load_into(machine, image);
    streams.bytes[0].clear();
    streams.bytes[1].clear();
    ++generation;
  }

  // The board's next event, with HI and LO as it leaves them.
  thrice_cosim_event step() {
    const Event e = machine.step();
    thrice_cosim_event out{};
    out.kind = e.kind == Event::Kind::Retired ? THRICE_COSIM_RETIRED : THRICE_COSIM_EXCEPTION;
    out.pc = e.pc;
    out.count = e.count;
    out.word = e.word;
    out.hi = machine.hi();
    out.lo = machine.lo();
    if (e.kind == Event::Kind::Retired) {
      switch (e.dest) {
        case thrice::Dest::None: out.dest = THRICE_COSIM_DEST_NONE; break;
        case thrice::Dest::Gpr: out.dest = THRICE_COSIM_DEST_GPR; break;
        case thrice::Dest::Hi: out.dest = THRICE_COSIM_DEST_HI; break;
        case thrice::Dest::Lo: out.dest = THRICE_COSIM_DEST_LO; break;
        case thrice::Dest::HiLo: out.dest = THRICE_COSIM_DEST_HILO; break;
        case thrice::Dest::Cop0: out.dest = THRICE_COSIM_DEST_COP0; break;
      }
      out.dest_index = e.dest_index;
      out.dest_value = e.dest_value;
      if (e.stored) {
        out.store_size = e.store_size;
        out.store_address = e.store_address;
        out.store_value = e.store_value;
      }
    } else {
      out.exc_code = static_cast<std::uint32_t>(e.exc);
      out.epc = e.epc;
      out.cause = e.cause;
      out.badvaddr = e.badvaddr;
    }
    return out;
  }

  thrice::LoadedImage image;
  thrice::MachineConfig config;
  thrice::Machine machine;
  Streams streams;
  std::string error;
  // Counts resets: a snapshot from before the last one cannot give back the
  // port bytes the reset dropped.
  std::uint64_t generation = 0;
};

struct thrice_cosim_snapshot {
  const thrice_cosim* owner;
  std::uint64_t generation;
  thrice::Machine::Snapshot state;
  size_t lengths[2];
};

namespace {

// Runs one entry point's body: the status it returns, or the status and
// message of whatever it threw, recorded on the handle.
template <class Body>
thrice_cosim_status guarded(thrice_cosim* cosim, Body&& body) {
  if (cosim == nullptr) return THRICE_COSIM_E_ARGUMENT;
  std::string message;
  thrice_cosim_status status = THRICE_COSIM_E_INTERNAL;
  try {
    cosim->error.clear();
    return body();
  } catch (const Failure& f) {
    status = f.status;
    message = f.message;
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unexpected failure";
  }
  try {
    cosim->error = std::move(message);
  } catch (...) {
    cosim->error.clear();
  }
  return status;
}

thrice_cosim_status mismatch(thrice_cosim* cosim, std::string text) {
  cosim->error = std::move(text);
  return THRICE_COSIM_MISMATCH;
}

// "count 27 pc 00000030 insn 0c000130 (jal 4c0)": the board's event that a
// report is about.
std::string where(const thrice_cosim_event& e) {
  std::string text = "count " + std::to_string(e.count) + " pc " + hex8(e.pc);
  if (e.kind == THRICE_COSIM_EXCEPTION) {
    const auto name = thrice::exc_name(static_cast<thrice::ExcCode>(e.exc_code));
    return text + " exception " + std::string(name);
  }
  return text + " insn " + hex8(e.word) + " (" + thrice::disassemble(e.word, e.pc).text() + ")";
}

std::string differs(const thrice_cosim_event& e, const std::string& field, const std::string& expected,
                    const std::string& found) {
  return where(e) + ": " + field + ": expected " + expected + ", found " + found;
}

std::string gpr_text(std::uint32_t index) {
  return index == 0 ? std::string("none") : std::string(thrice::register_name(index));
}

std::string exc_text(std::uint32_t code) {
  const auto name = thrice::exc_name(static_cast<thrice::ExcCode>(code));
  return name.empty() ? std::to_string(code) : std::string(name);
}

void copy_event(const thrice_cosim_event& from, thrice_cosim_event* to) {
  if (to != nullptr) *to = from;
}

thrice_cosim_status create(const std::function<thrice::LoadedImage()>& load, const thrice_cosim_config* config,
                           size_t config_size, thrice_cosim** out, char* message, size_t message_size) {
  std::string text;
  thrice_cosim_status status = THRICE_COSIM_E_INTERNAL;
  try {
    if (out == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, "out is null"};
    *out = nullptr;
    thrice::MachineConfig machine = machine_config(config, config_size);
    if (config != nullptr && config->reserved != 0) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "config reserved field is not 0"};
    }
    thrice::LoadedImage image;
    try {
      image = load();
    } catch (const thrice::ImageError& e) {
      throw Failure{THRICE_COSIM_E_IMAGE, e.what()};
    }
    *out = new thrice_cosim(std::move(image), std::move(machine));
    copy_message("", message, message_size);
    return THRICE_COSIM_OK;
  } catch (const Failure& f) {
    status = f.status;
    text = f.message;
  } catch (const std::bad_alloc&) {
    text = "out of memory";
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unexpected failure";
  }
  copy_message(text, message, message_size);
  return status;
}

// Steps the model by one event and hands it to the caller's struct, if one
// was given.
thrice_cosim_event step_event(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size) {
  if (event != nullptr) check_size("event", event_size, sizeof(thrice_cosim_event));
  const thrice_cosim_event e = cosim->step();
  copy_event(e, event);
  return e;
}

}  // namespace

extern "C" {

uint32_t thrice_cosim_version(void) { return THRICE_COSIM_VERSION; }

thrice_cosim_status thrice_cosim_create_from_file(const char* path, const thrice_cosim_config* config,
                                                  size_t config_size, thrice_cosim** out, char* message,
                                                  size_t message_size) {
  if (path == nullptr) {
    if (out != nullptr) *out = nullptr;
    copy_message("path is null", message, message_size);
    return THRICE_COSIM_E_ARGUMENT;
  }
  return create([&] { return thrice::load_image_file(path); }, config, config_size, out, message, message_size);
}

thrice_cosim_status thrice_cosim_create_from_bytes(const uint8_t* bytes, size_t size, const char* name,
                                                   const thrice_cosim_config* config, size_t config_size,
                                                   thrice_cosim** out, char* message, size_t message_size) {
  if (bytes == nullptr && size != 0) {
    if (out != nullptr) *out = nullptr;
    copy_message("bytes is null", message, message_size);
    return THRICE_COSIM_E_ARGUMENT;
  }
  return create(
      [&] {
        return thrice::load_image(std::span<const std::uint8_t>(bytes, size), name != nullptr ? name : "image");
      },
      config, config_size, out, message, message_size);
}

void thrice_cosim_destroy(thrice_cosim* cosim) { delete cosim; }

const char* thrice_cosim_last_error(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->error.c_str();
}

thrice_cosim_status thrice_cosim_reset(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    cosim->restart();
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_step(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size) {
  return guarded(cosim, [&] {
    step_event(cosim, event, event_size);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_check_retirement(thrice_cosim* cosim, const thrice_cosim_retirement* record,
                                                  size_t record_size, thrice_cosim_event* event,
                                                  size_t event_size) {
  return guarded(cosim, [&] {
    check_not_null(record, "record");
    check_size("retirement", record_size, sizeof(thrice_cosim_retirement));
    const thrice_cosim_event e = step_event(cosim, event, event_size);
    const thrice_cosim_retirement& r = *record;
    if (e.kind == THRICE_COSIM_EXCEPTION) {
      return mismatch(cosim, differs(e, "event", "exception " + exc_text(e.exc_code) + " epc=" + hex8(e.epc) +
                                                     " cause=" + hex8(e.cause),
                                     "retirement of " + hex8(r.word) + " at " + hex8(r.pc)));
    }
    if (r.pc != e.pc) return mismatch(cosim, differs(e, "pc", hex8(e.pc), hex8(r.pc)));
    if (r.word != e.word) return mismatch(cosim, differs(e, "insn", hex8(e.word), hex8(r.word)));
    const std::uint32_t gpr = e.dest == THRICE_COSIM_DEST_GPR ? e.dest_index : 0;
    const std::uint32_t found_gpr = r.gpr_index % kGprs;
    if (found_gpr != gpr) {
      return mismatch(cosim, differs(e, "register written", gpr_text(gpr), gpr_text(found_gpr)));
    }
    if (gpr != 0 && r.gpr_value != e.dest_value) {
      return mismatch(cosim, differs(e, gpr_text(gpr), hex8(e.dest_value), hex8(r.gpr_value)));
    }
    if (r.hi != e.hi) return mismatch(cosim, differs(e, "hi", hex8(e.hi), hex8(r.hi)));
    if (r.lo != e.lo) return mismatch(cosim, differs(e, "lo", hex8(e.lo), hex8(r.lo)));
    if (r.store_size != e.store_size) {
      return mismatch(cosim, differs(e, "store size", std::to_string(e.store_size), std::to_string(r.store_size)));
    }
    if (e.store_size != 0) {
      if (r.store_address != e.store_address) {
        return mismatch(cosim, differs(e, "store address", hex8(e.store_address), hex8(r.store_address)));
      }
      if (r.store_value != e.store_value) {
        return mismatch(cosim, differs(e, "store value", hex8(e.store_value), hex8(r.store_value)));
      }
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_check_exception(thrice_cosim* cosim, const thrice_cosim_exception* record,
                                                 size_t record_size, thrice_cosim_event* event,
                                                 size_t event_size) {
  return guarded(cosim, [&] {
    check_not_null(record, "record");
    check_size("exception", record_size, sizeof(thrice_cosim_exception));
    const thrice_cosim_event e = step_event(cosim, event, event_size);
    const thrice_cosim_exception& r = *record;
    if (e.kind == THRICE_COSIM_RETIRED) {
      return mismatch(cosim, differs(e, "event", "retirement", "exception " + exc_text(r.exc_code) + " at " + hex8(r.pc)));
    }
    if (r.pc != e.pc) return mismatch(cosim, differs(e, "victim pc", hex8(e.pc), hex8(r.pc)));
    if (r.exc_code != e.exc_code) {
      return mismatch(cosim, differs(e, "exception", exc_text(e.exc_code), exc_text(r.exc_code)));
    }
    if (r.epc != e.epc) return mismatch(cosim, differs(e, "epc", hex8(e.epc), hex8(r.epc)));
    if (r.cause != e.cause) return mismatch(cosim, differs(e, "cause", hex8(e.cause), hex8(r.cause)));
    if (r.badvaddr != e.badvaddr) return mismatch(cosim, differs(e, "badvaddr", hex8(e.badvaddr), hex8(r.badvaddr)));
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_raise_interrupt(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    cosim->machine.request_interrupt();
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_reg(thrice_cosim* cosim, uint32_t index, uint32_t* value) {
  return guarded(cosim, [&] {
    check_not_null(value, "value");
    if (index < kGprs) {
      *value = cosim->machine.reg(index);
    } else if (index == THRICE_COSIM_REG_HI) {
      *value = cosim->machine.hi();
    } else if (index == THRICE_COSIM_REG_LO) {
      *value = cosim->machine.lo();
    } else if (index == THRICE_COSIM_REG_PC) {
      *value = cosim->machine.pc();
    } else {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "no register " + std::to_string(index)};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_reg(thrice_cosim* cosim, uint32_t index, uint32_t value) {
  return guarded(cosim, [&] {
    if (index < kGprs) {
      cosim->machine.set_reg(index, value);
    } else if (index == THRICE_COSIM_REG_HI) {
      cosim->machine.set_hi(value);
    } else if (index == THRICE_COSIM_REG_LO) {
      cosim->machine.set_lo(value);
    } else if (index == THRICE_COSIM_REG_PC) {
      cosim->machine.set_pc(value);
    } else {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "no register " + std::to_string(index)};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_cop0(thrice_cosim* cosim, uint32_t index, uint32_t* value) {
  return guarded(cosim, [&] {
    check_not_null(value, "value");
    if (index >= kCop0Registers) throw Failure{THRICE_COSIM_E_ARGUMENT, "no cop0 register " + std::to_string(index)};
    *value = cosim->machine.cop0(index);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_cop0(thrice_cosim* cosim, uint32_t index, uint32_t value) {
  return guarded(cosim, [&] {
    if (index >= kCop0Registers) throw Failure{THRICE_COSIM_E_ARGUMENT, "no cop0 register " + std::to_string(index)};
    cosim->machine.set_cop0(index, value);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_memory(thrice_cosim* cosim, uint32_t address, uint8_t* bytes, size_t size) {
  return guarded(cosim, [&] {
    if (size == 0) return THRICE_COSIM_OK;
    check_not_null(bytes, "bytes");
    if (!cosim->machine.read_memory(address, std::span<std::uint8_t>(bytes, size))) {
      throw Failure{THRICE_COSIM_E_ADDRESS, std::to_string(size) + " bytes at " + hex8(address) + " are not all RAM"};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_memory(thrice_cosim* cosim, uint32_t address, const uint8_t* bytes,
                                              size_t size) {
  return guarded(cosim, [&] {
    if (size == 0) return THRICE_COSIM_OK;
    check_not_null(bytes, "bytes");
    if (!cosim->machine.write_memory(address, std::span<const std::uint8_t>(bytes, size))) {
      throw Failure{THRICE_COSIM_E_ADDRESS, std::to_string(size) + " bytes at " + hex8(address) + " are not all RAM"};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_snapshot_take(thrice_cosim* cosim, thrice_cosim_snapshot** out) {
  return guarded(cosim, [&] {
    check_not_null(out, "out");
    *out = nullptr;
    *out = new thrice_cosim_snapshot{cosim, cosim->generation, cosim->machine.snapshot(),
                                     {cosim->streams.bytes[0].size(), cosim->streams.bytes[1].size()}};
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_snapshot_restore(thrice_cosim* cosim, const thrice_cosim_snapshot* snapshot) {
  return guarded(cosim, [&] {
    check_not_null(snapshot, "snapshot");
    if (snapshot->owner != cosim) throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken from another handle"};
    if (snapshot->generation != cosim->generation) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken before the last reset"};
    }
    cosim->machine.restore(snapshot->state);
    for (std::uint32_t port = 0; port < kPorts; ++port) {
      std::vector<std::uint8_t>& stream = cosim->streams.bytes[port];
      if (stream.size() > snapshot->lengths[port]) stream.resize(snapshot->lengths[port]);
    }
    return THRICE_COSIM_OK;
  });
}

void thrice_cosim_snapshot_free(thrice_cosim_snapshot* snapshot) { delete snapshot; }

thrice_cosim_status thrice_cosim_read_port(thrice_cosim* cosim, uint32_t port, size_t offset, uint8_t* bytes,
                                           size_t size, size_t* length) {
  return guarded(cosim, [&] {
    check_not_null(length, "length");
    if (port >= kPorts) throw Failure{THRICE_COSIM_E_ARGUMENT, "no port " + std::to_string(port)};
    if (bytes == nullptr && size != 0) throw Failure{THRICE_COSIM_E_ARGUMENT, "bytes is null"};
    const std::vector<std::uint8_t>& stream = cosim->streams.bytes[port];
    *length = stream.size();
    if (offset < stream.size() && size != 0) {
      std::memcpy(bytes, stream.data() + offset, std::min(size, stream.size() - offset));
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_port_callback(thrice_cosim* cosim, thrice_cosim_port_callback callback,
                                                   void* user) {
  return guarded(cosim, [&] {
    cosim->streams.callback = callback;
    cosim->streams.user = user;
    return THRICE_COSIM_OK;
  });
}

}  // extern "C"
