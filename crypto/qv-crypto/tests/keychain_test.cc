// Keyset records and the keychain, on hierarchies of real keys.
#include "qv/crypto/keychain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/log/crash_report.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto;
using qv::crypto_fixtures::KeyHierarchy;
using qv::testing::IsOk;

// Returns an owned copy, so the text outlives the temporary result that the error came from.
std::string msg(const qv::json::Error& e) { return std::string(e.message()); }
// Copies the decrypted bytes into a plain string, so they can be compared with a literal.
std::string text(const qv::SecretBuffer& b) { return std::string(b.view()); }

// Pins how the keyset records read and the exact error texts. Most cases hold more than one
// possible error, so they also fix which one is reported first.
TEST(KeysetRecords, ShapesAndMessages) {
  struct Case {
    const char* json;
    const char* error;  // "" when it reads
  };
  // The record has neither IV nor data. It still reads, which is enough here because nothing in
  // this test is decrypted.
  const std::string jweb = R"({"cty":"c","kid":"k","enc":"A256GCM"})";
  const std::string pub = R"({"kty":"RSA","kid":"k","alg":"RSA-OAEP","e":"AQAB","n":"AQ"})";
  // `extra` goes in just before the closing brace and must begin with a comma. As the required
  // members come first, it can add optional members or repeat one that is already there.
  auto keyset = [&](std::string extra) {
    return R"({"uuid":"u","encryptedBy":"mp","sn":1,"encPriKey":)" + jweb + R"(,"encSymKey":)" +
           jweb + R"(,"pubKey":)" + pub + extra + "}";
  };
  EXPECT_THAT(qv::json::from_json<Keyset>(keyset("")), IsOk());
  // The optional signing members may be null, and a member that Keyset does not have is skipped,
  // even with a nested value.
  EXPECT_THAT(qv::json::from_json<Keyset>(
                  keyset(R"(,"encSPriKey":null,"spubKey":null,"groupUuid":{"a":[1]})")),
              IsOk());
  // A repeated member is refused even when both values are null, so the reader tracks whether the
  // name was seen, not whether a value was set.
  EXPECT_EQ(
      msg(qv::json::from_json<Keyset>(keyset(R"(,"encSPriKey":null,"encSPriKey":null)")).error()),
      "duplicate field `encSPriKey`");
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(keyset(R"(,"sn":2)")).error()), "duplicate field `sn`");
  // The signing members are last in the array form and may be left off, so six of eight elements
  // suffice. The sequence number is signed and may be negative.
  const std::string arr6 = R"(["u","mp",-1,)" + jweb + "," + jweb + "," + pub + "]";
  EXPECT_EQ(qv::json::from_json<Keyset>(arr6).value().sn, -1);
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"(["u","mp",1,)" + jweb + "," + jweb + "]").error()),
            "invalid length 5, expected struct Keyset with 8 elements");
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"(["u","mp",1,)" + jweb + "," + jweb + "," + pub +
                                            ",null,null,1]")
                    .error()),
            "trailing characters");
  // Member names are case-sensitive: `UUID` counts as an unknown member and is skipped, which
  // leaves `uuid` missing.
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"({"UUID":"u"})").error()), "missing field `uuid`");
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"({"uuid":"u","encryptedBy":"mp","sn":1,"pubKey":)" +
                                            pub + "}")
                    .error()),
            "missing field `encPriKey`");
  // The same text fails on `encPriKey` when read as a Keyset and on `encSymKey` here, so the two
  // records do not look for their fields alike.
  EXPECT_EQ(msg(qv::json::from_json<RecoveryKeyset>(
                    R"({"uuid":"u","encryptedBy":"mp","sn":1,"pubKey":)" + pub + "}")
                    .error()),
            "missing field `encSymKey`");
  // In this record the sequence number is unsigned, so the -1 that a Keyset accepts is out of
  // range.
  EXPECT_EQ(msg(qv::json::from_json<RecoveryKeyset>(R"({"uuid":"u","sn":-1})").error()),
            "invalid value: integer `-1`, expected u64");
  // A floating-point number is refused even when it is whole. `uuid` is missing as well, but a bad
  // value is reported when it is met, before missing members are looked for.
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"({"sn":1.0})").error()),
            "invalid type: floating point `1.0`, expected i64");
  // This is 2 to the power 63, one more than the largest i64. It must fail instead of wrapping to
  // a negative number.
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"({"sn":9223372036854775808})").error()),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(R"({"encryptedBy":5})").error()),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(msg(qv::json::from_json<Keyset>("null").error()),
            "invalid type: null, expected struct Keyset");
  // Null would not do for `pubKey` either, but the repeated name is noticed before its value is
  // read.
  EXPECT_EQ(msg(qv::json::from_json<Keyset>(keyset(R"(,"pubKey":null)")).error()),
            "duplicate field `pubKey`");
  // Encrypted keysets keep their optional members between required ones.
  const std::string enc_arr = R"(["u",)" + jweb + "," + jweb + R"(,null,null,"mp",)" + pub + ",1]";
  EXPECT_THAT(EncryptedKeyset::read_json(enc_arr), IsOk());
  // Three elements are given but the error says 5: the fourth and fifth are optional, so the first
  // one really missed is the sixth, at index 5.
  EXPECT_EQ(msg(EncryptedKeyset::read_json(R"(["u",)" + jweb + "," + jweb + "]").error()),
            "invalid length 5, expected struct EncryptedKeyset with 8 elements");
  // The input must hold one document; a second one right behind it is refused, while white space,
  // as in the next case, is not.
  EXPECT_EQ(msg(EncryptedKeyset::read_json(enc_arr + enc_arr).error()), "trailing characters");
  EXPECT_THAT(EncryptedKeyset::read_json(enc_arr + " \n"), IsOk());
  // The answer.
  EXPECT_TRUE(KeysetsResponse::read_json(R"({"version":1,"keysets":[]})").value().keysets.empty());
  EXPECT_THAT(KeysetsResponse::read_json("[1,[]]"), IsOk());
  // Places in the array form are fixed, with the version first, so the swapped elements fail on
  // the type of the first one.
  EXPECT_EQ(msg(KeysetsResponse::read_json("[[],1]").error()),
            "invalid type: sequence, expected i64");
  EXPECT_EQ(msg(KeysetsResponse::read_json("[1]").error()),
            "invalid length 1, expected struct KeysetsResponse with 2 elements");
  EXPECT_EQ(Kid::from_str(""),
            qv::json::from_json<Keyset>(R"(["u","",1,)" + jweb + "," + jweb + "," + pub + "]")
                .value()
                .encrypted_by);
}

