// One fuzz input through the reader, the tree, the typed readers and the
// writer. Aborts on a broken invariant; crashes and leaks are for the
// sanitizers to report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::json::fuzz {
void run_one(const uint8_t* data, size_t size);
}
