#include "qv/item_api/item_records.h"

namespace qv::item_api {

ItemFailureKind item_failure_kind_of(std::int32_t code) {
  switch (code) {
    case 1:
      return ItemFailureKind::kInactiveSession;
    case 100:
      return ItemFailureKind::kBadRequest;
    case 101:
      return ItemFailureKind::kPermissionDenied;
    case 103:
      return ItemFailureKind::kInternalServerError;
    case 104:
      return ItemFailureKind::kIncorrectItemVersion;
    case 105:
      return ItemFailureKind::kFileNotFound;
    case 106:
      return ItemFailureKind::kItemTooBig;
    default:
      return ItemFailureKind::kOther;
  }
}

std::vector<VaultAccessRecord> clone_vault_access_records(
    const std::vector<VaultAccessRecord>& records) {
  std::vector<VaultAccessRecord> out;
  out.reserve(records.size());
  for (const VaultAccessRecord& r : records) out.push_back(r.clone());
  return out;
}

}  // namespace qv::item_api