TEST(WorkloadKeysetEntries, ReadsTheListValue) {
  // Parses one JSON value as the list. The entries come back by value, so a test can keep them
  // after the reader is gone.
  auto read = [](std::string_view json) {
    qv::json::Reader r(json);
    return read_workload_keyset_list(r);
  };
  // A null list reads the same as an empty one.
  EXPECT_TRUE(read("null").value().empty());
  EXPECT_TRUE(read("[]").value().empty());
  auto entries =
      read(R"([{}, {"x":{"y":1}}, [], {"data":null}, {"data":"+/8="}, {"data":"-_8"}, ["AQ"]])")
          .value();
  // Entries without data are kept, not dropped. The first four, an empty object, an unknown
  // member, an empty array and a null, give empty bytes, and the later ones keep their index.
  ASSERT_EQ(entries.size(), 7u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(entries[i].data.empty());
  // The same two bytes in the standard alphabet with padding and, in the next entry, in the URL
  // alphabet without it. Key records are stricter and take the URL form alone.
  EXPECT_EQ(entries[4].data, (std::vector<std::uint8_t>{0xfb, 0xff}));
  EXPECT_EQ(entries[5].data, (std::vector<std::uint8_t>{0xfb, 0xff}));
  EXPECT_EQ(entries[6].data, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(msg(read("{}").error()), "invalid type: map, expected a sequence");
  EXPECT_EQ(msg(read("[5]").error()), "invalid type: integer `5`, expected struct Keyset");
  EXPECT_EQ(msg(read(R"([{"data":"AQ","data":"AQ"}])").error()), "duplicate field `data`");
  // The array form of an entry has one place, so a second element is surplus.
  EXPECT_EQ(msg(read(R"([["AQ","AQ"]])").error()), "trailing characters");
  EXPECT_EQ(msg(read(R"([{"data":5}])").error()),
            "invalid type: integer `5`, expected a base64-encoded string, or null");
  // One alphabet has to fit the whole text. `+` followed by `-` mixes the two, and the error names
  // `-`, character code 45, at offset 1.
  EXPECT_EQ(msg(read(R"([{"data":"+-"}])").error()), "Invalid symbol 45, offset 1.");
}

// GoogleTest builds a new fixture for each test, so a test may rewrap keysets or add vault keys
// without touching the others.
class KeychainTest : public ::testing::Test {
 protected:
  // primary <- a <- b, vault keys wrapped to primary and b.
  KeychainTest() {
    // Each call returns the uuid that the next one is wrapped to, so the order of these lines is
    // the chain itself.
    primary = h.add_keyset("mp");
    // This keyset differs from the others on purpose of the checks: it has no signing key and uses
    // OAEP with SHA-1, which the tests look for later.
    a = h.add_keyset(primary, {.signing_key = false, .rsa_alg = JwkAlg::kRsaOaep});
    b = h.add_keyset(a);
  }
  KeyHierarchy h;
  std::string primary, a, b;
};

// Reversed, b comes before a and a before the primary, so the key that opens b is not there yet
// when b is first met. The result must be the same in both orders.
TEST_F(KeychainTest, OpensInAnyOrder) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    auto chain =
        Keychain::from_keysets(h.unlock_key(), reversed ? h.records_reversed() : h.records());
    ASSERT_THAT(chain, IsOk()) << chain.error();
    EXPECT_EQ(chain->keysets().size(), 3u);
    EXPECT_EQ(chain->primary_keyset_uuid(), primary);
    EXPECT_EQ(chain->primary_keyset().value()->uuid, primary);
    // A keyset without a signing key is open all the same; its pointer is just null.
    EXPECT_TRUE(chain->keysets().at(qv::shared_str_from_str(primary)).signing_key != nullptr);
    EXPECT_TRUE(chain->keysets().at(qv::shared_str_from_str(a)).signing_key == nullptr);
    const auto& opened_b = chain->keysets().at(qv::shared_str_from_str(b));
    // Comparing the raw key bytes with those the hierarchy made shows that b was opened with the
    // right key through a, not merely listed.
    EXPECT_TRUE(std::equal(opened_b.symmetric_key.raw().begin(), opened_b.symmetric_key.raw().end(),
                           h.symmetric_key(b).raw().begin()));
  }
  // Only the primary keyset: no pass.
  KeyHierarchy single;
  single.add_keyset("mp");
  EXPECT_EQ(Keychain::from_keysets(single.unlock_key(), single.records()).value().keysets().size(),
            1u);
}

