/*
 * Checks how outcomes of item deletion and secret reference resolving turn into SDK batch results.
 * Deletion is tested on how outcomes are matched to ids, with lists of unequal length. Resolving
 * is tested as a table from internal error to SDK type and message, where several internal kinds
 * share one SDK type.
 */
#include "qv/item_conversion/batch_results.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

using secret_reference::ResolveErrorKind;
using secret_reference::SecretReferenceResolveError;
using T = sdk::SecretReferenceBatchErrorType;

TEST(DeleteAllResults, PairsByPositionAndReportsTheUnanswered) {
  auto s = [](const char* t) { return SharedString::copy_of(t); };
  // Three ids are asked for, two are in the second list, and three outcomes come back. Outcomes
  // pair with the second list by index: a gets success, b gets too big. The third outcome has no
  // partner, so its success is not credited to c, which is reported as not found.
  auto r =
      delete_all_results_to_sdk({s("a"), s("b"), s("c")}, {s("a"), s("b")},
                                {{true, {}}, {false, ItemFailureKind::kItemTooBig}, {true, {}}});
  ASSERT_EQ(r.size(), 3u);
  // An empty entry stands for success; only a failed id carries an error.
  EXPECT_FALSE(r["a"]);
  ASSERT_TRUE(r["b"]);
  EXPECT_EQ(r["b"]->type, sdk::ItemBatchErrorType::kItemStatusTooBig);
  ASSERT_TRUE(r["c"]);
  EXPECT_EQ(r["c"]->type, sdk::ItemBatchErrorType::kItemNotFound);
  EXPECT_FALSE(r["c"]->message);

  // Here b is in both lists but has no outcome. It is reported as not found and must not pass as
  // deleted.
  auto short_outcomes = delete_all_results_to_sdk({s("a"), s("b")}, {s("a"), s("b")}, {{true, {}}});
  EXPECT_EQ(short_outcomes["b"]->type, sdk::ItemBatchErrorType::kItemNotFound);
}

TEST(ResolveAllResults, Table) {
  // Only the parse and TOTP rows expect a message. The parse text is taken from to_text, so
  // rewording it does not break the row, while the TOTP text is pinned literally. Rows built with
  // "x" show that this text is dropped: the result is kOther without a message. A new error kind
  // needs a row here, since nothing checks that the table is complete.
  const struct {
    SecretReferenceResolveError e;
    T type;
    std::optional<std::string> message;
  } cases[] = {
      {SecretReferenceResolveError::parse(
           secret_reference::SecretReferenceSyntaxError::kInvalidFormat),
       T::kParsing,
       std::string(secret_reference::to_text(
           secret_reference::SecretReferenceSyntaxError::kInvalidFormat))},
      {SecretReferenceResolveError::of(ResolveErrorKind::kNoVault), T::kVaultNotFound,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kManyVaults), T::kTooManyVaults,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kNoItem), T::kItemNotFound, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kManyItems), T::kTooManyItems,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kNoSection), T::kNoMatchingSections,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kNoField), T::kFieldNotFound,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kManyFields), T::kTooManyMatchingFields,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kTotpOnNonTotpField),
       T::kIncompatibleTotpQueryParameterField, std::nullopt},
      {SecretReferenceResolveError::totp(totp::TotpError::SecretNotBase32),
       T::kUnableToGenerateTotpCode, "SecretNotBase32"},
      {SecretReferenceResolveError::of(ResolveErrorKind::kSshKeyField), T::kSshKeyMetadataNotFound,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kSshFormatOnNonKeyField),
       T::kIncompatibleSshKeyQueryParameterField, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kPrivateKeyParse),
       T::kUnableToParsePrivateKey, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kOpenSshFormat),
       T::kUnableToFormatPrivateKeyToOpenSsh, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kFileNotText), T::kUnsupportedFileFormat,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kRateLimited, "x"), T::kOther,
       std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kItemNotActive), T::kOther, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kFileNotFound), T::kOther, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kTimeout, "x"), T::kOther, std::nullopt},
      {SecretReferenceResolveError::of(ResolveErrorKind::kOther, "x"), T::kOther, std::nullopt},
  };
  for (const auto& c : cases) {
    // The function takes its error by move and the table is const, so a copy is handed over. The
    // original stays intact for the failure output, where the number of its kind tells which row
    // failed.
    auto copy = c.e;
    auto e = resolve_all_results_to_sdk(std::move(copy));
    EXPECT_EQ(e.type, c.type) << static_cast<int>(c.e.kind);
    EXPECT_EQ(e.message, c.message) << static_cast<int>(c.e.kind);
  }
}

}  // namespace
}  // namespace qv::item_conversion
