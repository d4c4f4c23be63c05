// The C interface over the machine and the loader: a handle that owns one
// board, its image and the port streams (model.h), checked against a
// core's records (compare.cpp) in the words of report.cpp. Every entry
// point catches whatever the C++ code below throws and turns it into a
// status and a message.
#include "thrice/cosim.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "thrice/loader.h"
#include "compare.h"
#include "model.h"
#include "report.h"
#include "versions.h"

using namespace thrice::kit;

namespace {

// Runs `body` and returns its status. Whatever it throws becomes a status
// (the Failure's own, else E_INTERNAL) and, in `thrown`, the words for it:
// no C++ exception crosses the C boundary.
template <class Body>
thrice_cosim_status catching(std::optional<std::string>& thrown, Body&& body) {
  // The order of the handlers matters: std::bad_alloc derives from std::exception, so it has to
  // come first or its fixed text would never be used. Only a Failure brings its own status; the
  // other three handlers set the words and fall through to E_INTERNAL below.
  try {
    return body();
  } catch (const Failure& f) {
    thrown = f.message;
    return f.status;
  } catch (const std::bad_alloc&) {
    thrown = "out of memory";
  } catch (const std::exception& e) {
    thrown = e.what();
  } catch (...) {
    thrown = "unexpected failure";
  }
  return THRICE_COSIM_E_INTERNAL;
}

// Cuts the text to fit and ends it with a zero byte: with message_size 8, a text of 20 characters
// gives 7 characters and the terminator. A null buffer or a size of 0 is left alone, which also
// keeps message_size - 1 from wrapping round to a huge length.
void copy_message(const std::string& text, char* message, size_t message_size) {
  if (message == nullptr || message_size == 0) return;
  const size_t n = std::min(text.size(), message_size - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

// Runs one entry point's body: the status it returns, or the status and
// message of whatever it threw, recorded on the handle.
template <class Body>
thrice_cosim_status guarded(thrice_cosim* cosim, Body&& body) {
  if (cosim == nullptr) return THRICE_COSIM_E_ARGUMENT;
  std::optional<std::string> thrown;
  // The message stays until a later call fails: a call that succeeds
  // leaves it.
  const thrice_cosim_status status = catching(thrown, body);
  if (thrown) {
    try {
      cosim->error = std::move(*thrown);
    } catch (...) {
      cosim->error.clear();
    }
  }
  return status;
}

thrice_cosim_status create(const std::function<thrice::LoadedImage()>& load, const thrice_cosim_config* config,
                           size_t config_size, thrice_cosim** out, char* message, size_t message_size) {
  std::optional<std::string> thrown;
  const thrice_cosim_status status = catching(thrown, [&] {
    // `out` is dealt with before the config and the image, so every failure after this point that
    // comes before the handle is made leaves the caller with a null handle.
    if (out == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, "out is null"};
    *out = nullptr;
    const thrice_cosim_config settings = read_config(config, config_size);
    thrice::LoadedImage image;
    // An unreadable image gets its own status here. Left to catching(), the same exception would
    // come out as E_INTERNAL, as if the library itself had failed.
    try {
      image = load();
    } catch (const thrice::ImageError& e) {
      throw Failure{THRICE_COSIM_E_IMAGE, e.what()};
    }
    *out = new thrice_cosim(std::move(image), settings);
    const std::string skipped = not_compared(settings.drives);
    copy_message(skipped.empty() ? "" : "note: the core does not drive " + skipped + "; not compared", message,
                 message_size);
    return THRICE_COSIM_OK;
  });
  // There is no handle to keep the words on when creation fails, so they go straight into the
  // caller's buffer.
  if (thrown) copy_message(*thrown, message, message_size);
  return status;
}

}  // namespace

extern "C" {

uint32_t thrice_cosim_version(void) { return THRICE_COSIM_VERSION; }

thrice_cosim_status thrice_cosim_create_from_file(const char* path, const thrice_cosim_config* config,
                                                  size_t config_size, thrice_cosim** out, char* message,
                                                  size_t message_size) {
  // create() never sees the path, so this way out has to clear the handle and write the message
  // itself.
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
  // Null with a size of 0 is let through and reaches the loader as an empty span.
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
  // Points into the handle's own string, which the next guarded call clears; a caller that wants
  // to keep the words has to copy them.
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
    // Compares nothing: the event does not enter the history, and the stall count runs on as if no
    // retirement had been seen.
    step_event(cosim, event, event_size);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_check_retirement(thrice_cosim* cosim, const thrice_cosim_retirement* record,
                                                  size_t record_size, thrice_cosim_event* event,
                                                  size_t event_size) {
  return guarded(cosim, [&] {
    thrice_cosim_retirement r;
    const unsigned version =
        read_record("retirement", record, record_size,
                    {THRICE_COSIM_RETIREMENT_V1_SIZE, THRICE_COSIM_RETIREMENT_V2_SIZE, THRICE_COSIM_RETIREMENT_V3_SIZE}, r);
    return check_retirement(cosim, r, version, event, event_size);
  });
}

thrice_cosim_status thrice_cosim_check_exception(thrice_cosim* cosim, const thrice_cosim_exception* record,
                                                 size_t record_size, thrice_cosim_event* event,
                                                 size_t event_size) {
  return guarded(cosim, [&] {
    thrice_cosim_exception r;
    const unsigned version =
        read_record("exception", record, record_size, {THRICE_COSIM_EXCEPTION_V1_SIZE, THRICE_COSIM_EXCEPTION_V2_SIZE}, r);
    return check_exception(cosim, r, version, event, event_size);
  });
}

const char* thrice_cosim_report(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->report.c_str();
}

thrice_cosim_status thrice_cosim_clock(thrice_cosim* cosim, uint64_t time) {
  if (cosim == nullptr) return THRICE_COSIM_E_ARGUMENT;
  // Called every cycle: the common case builds nothing and throws nothing.
  cosim->clocked = true;
  cosim->time = time;
  ++cosim->cycle;
  ++cosim->since_retirement;
  const bool overdue = cosim->streams.track && !cosim->streams.pending.empty() &&
                       cosim->streams.pending.front().cycle + 1 < cosim->cycle;
  // This cycle may still retire: the limit is passed when a whole
  // stall_cycles cycles went by with none and another has begun.
  const bool stalled = cosim->options.stall_cycles != 0 && cosim->since_retirement > cosim->options.stall_cycles;
  if (!overdue && !stalled) return THRICE_COSIM_OK;
  return guarded(cosim, [&] {
    return clock_fault(cosim, overdue);
  });
}

thrice_cosim_status thrice_cosim_bus_store(thrice_cosim* cosim, uint32_t address, uint32_t width, uint32_t value) {
  return guarded(cosim, [&] {
    return thrice::kit::bus_store(cosim, address, width, value);
  });
}

thrice_cosim_status thrice_cosim_finish(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    return thrice::kit::finish(cosim);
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
      // The three special registers follow directly on the general ones as 32, 33 and 34, so the
      // first number refused is 35.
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
    // Returns before the pointer is looked at, so null is accepted when there is nothing to copy,
    // and an address outside RAM is not refused either.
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
    // As for reading, a size of 0 succeeds whatever the address and the pointer are.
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
    *out = new thrice_cosim_snapshot{cosim->id, cosim->generation, cosim->machine.snapshot(),
                                     {cosim->streams.bytes[0].size(), cosim->streams.bytes[1].size()},
                                     checking_state(*cosim)};
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_snapshot_restore(thrice_cosim* cosim, const thrice_cosim_snapshot* snapshot) {
  return guarded(cosim, [&] {
    check_not_null(snapshot, "snapshot");
    if (snapshot->owner != cosim->id) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken from another handle"};
    }
    if (snapshot->generation != cosim->generation) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken before the last reset"};
    }
    cosim->machine.restore(snapshot->state);
    for (std::uint32_t port = 0; port < kPorts; ++port) {
      std::vector<std::uint8_t>& stream = cosim->streams.bytes[port];
      if (stream.size() > snapshot->lengths[port]) stream.resize(snapshot->lengths[port]);
    }
    restore_checking_state(*cosim, snapshot->checking);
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
    // An offset at or past the end copies nothing and is no error; the length is set all the same.
    // With 10 bytes stored, offset 8 and size 16 copy 2 bytes. The test also keeps the subtraction
    // from wrapping round.
    if (offset < stream.size() && size != 0) {
      std::memcpy(bytes, stream.data() + offset, std::min(size, stream.size() - offset));
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_waivers(thrice_cosim* cosim, const char* list) {
  return guarded(cosim, [&] {
    check_not_null(list, "list");
    if (const std::string why = cosim->relax.set_waivers(list); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

const char* thrice_cosim_summary(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->relax.summary().c_str();
}

thrice_cosim_status thrice_cosim_set_hilo(thrice_cosim* cosim, uint32_t mode) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_hilo(mode); !why.empty()) throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_hilo_known(thrice_cosim* cosim, uint32_t hi, uint32_t lo) {
  return guarded(cosim, [&] {
    if (cosim->relax.hilo_mode() != THRICE_COSIM_HILO_LATE) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "hilo_known needs thrice_cosim_set_hilo(THRICE_COSIM_HILO_LATE)"};
    }
    cosim->core_hi = hi;
    cosim->core_lo = lo;
    if (const std::string why = cosim->relax.hilo_known(cosim->machine, hi, lo); !why.empty()) {
      return mismatch(cosim, why);
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_bus_window(thrice_cosim* cosim, uint32_t window) {
  return guarded(cosim, [&] {
    if (window != 0 && !cosim->streams.track) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "a bus window needs THRICE_COSIM_DRIVES_BUS in the config"};
    }
    cosim->bus_window = window;
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_cop0_style(thrice_cosim* cosim, uint32_t style, uint32_t vector) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_cop0_style(style, vector); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_time_unit(thrice_cosim* cosim, int exponent) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_time_unit(exponent); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_port_callback(thrice_cosim* cosim, thrice_cosim_port_callback callback,
                                                   void* user) {
  return guarded(cosim, [&] {
    // Takes effect with the next byte stored. Bytes already in the stream are not passed on again;
    // thrice_cosim_read_port() gives those.
    cosim->streams.callback = callback;
    cosim->streams.user = user;
    return THRICE_COSIM_OK;
  });
}

}  // extern "C"