TEST_F(KeychainTest, RefusesWhatCannotBeOpened) {
  // A cycle: a and b wrapped to each other.
  h.rewrap(a, b);
  // b was already wrapped to a, so now each of the two waits for the other. The primary keyset
  // opens, nothing else can follow, and the call fails as a whole instead of returning a partial
  // chain.
  EXPECT_EQ(Keychain::from_keysets(h.unlock_key(), h.records()).error().to_string(),
            "DecryptingAllKeysets");
  // No primary keyset, or two.
  auto records = h.records();
  // Removes the primary keyset, which was added first. The cycle is still there, but the error is
  // the count, so primary keysets are counted before dependents are opened.
  records.erase(records.begin());
  EXPECT_EQ(Keychain::from_keysets(h.unlock_key(), std::move(records)).error().to_string(),
            "There should only ever be 1 keyset encrypted by the account's unlock credentials, but "
            "0 were found!");
  KeyHierarchy two;
  two.add_keyset("mp");
  two.add_keyset("mp");
  EXPECT_EQ(Keychain::from_keysets(two.unlock_key(), two.records()).error().kind(),
            KeychainError::Kind::kPrimaryKeysetCount);
  // Another unlock key with the same kid.
  KeyHierarchy other;
  // The kid matches, so the key is tried, and the failure comes from GCM authentication.
  EXPECT_EQ(Keychain::from_keysets(other.unlock_key(), h.records()).error().to_string(),
            "DecryptingSymmetricKey(GcmFailedToDecrypt)");
  // A signing key record of another type.
  KeyHierarchy rsa_sign;
  const std::string p = rsa_sign.add_keyset("mp", {.signing_key = false});
  // Seals the given plaintext under the keyset's real symmetric key, so decryption succeeds and
  // the error comes from forming a key out of it. An empty `pri_plain` leaves the genuine private
  // key in place.
  auto open_with = [&](std::string_view sign_plain, std::string_view pri_plain) {
    auto recs = rsa_sign.records();
    const SymmetricKey& sym = rsa_sign.symmetric_key(p);
    recs[0].enc_sign_key = sym.encrypt_to_jweb(as_bytes(sign_plain)).value();
    if (!pri_plain.empty()) recs[0].enc_pri_key = sym.encrypt_to_jweb(as_bytes(pri_plain)).value();
    return Keychain::from_keysets(rsa_sign.unlock_key(), std::move(recs)).error().to_string();
  };
  // A record with `kty` RSA is reported as an unknown curve, even though `crv` names P-256.
  EXPECT_EQ(open_with(R"({"kty":"RSA","kid":"x","crv":"P-256","x":"AQ","y":"AQ","d":"AQ"})", ""),
            "FormingSigningKey(UnknownCurve)");
  EXPECT_EQ(open_with("{}", ""), "FormingSigningKey(JwkBadEncoding)");
  // Both plaintexts are unusable here and the RSA error wins, so that key is formed first. The
  // JSON detail is replaced by a fixed text, which keeps decrypted key material out of the
  // message.
  EXPECT_EQ(open_with("{}", "[]"), "FormingRsaKey(JsonError(<redacted json data error>))");
}

