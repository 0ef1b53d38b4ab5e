// The stand-in's record of what it received (test-only): with --record FILE
// every request read on any pipe is appended to FILE as one line, so a test
// can count the connections and check the bytes a client sent.
#pragma once

#include <string>

#include "qv/stand_in/script.h"

namespace qv::stand_in {

void set_record_file(const std::string& path);
// Appends `request` and a line feed, whole, when a record file is set.
void record_request(const Bytes& request);

}  // namespace qv::stand_in
