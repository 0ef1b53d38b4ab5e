#include <string_view>

#include "qv/json/codec.h"

#include "qv/install/packages.h"

namespace qv::install {
namespace {

constexpr std::string_view kDirectPackageName = "Marrowind.Quorvane8";
constexpr std::string_view kStorePackageName = "4E2A91C0.1907215368042";
// The directly downloaded package as signed by the earlier certificate.
constexpr std::string_view kDirectEarlierSubject = "CN=Marrowind, O=Marrowind, S=Ontario, C=CA";

constexpr std::string_view kDirectPublisherJson = R"({
	"CN": "CN=Marrowind Inc.",
	"O": "O=Marrowind Inc.",
	"L": "L=Kingston",
	"S": "S=Ontario",
	"C": "C=CA"
})";
constexpr std::string_view kStorePublisherJson = R"({
	"CN": "CN=5C1F3B2A-9D4E-4A7B-8C6D-2E9F0A1B3C4D"
})";

// The fixed texts always read; an empty subject would match no package.
std::string subject_of(std::string_view json_text) {
  auto p = read_publisher(json_text);
  return p ? publisher_subject(*p) : std::string();
}

}  // namespace

const json::Record<Publisher>& Publisher::json() {
  static const auto r = json::Record<Publisher>("Publisher")
                            .field("CN", &Publisher::cn)
                            .field("O", &Publisher::o)
                            .field("L", &Publisher::l)
                            .field("S", &Publisher::s)
                            .field("C", &Publisher::c);
  return r;
}

json::Result<Publisher> read_publisher(std::string_view text) {
  return json::from_json<Publisher>(text);
}

std::string publisher_subject(const Publisher& p) {
  std::string out = p.cn;
  for (const auto* part : {&p.o, &p.l, &p.s, &p.c})
    if (*part) out += ", " + **part;
  return out;
}

const std::vector<PackageIdentity>& maker_package_identities() {
  // A function-local static: built once, concurrent first callers wait.
  static const std::vector<PackageIdentity> identities = {
      {std::string(kDirectPackageName), subject_of(kDirectPublisherJson)},
      {std::string(kStorePackageName), subject_of(kStorePublisherJson)},
      {std::string(kDirectPackageName), std::string(kDirectEarlierSubject)},
  };
  return identities;
}

}  // namespace qv::install
