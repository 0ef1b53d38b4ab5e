// File: qv/json/json.h
//
// The whole JSON engine in one include:
//   reader.h    Reader: strict pull parser, positions, exact messages
//   value.h     Value: the buffered tree; describe() of found values
//   writer.h    Writer: compact and pretty output, exact escaping
//   error.h     Error: message, line/column, category
//   codec.h     from_json / from_value / to_json and the built-in codecs
//   describe.h  Record, UnitEnum, Adjacent, Internal, Untagged
#pragma once

#include "qv/json/codec.h"     // IWYU pragma: export
#include "qv/json/describe.h"  // IWYU pragma: export
#include "qv/json/error.h"     // IWYU pragma: export
#include "qv/json/reader.h"    // IWYU pragma: export
#include "qv/json/value.h"     // IWYU pragma: export
#include "qv/json/writer.h"    // IWYU pragma: export
