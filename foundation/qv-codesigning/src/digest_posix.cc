#include "digest.h"

#include <openssl/evp.h>

namespace qv::codesigning::detail {

Digest sha256_of(const std::vector<std::string_view>& parts) {
  Digest out{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) EVP_DigestUpdate(ctx, "|", 1);
    EVP_DigestUpdate(ctx, parts[i].data(), parts[i].size());
  }
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, out.data(), &n);
  EVP_MD_CTX_free(ctx);
  return out;
}

}  // namespace qv::codesigning::detail
