#include "qv/install/internal/registry_value.h"

#include "qv/text.h"
#include <string>

namespace qv::install::internal {

int managed_install_code(std::string_view text) {
  const std::string upper = qv::unicode_upper(text);
  if (upper == "1") return kManagedMsi;
  if (upper == "S") return kManagedStore;
  if (upper == "X") return kManagedSideloaded;
  return 0;
}

}  // namespace qv::install::internal
