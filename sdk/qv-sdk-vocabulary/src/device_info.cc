#include "qv/sdk/device_info.h"

namespace qv::sdk {
namespace {

constexpr std::size_t kOsVersionLimit = 16;

}  // namespace

std::uint32_t sdk_build_number() { return QV_SDK_BUILD_NUMBER; }

DeviceInfo::DeviceInfo(std::string_view device_uuid, const ClientConfigAuth& config)
    : sdk_version_(config.sdk_version),
      programming_language_(config.programming_language),
      integration_name_(config.integration_name),
      integration_version_(config.integration_version),
      name_("SDK"),
      device_uuid_(device_uuid),
      request_library_name_(config.request_library_name),
      request_library_version_(config.request_library_version),
      os_(config.os),
      os_version_(config.os_version),
      architecture_(config.architecture),
      build_number_(sdk_build_number()) {}

Result<std::string, device::InvalidOsName> DeviceInfo::os_name() const {
  if (os_ == "darwin") return std::string("MacOS");
  if (os_ == "linux") return std::string("Linux");
  if (os_ == "windows") return std::string("Windows");
  return Err(device::InvalidOsName{os_});
}

std::string DeviceInfo::os_version() const {
  const std::string_view v = os_version_;
  if (v.size() <= kOsVersionLimit) return std::string(v);
  const auto dot = v.find('.');
  if (dot != std::string_view::npos && dot < kOsVersionLimit) return std::string(v.substr(0, dot));
  // A cut inside a multi-byte character moves back to its first byte.
  std::size_t cut = kOsVersionLimit;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
  return std::string(v.substr(0, cut));
}

std::string DeviceInfo::user_agent() const {
  return "Quorvane " + programming_language_ + " SDK/" + sdk_version_ + " " + integration_name_ +
         "/" + integration_version_;
}

std::string QvUserAgent::to_string() const {
  const DeviceInfo& d = device_;
  std::string out = "1|" + d.name_ + "|" + std::to_string(d.build_number_) + "|" + d.device_uuid_ +
                    "|||" + d.request_library_name_ + "|" + d.request_library_version_ + "|" +
                    d.os_ + "|" + d.os_version_ + "|" + d.architecture_;
  return out;
}

std::string sdk_client_text(const DeviceInfo& device) {
  return "Quorvane SDK/" + device.sdk_version();
}

}  // namespace qv::sdk
