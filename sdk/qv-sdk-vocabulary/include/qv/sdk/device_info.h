// File: qv/sdk/device_info.h
//
// How a service-account client presents itself to the account server: the
// values of its device registration and the identification texts sent with
// every request. Built once per client and never changed.
//
//   const qv::sdk::DeviceInfo device(token.device_uuid, config);
//   headers.add("User-Agent", device.user_agent());
//   headers.add("QV-User-Agent", qv::sdk::QvUserAgent(device).to_string());
//   auto os = device.os_name();   // Result: "Linux", or InvalidOsName
#pragma once

#include "qv/device/device_error.h"
#include "qv/result.h"
#include "qv/sdk/client_config.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::sdk {

// The library's own build number, fixed when it is built.
std::uint32_t sdk_build_number();

class DeviceInfo {
 public:
  // The configuration's texts are copied as they are; it may go afterwards.
  DeviceInfo(std::string_view device_uuid, const ClientConfigAuth& config);

  // Values of the device registration body.
  std::string uuid() const { return device_uuid_; }
  std::string client_name() const { return "Quorvane SDK"; }
  std::string client_version() const { return std::to_string(build_number_); }
  std::string name() const { return name_; }
  std::string model() const { return architecture_; }
  // InvalidOsName for an `os` outside "darwin", "linux" and "windows".
  Result<std::string, device::InvalidOsName> os_name() const;
  // At most 16 bytes, cut at the first "." when that comes earlier.
  std::string os_version() const;
  // "Quorvane <language> SDK/<sdk version> <integration>/<integration version>"
  std::string user_agent() const;

  const std::string& sdk_version() const noexcept { return sdk_version_; }

 private:
  friend class QvUserAgent;

  std::string sdk_version_;
  std::string programming_language_;
  std::string integration_name_;
  std::string integration_version_;
  std::string name_;
  std::string device_uuid_;
  std::string request_library_name_;
  std::string request_library_version_;
  std::string os_;
  std::string os_version_;
  std::string architecture_;
  std::uint32_t build_number_;
};

// The product's own user-agent text: eleven fields joined by "|", the
// configured values copied unescaped.
class QvUserAgent {
 public:
  explicit QvUserAgent(const DeviceInfo& device) : device_(device) {}
  std::string to_string() const;

 private:
  const DeviceInfo& device_;
};

// "Quorvane SDK/" and the configured SDK version.
std::string sdk_client_text(const DeviceInfo& device);

}  // namespace qv::sdk
