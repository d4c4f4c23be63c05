// The structs of every interface version.
#include "versions.h"

#include "report.h"

namespace thrice::kit {

thrice_cosim_config read_config(const thrice_cosim_config* config, size_t config_size) {
  thrice_cosim_config result{};
  if (config == nullptr) return result;
  if (config_size != sizeof(thrice_cosim_config) && config_size != THRICE_COSIM_CONFIG_V1_SIZE) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, "config struct is " + std::to_string(config_size) +
                                                  " bytes, this library's is " +
                                                  std::to_string(sizeof(thrice_cosim_config)) + " (version 1's " +
                                                  std::to_string(THRICE_COSIM_CONFIG_V1_SIZE) + ")"};
  }
  std::memcpy(&result, config, config_size);
  if (result.reserved != 0) throw Failure{THRICE_COSIM_E_ARGUMENT, "config reserved field is not 0"};
  if ((result.drives & ~THRICE_COSIM_DRIVES_ALL) != 0) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "config drives has unknown bits " + hex8(result.drives & ~THRICE_COSIM_DRIVES_ALL)};
  }
  constexpr std::uint32_t known_options =
      THRICE_COSIM_HOLD_ON_MISMATCH | THRICE_COSIM_LOAD_DELAY | THRICE_COSIM_STOP_AT_HAZARD;
  if ((result.options & ~known_options) != 0) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "config options has unknown bits " + hex8(result.options & ~known_options)};
  }
  return result;
}

void check_event_size(size_t event_size) {
  if (event_size != sizeof(thrice_cosim_event) && event_size != THRICE_COSIM_EVENT_V2_SIZE) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, "event struct is " + std::to_string(event_size) +
                                                  " bytes, this library's is " +
                                                  std::to_string(sizeof(thrice_cosim_event)) + " (version 2's " +
                                                  std::to_string(THRICE_COSIM_EVENT_V2_SIZE) + ")"};
  }
}

void copy_event(const thrice_cosim_event& from, thrice_cosim_event* to, size_t size) {
  if (to != nullptr) std::memcpy(to, &from, size);
}

thrice_cosim_event step_event(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size) {
  if (event != nullptr) check_event_size(event_size);
  const thrice_cosim_event e = cosim->step();
  copy_event(e, event, event_size);
  return e;
}

}  // namespace thrice::kit
