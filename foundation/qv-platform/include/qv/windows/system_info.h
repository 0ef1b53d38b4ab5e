// File: qv/windows/system_info.h
//
// The Windows edition.
//
//   auto edition = qv::windows::windows_edition();   // WindowsEdition::kProfessional
//   qv::windows::debug_text(*edition);       // "Professional", or "Other(7)"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qv/platform/known_folders.h"
#include "qv/platform/registry.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

using platform::WindowsError;

struct WindowsEdition {
  enum class Kind {
    kHome,
    kProfessional,
    kEducation,
    kBusiness,
    kEnterprise,
    kWorkstation,
    kOther
  };
  Kind kind = Kind::kOther;
  std::uint32_t product_type = 0;  // the product type, meaningful for kOther
  friend bool operator==(const WindowsEdition&, const WindowsEdition&) = default;
};
std::string debug_text(const WindowsEdition& edition);
// The edition of a product type.
WindowsEdition edition_of_product_type(std::uint32_t product_type);

Result<WindowsEdition, WindowsError> windows_edition();

}  // namespace qv::windows
