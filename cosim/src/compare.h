// The checks: a core's records against the board's events, the bytes its
// bus delivers against the port stores, and what the clock and the end of
// the run reveal. Each returns OK, MISMATCH (the message and report on the
// handle), WATCHDOG or HAZARD, or throws a Failure for bad arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "thrice/cosim.h"
#include "model.h"

namespace thrice::kit {

// A retirement or an exception record of interface version `version`,
// read into this version's struct (versions.h).
thrice_cosim_status check_retirement(thrice_cosim* cosim, thrice_cosim_retirement& r, unsigned version,
                                     thrice_cosim_event* event, size_t event_size);
thrice_cosim_status check_exception(thrice_cosim* cosim, thrice_cosim_exception& r, unsigned version,
                                    thrice_cosim_event* event, size_t event_size);

// A clock cycle found a port byte overdue on the bus or, if not, the core
// stalled past the watchdog's limit.
thrice_cosim_status clock_fault(thrice_cosim* cosim, bool overdue);

// A store the core's bus made.
thrice_cosim_status bus_store(thrice_cosim* cosim, std::uint32_t address, std::uint32_t width, std::uint32_t value);

// The run is over: port bytes still owed and HI/LO never reported.
thrice_cosim_status finish(thrice_cosim* cosim);

}  // namespace thrice::kit
