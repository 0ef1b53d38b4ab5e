// File: qv/nm/names.h
//
// The closed name sets of telemetry events and icons. A value is the index
// of its name in the set's fixed list (src/name_tables.cc); the enumerations
// have no named enumerators because the lists are data, matched by text,
// bytes or index through their descriptions (qv/nm/json.h):
//
//   auto c = qv::nm::variant_from_str<qv::nm::TelemetryComponentName>("2FA");
//   // *c == qv::nm::TelemetryComponentName{36}
//   qv::nm::name_of(qv::nm::ThemedIconName{151});   // "whatsApp"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::nm {

enum class TelemetryComponentName : std::uint16_t {};
enum class TelemetryComponentType : std::uint8_t {};
enum class TelemetrySource : std::uint8_t {};
enum class TelemetryCategory : std::uint8_t {};
enum class TelemetryBackgroundAction : std::uint8_t {};
enum class ThemedIconName : std::uint8_t {};
enum class DefaultIconName : std::uint8_t {};

inline constexpr std::size_t kTelemetryComponentNameCount = 311;
inline constexpr std::size_t kTelemetryComponentTypeCount = 26;
inline constexpr std::size_t kTelemetrySourceCount = 85;
inline constexpr std::size_t kTelemetryCategoryCount = 59;
inline constexpr std::size_t kTelemetryBackgroundActionCount = 52;
inline constexpr std::size_t kThemedIconNameCount = 152;
inline constexpr std::size_t kDefaultIconNameCount = 250;

enum class IconBadge : std::uint8_t {
  kFavorite,
  kLock,
  kChevron,
  kChevronPressed,
  kKey,
  kVerified
};
enum class IconShape : std::uint8_t { kCircle, kRoundedRect, kRect };

// The name of a value (its list entry); the value must be below the count.
std::string_view name_of(TelemetryComponentName v);
std::string_view name_of(TelemetryComponentType v);
std::string_view name_of(TelemetrySource v);
std::string_view name_of(TelemetryCategory v);
std::string_view name_of(TelemetryBackgroundAction v);
std::string_view name_of(ThemedIconName v);
std::string_view name_of(DefaultIconName v);
std::string_view name_of(IconBadge v);
std::string_view name_of(IconShape v);

}  // namespace qv::nm
