// File: qv/crypto/vault_key_material.h
//
// The key material of a vault as a record carries it: an optional key, and an
// optional part made of a text, bytes and a number.
//
//   VaultKeyMaterial copy = clone_optional_key_and_text_record(material);
//
// The copy is independent: the part is copied by value, the key through its
// own copy (the key id shared, the immutable cipher key shared).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qv/crypto/symmetric_key.h"

namespace qv::crypto {

struct VaultKeyPart {
  std::string text;
  Bytes bytes;
  std::uint32_t number = 0;
  friend bool operator==(const VaultKeyPart&, const VaultKeyPart&) = default;
};

struct VaultKeyMaterial {
  std::optional<SymmetricKey> key;
  std::optional<VaultKeyPart> part;
};

inline VaultKeyMaterial clone_optional_key_and_text_record(const VaultKeyMaterial& material) {
  return VaultKeyMaterial{material.key, material.part};
}

}  // namespace qv::crypto
