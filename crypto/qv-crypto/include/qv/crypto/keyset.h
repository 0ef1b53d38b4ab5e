// File: qv/crypto/keyset.h
//
// The records in which keysets arrive: one account keyset (Keyset), the
// account-keysets answer (KeysetsResponse), a group's recovery keyset
// (RecoveryKeyset) and the credential broker's keyset (EncryptedKeyset),
// plus the workload keyset entries of the identity directory.
//
//   QV_ASSIGN_OR_RETURN(KeysetsResponse r, KeysetsResponse::read_json(body));
//   std::vector<EncryptedKeyset> sets;
//   for (Keyset& k : r.keysets) sets.push_back(EncryptedKeyset::from_keyset(std::move(k)));
//
// Keyset and EncryptedKeyset carry the same values under partly different
// keys and in another array order; the keychain works on EncryptedKeyset.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qv/crypto/jweb.h"
#include "qv/crypto/key_records.h"
#include "qv/crypto/kid.h"
#include "qv/json/json.h"
#include "qv/shared_string.h"

namespace qv::crypto {

struct Keyset {
  SharedString uuid;
  Kid encrypted_by = Kid::from_str("");
  std::int64_t sn = 0;
  JweB enc_pri_key;
  JweB enc_sym_key;
  JwkRsaPublicKey pub_key;
  std::optional<JweB> enc_s_pri_key;
  std::optional<JwkEcPublicKey> spub_key;
  static const json::Record<Keyset>& json();
  // Keys are held in wiping buffers, so copies are explicit.
  Keyset clone() const {
    return {uuid,
            encrypted_by,
            sn,
            enc_pri_key,
            enc_sym_key,
            pub_key.clone(),
            enc_s_pri_key,
            spub_key ? std::optional<JwkEcPublicKey>(spub_key->clone()) : std::nullopt};
  }
};

struct KeysetsResponse {
  std::int64_t version = 0;
  std::vector<Keyset> keysets;
  static const json::Record<KeysetsResponse>& json();
  // The whole answer body; whitespace only around it.
  static json::Result<KeysetsResponse> read_json(std::string_view body);
};

struct RecoveryKeyset {
  SharedString uuid;
  Kid encrypted_by = Kid::from_str("");
  std::uint64_t sn = 0;
  JweB enc_sym_key;
  JweB enc_pri_key;
  JwkRsaPublicKey pub_key;
  static const json::Record<RecoveryKeyset>& json();
};

struct EncryptedKeyset {
  SharedString uuid;
  JweB enc_pri_key;
  JweB enc_sym_key;
  std::optional<JweB> enc_sign_key;
  std::optional<JwkEcPublicKey> pub_sign_key;
  Kid encrypted_by = Kid::from_str("");
  JwkRsaPublicKey pub_key;
  std::int64_t sn = 0;
  static const json::Record<EncryptedKeyset>& json();
  // One whole JSON text; whitespace only around it.
  static json::Result<EncryptedKeyset> read_json(std::string_view text);
  // Member for member (encSPriKey into encSignKey, spubKey into pubSignKey).
  static EncryptedKeyset from_keyset(Keyset k);
};

// One entry of a workload keyset answer: the bytes of one keyset's JSON text.
struct WorkloadKeysetEntry {
  std::vector<std::uint8_t> data;
};

// The value of `keysets`: null or an array of entries, each an object with
// an optional `data` or an array of at most one element; `data` is null or
// base64 text (standard alphabet first, then URL-safe; padding optional).
json::Result<std::vector<WorkloadKeysetEntry>> read_workload_keyset_list(json::Reader& r);

}  // namespace qv::crypto
