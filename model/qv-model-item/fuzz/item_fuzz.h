// One fuzz input through the item documents' readers and writers. Aborts on
// a broken invariant; crashes and leaks are for the sanitizers to report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::model_item::fuzz {
void run_one(const uint8_t* data, size_t size);
}