TEST_F(KeychainTest, DependentNamingAMissingKeysetEndsThePasses) {
  KeyHierarchy orphan;
  const std::string p = orphan.add_keyset("mp");
  const std::string lost = orphan.add_keyset(p);
  auto records = orphan.records();
  // The second record is the dependent one. Its primary keyset still opens, but one keyset that
  // cannot be opened fails the whole call.
  records[1].encrypted_by = Kid::from_str("nobody");
  EXPECT_EQ(Keychain::from_keysets(orphan.unlock_key(), std::move(records)).error().kind(),
            KeychainError::Kind::kDecryptingAllKeysets);
  // The vector was moved into the call above, so it has to be filled again before it is edited.
  records = orphan.records();
  // A marker kid instead of a uuid does not make this a second primary keyset; it is a dependent
  // that nothing opens, and it ends with the same error.
  records[1].encrypted_by = Kid::ap();
  EXPECT_EQ(Keychain::from_keysets(orphan.unlock_key(), std::move(records)).error().kind(),
            KeychainError::Kind::kDecryptingAllKeysets);
}

// Follows a vault key from its wrapped record through unwrapping and registration to use on items.
// Each step depends on the one before.
TEST_F(KeychainTest, VaultKeysAndRecords) {
  Keychain chain = Keychain::from_keysets(h.unlock_key(), h.records()).value();
  const SymmetricKey v1 = h.add_vault_key("vault-1", b);
  auto unwrapped = chain.decrypt_vault_key(h.wrapped_vault_key("vault-1"));
  ASSERT_THAT(unwrapped, IsOk());
  EXPECT_EQ(unwrapped->kid(), v1.kid());
  // Unwrapping does not register the key: the vault stays unknown to the chain until
  // register_vault_key is called.
  EXPECT_EQ(
      chain.decrypt_jweb(v1.encrypt_to_jweb(as_bytes("x")).value(), "vault-1").error().to_string(),
      "UnknownVault(vault-1)");
  chain.register_vault_key("vault-1", *unwrapped);
  const JweB item = chain.encrypt_with_key(as_bytes("overview"), "vault-1").value();
  EXPECT_EQ(text(chain.decrypt_jweb(item, "vault-1").value()), "overview");
  // Opening the item with the hierarchy's own key shows that the chain sealed it with the
  // registered vault key and not with one of its keysets' keys.
  EXPECT_EQ(text(v1.decrypt_jweb(item).value()), "overview");
  // A record sealed under another vault's key.
  const SymmetricKey v2 = h.add_vault_key("vault-2", primary);
  chain.register_vault_key("vault-2",
                           chain.decrypt_vault_key(h.wrapped_vault_key("vault-2")).value());
  // The kid in the error is that of v2, the key that was tried. The kind is about the record's
  // fields, not a GCM failure, so the mismatch shows before decryption.
  EXPECT_EQ(chain.decrypt_jweb(item, "vault-2").error().to_string(),
            "DecryptingWithVaultKey(SymmetricKeyBadFields(" + v2.kid().debug_string() + "))");
  EXPECT_EQ(chain.encrypt_with_key(as_bytes("x"), "nope").error().to_string(),
            "UnknownVault(nope)");
  // Wrapped to nobody, to a marker, or with the other hash.
  JweB lost = h.wrapped_vault_key("vault-1");
  lost.kid = Kid::from_str("nobody");
  EXPECT_EQ(chain.decrypt_vault_key(lost).error().to_string(), "FindingVaultKey");
  // The primary keyset is encrypted by this marker, but vault keys are looked up by keyset uuid,
  // so the marker finds nothing.
  lost.kid = Kid::mp();
  EXPECT_EQ(chain.decrypt_vault_key(lost).error().to_string(), "FindingVaultKey");
  JweB other_hash = h.wrapped_vault_key("vault-1");
  // The record was wrapped to b with SHA-256. Under this kid keyset a is found, and its key then
  // refuses the algorithm, so the error is a decryption failure and not FindingVaultKey.
  other_hash.kid = Kid::from_str(a);  // a uses RSA-OAEP (SHA-1)
  EXPECT_EQ(chain.decrypt_vault_key(other_hash).error().to_string(),
            "DecryptingSymmetricKey(RsaDecryptFailed { decryption_kid: Uuid(" + a +
                "), specified_kid: Uuid(" + a + "), alg: RSAOAEP256 })");
  // The keyset's own helper gives the crypto error unchanged.
  const auto& opened_b = chain.keysets().at(qv::shared_str_from_str(b));
  EXPECT_EQ(opened_b.decrypt_symmetric_key(h.wrapped_vault_key("vault-1")).value().kid(), v1.kid());
}

