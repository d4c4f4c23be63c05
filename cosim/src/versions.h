// The structs of every interface version: a caller built against an
// earlier header passes that version's sizes, and gets this version's
// struct with the newer fields zero.
#pragma once

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "thrice/cosim.h"
#include "model.h"

namespace thrice::kit {

// The config as this library reads it: a version 1 struct is the first
// fields of a version 2 one, and leaves the rest zero.
thrice_cosim_config read_config(const thrice_cosim_config* config, size_t config_size);

// An event struct of this version, or version 2's (which version 1 shares).
void check_event_size(size_t event_size);
void copy_event(const thrice_cosim_event& from, thrice_cosim_event* to, size_t size);

// Steps the model by one event and hands it to the caller's struct, if one
// was given.
thrice_cosim_event step_event(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size);

// A record of this version or of an earlier one, read into this
// version's struct with the newer fields zero: the version it is (1 to 3).
// `older` lists the sizes of the versions before, version 1's first; the
// struct of this version is the next.
template <class Record>
unsigned read_record(const char* what, const Record* record, size_t record_size, std::initializer_list<size_t> older,
                     Record& out) {
  check_not_null(record, "record");
  unsigned version = 0;
  unsigned n = 0;
  for (const size_t size : older) {
    ++n;
    if (record_size == size) version = n;
  }
  if (record_size == sizeof(Record)) version = n + 1;
  if (version == 0) {
    std::string sizes;
    n = static_cast<unsigned>(older.size());
    for (auto it = std::rbegin(older); it != std::rend(older); ++it, --n) {
      sizes += (sizes.empty() ? "" : ", ") + std::string("version ") + std::to_string(n) + "'s " + std::to_string(*it);
    }
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, std::string(what) + " struct is " + std::to_string(record_size) +
                                                  " bytes, this library's is " + std::to_string(sizeof(Record)) +
                                                  " (" + sizes + ")"};
  }
  out = Record{};
  std::memcpy(&out, record, record_size);
  return version;
}

}  // namespace thrice::kit
