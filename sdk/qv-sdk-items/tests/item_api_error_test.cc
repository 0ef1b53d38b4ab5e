/*
 * Pins the exact wording of item API errors and the choice of error made for a failed
 * account-server call. Errors built directly are put through to_text in one test; in the other,
 * K7ClientError values first go through item_api_error_of with an ErrorContext, and the text of
 * the result is compared. Both work from a table of rows and share no state, so a changed message
 * or mapping shows up as a failing row.
 */
#include "qv/item_api/item_api_error.h"

#include <gtest/gtest.h>

namespace qv::item_api {
namespace {

TEST(ItemApiError, Texts) {
  using K = ItemApiErrorKind;
  struct Case {
    ItemApiError e;
    const char* text;
  };
  // Where the detail lands depends on the kind: kRateLimited puts it in front ("items: rate limit
  // exceeded"), kItemUpdateFailed puts it after ("item update failed: too big"), and kMessage
  // prints the detail and nothing else. The kinds built here without a detail have fixed text.
  const Case kCases[] = {
      {ItemApiError::of(K::kRateLimited, "items"), "items: rate limit exceeded"},
      {ItemApiError::of(K::kItemUpdateFailed, "too big"), "item update failed: too big"},
      {ItemApiError::of(K::kItemNotActive), "item is not in an active state"},
      {ItemApiError::of(K::kItemNotFound), "item couldn't be found"},
      {ItemApiError::of(K::kEnvironmentNotFound), "environment couldn't be found"},
      {ItemApiError::of(K::kVaultNotFound), "vault couldn't be found"},
      {ItemApiError::of(K::kFileNotFound), "file couldn't be found"},
      {ItemApiError::of(K::kFileTooLarge), "cannot upload or download files larger than 50MB"},
      {ItemApiError::of(K::kFileWithoutName), "cannot upload files without a name"},
      {ItemApiError::of(K::kBadInput, "a"), "bad input passed by the user: a"},
      {ItemApiError::of(K::kConflict, "b"), "data conflict occurred on the server: b"},
      {ItemApiError::of(K::kForbidden, "c"),
       "you do not have the right permissions to perform this action: c"},
      {ItemApiError::of(K::kBadCredentials, "d"), "bad credentials, please retry: d"},
      {ItemApiError::of(K::kSessionExpired), "session expired"},
      {ItemApiError::of(K::kTimeout), "request timeout"},
      {ItemApiError::of(K::kDeviceSpecific, "e"),
       "the encountered problem is specific to your current device: e"},
      {ItemApiError::of(K::kMessage, "free"), "free"},
      {ItemApiError::getting_group(k7::K7ClientError::of(k7::HttpStatusKind::kNotFound)),
       "error getting group: resource not found"},
      {ItemApiError::of(K::kAccountNotFound), "account couldn't be found"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
  EXPECT_EQ(to_text(ShareFileReferenceError::kMissingSigningKey), "MissingSigningKey");
  // A present value passes through unchanged, 7 in and 7 out; an empty optional turns into an
  // error with fixed text, so absence isn't read as zero access.
  EXPECT_EQ(combined_access_or_error(std::optional<int>(7)).value(), 7);
  EXPECT_EQ(to_text(combined_access_or_error(std::optional<int>()).error()),
            "combined access field is missing");
}

}  // namespace
}  // namespace qv::item_api

namespace qv::item_api {
namespace {

TEST(ItemApiError, FromAccountServerErrors) {
  using K = k7::K7ClientErrorKind;
  using S = k7::HttpStatusKind;
  using k7::K7ClientError;
  struct Case {
    K7ClientError e;
    ErrorContext context;
    const char* text;
  };
  // For kNotFound the context picks the noun, and kShare reads as an item just as kItem does. For
  // conflict, forbidden and rate limit the context becomes the detail, for example "performing a
  // vault operation". The timeout and expired-session rows take nothing from the context.
  const Case kCases[] = {
      {K7ClientError::of(S::kNotFound), ErrorContext::kItem, "item couldn't be found"},
      {K7ClientError::of(S::kNotFound), ErrorContext::kShare, "item couldn't be found"},
      {K7ClientError::of(S::kNotFound), ErrorContext::kEnvironment,
       "environment couldn't be found"},
      {K7ClientError::of(S::kNotFound), ErrorContext::kVault, "vault couldn't be found"},
      {K7ClientError::of(S::kNotFound), ErrorContext::kFile, "file couldn't be found"},
      {K7ClientError::of(S::kNotFound), ErrorContext::kAccount, "account couldn't be found"},
      {K7ClientError::of(S::kConflict), ErrorContext::kVault,
       "data conflict occurred on the server: performing a vault operation"},
      {K7ClientError::of(S::kForbidden), ErrorContext::kVault,
       "you do not have the right permissions to perform this action: performing a vault "
       "operation"},
      {K7ClientError::of(S::kUnauthenticated), ErrorContext::kItem,
       "bad credentials, please retry: failed to authenticate"},
      {K7ClientError::of(S::kRateLimited), ErrorContext::kFile,
       "performing a file operation: rate limit exceeded"},
      {K7ClientError::of(S::kTimeout), ErrorContext::kShare, "request timeout"},
      {K7ClientError::of(K::kDesktopSessionExpired), ErrorContext::kShare, "session expired"},
      {K7ClientError::message("bad request"), ErrorContext::kShare, "bad request"},
      {K7ClientError::with_detail(K::kBadServiceAccountToken, "x"), ErrorContext::kItem,
       "bad credentials, please retry: bad service account token, please rotate it: x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_text(item_api_error_of(c.e, c.context)), c.text);
  }
  // Text alone can't prove the kind, because a kMessage error may carry the same words; a caller
  // that branches on the kind needs this.
  EXPECT_EQ(item_api_error_of(K7ClientError::of(S::kRateLimited), ErrorContext::kShare).kind,
            ItemApiErrorKind::kRateLimited);
}

}  // namespace
}  // namespace qv::item_api