// Two keysets form a short chain: the customer-managed key opens the provider keyset, and that
// opens the workload keyset.
TEST(WorkloadKeysets, OpensProviderThenWorkload) {
  // The provider keyset is sealed under the customer-managed key.
  std::vector<std::uint8_t> raw(32, 9);
  // AES-256-GCM needs a key of 32 bytes, which is why `raw` has that length.
  const SymmetricKey cmk =
      SymmetricKey::from_raw(JwkAlg::kA256Gcm, Kid::from_str("cmk-1"), raw).value();
  KeyHierarchy h(cmk);
  // The hierarchy writes "mp" for keysets under its unlock key; the broker
  // names the key itself.
  const std::string provider = h.add_keyset("mp", {.signing_key = false});
  const std::string workload = h.add_keyset(provider, {.signing_key = false});
  auto entry = [&](std::string_view uuid) {
    std::string json = h.encrypted_keyset_json(uuid);
    // `"encryptedBy":"mp"` is 18 characters long, which is the count replaced. Were the text not
    // found, `replace` would throw, so a change of format cannot go unnoticed.
    if (uuid == provider)
      json.replace(json.find("\"encryptedBy\":\"mp\""), 18, "\"encryptedBy\":\"cmk-1\"");
    return WorkloadKeysetEntry{std::vector<std::uint8_t>(json.begin(), json.end())};
  };
  // The entries go in with the workload first, yet the result has the provider at index 0 and the
  // workload at 1. Roles follow from what each keyset is encrypted by, not from its position.
  auto opened = decrypt_workload_keyset({entry(workload), entry(provider)}, cmk);
  ASSERT_THAT(opened, IsOk()) << opened.error().to_string();
  EXPECT_EQ((*opened)[0].uuid, provider);
  EXPECT_EQ((*opened)[1].uuid, workload);
  EXPECT_EQ(decrypt_workload_keyset({entry(provider)}, cmk).error().to_string(),
            "UnexpectedKeysetCount(1)");
  // The third entry is empty and could not be read, but the count is what gets reported, so it is
  // checked before any entry is parsed.
  EXPECT_EQ(decrypt_workload_keyset({entry(provider), entry(provider), WorkloadKeysetEntry{}}, cmk)
                .error()
                .to_string(),
            "UnexpectedKeysetCount(3)");
  // With the right count, one unreadable entry fails the call although the other is good. Empty
  // bytes give the JSON reader's end-of-input error at column 0.
  const auto unreadable = decrypt_workload_keyset({WorkloadKeysetEntry{}, entry(provider)}, cmk);
  EXPECT_EQ(unreadable.error().kind(), WorkloadKeysetError::Kind::kDeserializeKeyset);
  EXPECT_EQ(unreadable.error().to_string(),
            "DeserializeKeyset(EOF while parsing a value at line 1 column 0)");
  const KeychainError inner(KeychainError::Kind::kDecryptingAllKeysets);
  EXPECT_EQ(WorkloadKeysetError::crypto(inner).to_string(), "Crypto(" + inner.to_string() + ")");
  // Two workload keysets are both encrypted by the provider, so none matches the customer-managed
  // key.
  EXPECT_EQ(decrypt_workload_keyset({entry(workload), entry(workload)}, cmk).error().to_string(),
            "NoKeysetMatchesCmk");
  // Here one provider keyset matches the key, but the other is not encrypted by it, so the second
  // step finds nothing.
  EXPECT_EQ(decrypt_workload_keyset({entry(provider), entry(provider)}, cmk).error().to_string(),
            "NoKeysetEncryptedByProvider");
}

