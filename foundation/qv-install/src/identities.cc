#include <string_view>

#include "qv/install/packages.h"

namespace qv::install {
namespace {

constexpr std::string_view kDirectPackageName = "Marrowind.Quorvane8";
constexpr std::string_view kStorePackageName = "4E2A91C0.1907215368042";
// The directly downloaded package as signed by the earlier certificate.
constexpr std::string_view kDirectEarlierSubject = "CN=Marrowind, O=Marrowind, S=Ontario, C=CA";

Publisher direct_publisher() {
  return {"CN=Marrowind Inc.", "O=Marrowind Inc.", "L=Kingston", "S=Ontario", "C=CA"};
}
Publisher store_publisher() { return {"CN=5C1F3B2A-9D4E-4A7B-8C6D-2E9F0A1B3C4D", {}, {}, {}, {}}; }

}  // namespace

std::string publisher_subject(const Publisher& p) {
  std::string out = p.cn;
  for (const auto* part : {&p.o, &p.l, &p.s, &p.c})
    if (*part) out += ", " + **part;
  return out;
}

const std::vector<PackageIdentity>& maker_package_identities() {
  // A function-local static: built once, concurrent first callers wait.
  static const std::vector<PackageIdentity> identities = {
      {std::string(kDirectPackageName), publisher_subject(direct_publisher())},
      {std::string(kStorePackageName), publisher_subject(store_publisher())},
      {std::string(kDirectPackageName), std::string(kDirectEarlierSubject)},
  };
  return identities;
}

}  // namespace qv::install
