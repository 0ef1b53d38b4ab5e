#include "qv/secret_reference/resolve_error.h"

namespace qv::secret_reference {

std::string to_text(const SecretReferenceResolveError& e) {
  switch (e.kind) {
    case ResolveErrorKind::kParse:
      return "the secret reference could not be parsed: " + std::string(to_text(e.syntax));
    case ResolveErrorKind::kRateLimited:
      return e.detail + ": rate limit exceeded";
    case ResolveErrorKind::kNoVault:
      return "no vault matched the secret reference query";
    case ResolveErrorKind::kManyVaults:
      return "more than one vault matched the secret reference query";
    case ResolveErrorKind::kItemNotActive:
      return "item is not in an active state";
    case ResolveErrorKind::kNoItem:
      return "no item matched the secret reference query";
    case ResolveErrorKind::kManyItems:
      return "more than one item matched the secret reference query";
    case ResolveErrorKind::kNoSection:
      return "no section matched the secret reference";
    case ResolveErrorKind::kNoField:
      return "the specified field cannot be found within the item";
    case ResolveErrorKind::kManyFields:
      return "more than one field matched the secret reference";
    case ResolveErrorKind::kTotpOnNonTotpField:
      return "TOTP attribute can only be applied to TOTP-type fields";
    case ResolveErrorKind::kTotpCode:
      return "TOTP code could not be generated: " + std::string(totp::to_text(e.totp_error));
    case ResolveErrorKind::kSshKeyField:
      return "unable to retrieve SSH Key field, verify that private key isn't malformed";
    case ResolveErrorKind::kSshFormatOnNonKeyField:
      return "SSH key formatting can only be applied to a private key field";
    case ResolveErrorKind::kPrivateKeyParse:
      return "unable to properly parse private key, verify that private key isn't malformed";
    case ResolveErrorKind::kOpenSshFormat:
      return "unable to format private key to OpenSSH format";
    case ResolveErrorKind::kFileNotFound:
      return "file couldn't be found";
    case ResolveErrorKind::kFileNotText:
      return "unable to retrieve file content, currently only text files are supported";
    case ResolveErrorKind::kTimeout:
      return e.detail + ": request timeout";
    case ResolveErrorKind::kItemApi:
    case ResolveErrorKind::kAccountServer:
    case ResolveErrorKind::kCrypto:
    case ResolveErrorKind::kJson:
    case ResolveErrorKind::kFile:
    case ResolveErrorKind::kSshKey:
    case ResolveErrorKind::kOther:
      return e.detail;
  }
  return e.detail;
}

}  // namespace qv::secret_reference