TEST(Keychain, LogsAVaultKeyFailureUnderItsFixedTarget) {
  // Stands in for the crash-report client and keeps target and message as owned strings, so they
  // can be checked after the log call has returned. Breadcrumbs are ignored.
  struct Capture : qv::log::CrashReportClient {
    std::vector<std::pair<std::string, std::string>> events;
    void add_breadcrumb(const qv::log::Record&) override {}
    void capture_event(const qv::log::Record& r, std::span<const qv::log::CrashTag>) override {
      events.emplace_back(std::string(r.target), std::string(r.message));
    }
  } capture;
  // The client is set by pointer to a local object, so it must be cleared before the test returns.
  qv::log::set_crash_report_client(&capture);
  qv::log::set_crash_reports_enabled(true);
  keychain_log_key_for_vault(
      KeychainError::crypto(KeychainError::Kind::kDecryptingWithVaultKey,
                            CryptoError(CryptoError::Kind::kGcmFailedToDecrypt)),
      qv::shared_str_from_str("vault-1"));
  // Reporting is switched off and the client cleared before the first ASSERT, which would leave
  // the function at once on failure and otherwise keep a pointer to a dead object registered.
  qv::log::set_crash_reports_enabled(false);
  qv::log::set_crash_report_client(nullptr);
  ASSERT_EQ(capture.events.size(), 1u);
  // The target is a fixed text, with single backslashes once the escapes are resolved. It does not
  // follow the place of the call, so moving code must not change it.
  EXPECT_EQ(capture.events[0].first, "QV:qv-crypto\\src\\keychain:456");
  EXPECT_EQ(capture.events[0].second,
            "DecryptingWithVaultKey(GcmFailedToDecrypt) for vault vault-1");
}

}  // namespace
