#include "digest.h"

#include <windows.h>
// windows.h first: the CNG declarations build on it.
#include <bcrypt.h>

namespace qv::codesigning::detail {

Digest sha256_of(const std::vector<std::string_view>& parts) {
  Digest out{};
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return out;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) < 0) {
    BCryptCloseAlgorithmProvider(alg, 0);
    return out;
  }
  auto feed = [&](std::string_view bytes) {
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), 0);
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) feed("|");
    feed(parts[i]);
  }
  BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  return out;
}

}  // namespace qv::codesigning::detail
