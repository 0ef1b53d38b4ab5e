#include "qv/platform/machine.h"

#include <charconv>

#include "machine_internal.h"
#include "registry_internal.h"

namespace qv::platform {

std::string debug_text(const WindowsEdition& e) {
  using K = WindowsEdition::Kind;
  switch (e.kind) {
    case K::kHome:
      return "Home";
    case K::kProfessional:
      return "Professional";
    case K::kEducation:
      return "Education";
    case K::kBusiness:
      return "Business";
    case K::kEnterprise:
      return "Enterprise";
    case K::kWorkstation:
      return "Workstation";
    case K::kOther:
      return "Other(" + std::to_string(e.product_type) + ")";
  }
  return "Other(" + std::to_string(e.product_type) + ")";
}

WindowsEdition edition_of_product_type(std::uint32_t p) {
  using K = WindowsEdition::Kind;
  K kind;
  switch (p) {
    case 98:
    case 99:
    case 100:
    case 101:
      kind = K::kHome;
      break;
    case 48:
    case 49:
    case 69:
      kind = K::kProfessional;
      break;
    case 121:
    case 122:
    case 164:
    case 165:
      kind = K::kEducation;
      break;
    case 6:
    case 16:
      kind = K::kBusiness;
      break;
    case 4:
    case 27:
    case 70:
    case 72:
    case 84:
    case 125:
    case 126:
    case 129:
    case 130:
      kind = K::kEnterprise;
      break;
    case 161:
    case 162:
      kind = K::kWorkstation;
      break;
    default:
      kind = K::kOther;
      break;
  }
  return WindowsEdition{kind, p};
}

namespace {

// REG_DWORD or REG_DWORD_BIG_ENDIAN value of an open key; Win32 13 for a wrong
// length, 222 for another type, the query's error otherwise.
Result<std::uint32_t, WindowsError> registry_dword(const RegistryKey& key, std::string_view name) {
  QV_ASSIGN_OR_RETURN(auto v, reg_query_value(key, name));
  auto number = internal::decode_registry_dword(v.type, v.data);
  if (!number) return Err(WindowsError::from_win32(number.error()));
  return *number;
}

}  // namespace

Result<WindowsEdition, WindowsError> windows_edition() {
  QV_ASSIGN_OR_RETURN(auto key, reg_open_key(RegistryKey::root(RegistryHive::kLocalMachine),
                                             R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)"));
  QV_ASSIGN_OR_RETURN(auto major, registry_dword(key, "CurrentMajorVersionNumber"));
  (void)major;
  // A missing minor version counts as 0; the product type does not depend on it here.
  QV_ASSIGN_OR_RETURN(std::uint32_t type, product_type());
  return edition_of_product_type(type);
}

}  // namespace qv::platform
