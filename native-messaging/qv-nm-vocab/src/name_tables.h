// Private: the name lists of qv/nm/names.h (src/name_tables.cc).
#pragma once

#include <string_view>

namespace qv::nm::names {

extern const std::string_view kTelemetryComponentTypeNames[26];
extern const std::string_view kTelemetryComponentNameNames[311];
extern const std::string_view kTelemetryBackgroundActionNames[52];
extern const std::string_view kTelemetrySourceNames[85];
extern const std::string_view kTelemetryCategoryNames[59];
extern const std::string_view kThemedIconNames[152];
extern const std::string_view kDefaultIconNames[250];

}  // namespace qv::nm::names
