/*
 * Ties keyset JSON members to struct fields, and reads the list of workload keyset entries by
 * hand. The tables serve json::from_json, while read_workload_keyset_list works on a Reader and
 * goes down through read_entry and read_entry_data to decode_entry_bytes, which turns base64 text
 * into bytes. decrypt_workload_keyset later parses those bytes as the JSON text of an
 * EncryptedKeyset.
 */
#include "qv/crypto/keyset.h"

#include <string>

#include "qv/encoding/encoding.h"

namespace qv::crypto {

namespace {
constexpr json::FieldOptions kOptional{.presence = json::Presence::kDefault};
}

// The signing pair encSPriKey and spubKey is optional; EncryptedKeyset names the same pair
// encSignKey and pubSignKey, so the two JSON forms are not interchangeable.
const json::Record<Keyset>& Keyset::json() {
  static const auto r = json::Record<Keyset>("Keyset")
                            .field("uuid", &Keyset::uuid)
                            .field("encryptedBy", &Keyset::encrypted_by)
                            .field("sn", &Keyset::sn)
                            .field("encPriKey", &Keyset::enc_pri_key)
                            .field("encSymKey", &Keyset::enc_sym_key)
                            .field("pubKey", &Keyset::pub_key)
                            .field("encSPriKey", &Keyset::enc_s_pri_key, kOptional)
                            .field("spubKey", &Keyset::spub_key, kOptional);
  return r;
}

const json::Record<KeysetsResponse>& KeysetsResponse::json() {
  static const auto r = json::Record<KeysetsResponse>("KeysetsResponse")
                            .field("version", &KeysetsResponse::version)
                            .field("keysets", &KeysetsResponse::keysets);
  return r;
}

json::Result<KeysetsResponse> KeysetsResponse::read_json(std::string_view body) {
  return json::from_json<KeysetsResponse>(body);
}

const json::Record<RecoveryKeyset>& RecoveryKeyset::json() {
  static const auto r = json::Record<RecoveryKeyset>("RecoveryKeyset")
                            .field("uuid", &RecoveryKeyset::uuid)
                            .field("encryptedBy", &RecoveryKeyset::encrypted_by)
                            .field("sn", &RecoveryKeyset::sn)
                            .field("encSymKey", &RecoveryKeyset::enc_sym_key)
                            .field("encPriKey", &RecoveryKeyset::enc_pri_key)
                            .field("pubKey", &RecoveryKeyset::pub_key);
  return r;
}

const json::Record<EncryptedKeyset>& EncryptedKeyset::json() {
  static const auto r = json::Record<EncryptedKeyset>("EncryptedKeyset")
                            .field("uuid", &EncryptedKeyset::uuid)
                            .field("encPriKey", &EncryptedKeyset::enc_pri_key)
                            .field("encSymKey", &EncryptedKeyset::enc_sym_key)
                            .field("encSignKey", &EncryptedKeyset::enc_sign_key, kOptional)
                            .field("pubSignKey", &EncryptedKeyset::pub_sign_key, kOptional)
                            .field("encryptedBy", &EncryptedKeyset::encrypted_by)
                            .field("pubKey", &EncryptedKeyset::pub_key)
                            .field("sn", &EncryptedKeyset::sn);
  return r;
}

json::Result<EncryptedKeyset> EncryptedKeyset::read_json(std::string_view text) {
  return json::from_json<EncryptedKeyset>(text);
}

// Takes k by value and moves its fields out, so a caller that passes an rvalue hands them over.
// The names change for one pair: enc_s_pri_key becomes enc_sign_key and spub_key becomes
// pub_sign_key.
EncryptedKeyset EncryptedKeyset::from_keyset(Keyset k) {
  EncryptedKeyset e;
  e.uuid = std::move(k.uuid);
  e.enc_pri_key = std::move(k.enc_pri_key);
  e.enc_sym_key = std::move(k.enc_sym_key);
  e.enc_sign_key = std::move(k.enc_s_pri_key);
  e.pub_sign_key = std::move(k.spub_key);
  e.encrypted_by = std::move(k.encrypted_by);
  e.pub_key = std::move(k.pub_key);
  e.sn = k.sn;
  return e;
}

// ---- workload keyset entries ----

namespace {

bool has_any(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// Standard alphabet first, then URL-safe; padding optional and the unused
// bits of the last symbol ignored in both (the protocol buffers JSON rule).
json::Status decode_entry_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
  // Text with neither - nor _ is treated as standard base64, and this branch returns whether or
  // not it decodes. It is rewritten to the URL-safe alphabet, as one decoder serves both.
  if (!has_any(text, "-_")) {
    std::string std_text(text);
    for (char& c : std_text) {
      if (c == '+') c = '-';
      else if (c == '/') c = '_';
    }
    auto b = encoding::base64url_decode(std_text);
    if (b) {
      out = std::move(*b);
      return {};
    }
    // The rewrite swaps one character for one, so the decoder's position also fits text, and the
    // message shows the symbol as it was sent.
    const encoding::DecodeError e = b.error();
    if (e.kind == encoding::DecodeErrorKind::kWrongLength) {
      return Err(json::Error::data("Invalid input length: " + std::to_string(text.size())));
    }
    // For non-empty text the clamp keeps the index inside it even if the position is past the end.
    const auto symbol = static_cast<unsigned char>(text[std::min(e.position, text.size() - 1)]);
    return Err(json::Error::data("Invalid symbol " + std::to_string(symbol) + ", offset " +
                                 std::to_string(e.position) + "."));
  }
  // Only text containing - or _ gets here; if it also has + or / it mixes alphabets and is not
  // decoded at all.
  if (!has_any(text, "+/")) {
    auto b = encoding::base64url_decode(text);
    if (b) {
      out = std::move(*b);
      return {};
    }
  }
  // Report the standard-alphabet attempt: the first URL-safe symbol.
  const std::size_t at = text.find_first_of("-_");
  // A position is certain to be found, since text without - or _ returned above. For a-b+ the
  // message is: Invalid symbol 45, offset 1.
  return Err(json::Error::data("Invalid symbol " +
                               std::to_string(static_cast<unsigned char>(text[at])) + ", offset " +
                               std::to_string(at) + "."));
}

json::Status read_entry_data(json::Reader& r, std::vector<std::uint8_t>& out) {
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == 'n') {
    QV_TRY(r.read_null());
    // null means no bytes, the same result as an absent data member.
    out.clear();
    return {};
  }
  if (c != '"') return Err(r.invalid_type_here("a base64-encoded string, or null"));
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
  auto s = decode_entry_bytes(text, out);
  if (!s) return Err(r.with_position(std::move(s).error()));
  return {};
}

// An entry is an object with a data member or an array with the data as its first element:
// {"data":"AQI="} and ["AQI"] both give the bytes 1 and 2. An empty object or array leaves
// out.data as it was, which is empty for the fresh entry the list reader passes.
json::Status read_entry(json::Reader& r, WorkloadKeysetEntry& out) {
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == '{') {
    QV_TRY(r.begin_object());
    // The lambda catches each early return, so that end_object_after gets the status whether the
    // body worked or failed.
    json::Status s = [&]() -> json::Status {
      bool seen = false;
      for (;;) {
        QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, r.next_key());
        if (!key) return {};
        if (*key != "data") {
          QV_TRY(r.skip_value());
          continue;
        }
        // A flag, not a test for empty data, so a repeat is caught even when the first value was
        // null.
        if (seen) return Err(json::duplicate_field("data"));
        seen = true;
        QV_TRY(read_entry_data(r, out.data));
      }
    }();
    return json::internal::end_object_after(r, std::move(s));
  }
  if (c == '[') {
    QV_TRY(r.begin_array());
    json::Status s = [&]() -> json::Status {
      QV_ASSIGN_OR_RETURN(bool more, r.next_element());
      if (more) QV_TRY(read_entry_data(r, out.data));
      return {};
    }();
    return json::internal::end_array_after(r, std::move(s));
  }
  return Err(r.invalid_type_here("struct Keyset"));
}

}  // namespace

// null reads as an empty list, which decrypt_workload_keyset would refuse with a count of 0. A
// null inside the list is an error, since read_entry takes only { or [.
json::Result<std::vector<WorkloadKeysetEntry>> read_workload_keyset_list(json::Reader& r) {
  std::vector<WorkloadKeysetEntry> out;
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == 'n') {
    QV_TRY(r.read_null());
    return out;
  }
  if (c != '[') return Err(r.invalid_type_here("a sequence"));
  QV_TRY(r.begin_array());
  json::Status s = [&]() -> json::Status {
    for (;;) {
      QV_ASSIGN_OR_RETURN(bool more, r.next_element());
      if (!more) return {};
      WorkloadKeysetEntry e;
      QV_TRY(read_entry(r, e));
      out.push_back(std::move(e));
    }
  }();
  QV_TRY(json::internal::end_array_after(r, std::move(s)));
  return out;
}

}  // namespace qv::crypto
