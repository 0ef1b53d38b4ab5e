#include "qv/device/device_error.h"

namespace qv::device {

std::string to_text(const InvalidOsName& e) { return "The OS name is invalid: " + e.name; }

}  // namespace qv::device
