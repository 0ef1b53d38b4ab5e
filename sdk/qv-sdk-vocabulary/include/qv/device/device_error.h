// File: qv/device/device_error.h
//
// The device description's refusal of an OS name.
//
//   qv::device::to_text(qv::device::InvalidOsName{"??"});  // "The OS name is invalid: ??"
#pragma once

#include <string>

namespace qv::device {

struct InvalidOsName {
  std::string name;
};
std::string to_text(const InvalidOsName& e);

}  // namespace qv::device
