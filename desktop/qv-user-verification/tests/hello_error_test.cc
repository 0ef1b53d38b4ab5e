#include "qv/user_verification/hello_error.h"

#include <gtest/gtest.h>

#include "qv/user_verification/enclave_error.h"

namespace qv::user_verification {
namespace {

using platform::WindowsError;

TEST(HelloErrorTest, DisplayAndDebugTexts) {
  struct Case {
    HelloError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {HelloError::error(WindowsError::from_win32(5)), "Error Win32(0x00000005)",
       "Error(Error Win32(0x00000005))"},
      {HelloError::error(WindowsError::from_hresult(0x80004005).with_description("Unspecified")),
       "Error HRESULT(0x80004005): Unspecified", "Error(Error HRESULT(0x80004005): Unspecified)"},
      {HelloError::tpm(TpmError{}), "NotSupported", "TpmError(NotSupported)"},
      {HelloError::unavailable(), "Unavailable", "Unavailable"},
      {HelloError::unsupported("no TPM here"), "no TPM here",
       "Unsupported { reason: \"no TPM here\" }"},
      {HelloError::canceled(), "Operation canceled by user", "Canceled"},
      {HelloError::operation_failed(1), "An unknown Windows Hello error occured",
       "OperationFailed(KeyCredentialStatus(1))"},
      {HelloError::operation_failed(2), "A required key was not found",
       "OperationFailed(KeyCredentialStatus(2))"},
      {HelloError::operation_failed(7), "Windows Hello operation failed with code 7",
       "OperationFailed(KeyCredentialStatus(7))"},
      {HelloError::operation_failed(0), "Windows Hello operation failed with code 0",
       "OperationFailed(KeyCredentialStatus(0))"},
      {HelloError::in_memory(IoError::from_kind(IoErrorKind::kNotFound)), "Kind(NotFound)",
       "InMemoryError(Kind(NotFound))"},
      {HelloError::already_prompted(), "Windows Hello prompt already active on screen",
       "WindowsHelloAlreadyPrompted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(display_text(c.error), c.display);
    EXPECT_EQ(debug_text(c.error), c.debug);
  }
}

TEST(TpmErrorTest, TheDisplayHidesOneByteFieldsAndTheDebugFormShowsThem) {
  using K = TpmError::Kind;
  struct Case {
    TpmError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {{K::kNotSupported}, "NotSupported", "NotSupported"},
      {{K::kFailedToOpen, IoError::from_kind(IoErrorKind::kPermissionDenied)},
       "FailedToOpen(Kind(PermissionDenied))",
       "FailedToOpen(Kind(PermissionDenied))"},
      {{K::kFailedToRun, IoError::from_kind(IoErrorKind::kNotFound)},
       "FailedToRun(Kind(NotFound))",
       "FailedToRun(Kind(NotFound))"},
      {{K::kMismatchedReturnCount, std::nullopt, 2, 3},
       "MismatchedReturnCount { expected: 2, found: 3 }",
       "MismatchedReturnCount { expected: 2, found: 3 }"},
      {{K::kVendorError, std::nullopt, 0, 0, 4294967295u},
       "VendorError { code: 4294967295 }",
       "VendorError { code: 4294967295 }"},
      {{K::kWarning, std::nullopt, 0, 0, 0, 7}, "Warning { code: <u8> }", "Warning { code: 7 }"},
      {{K::kError, std::nullopt, 0, 0, 0, 255}, "Error { code: <u8> }", "Error { code: 255 }"},
      {{K::kParameterError, std::nullopt, 0, 0, 0, 1, 2},
       "ParameterError { code: <u8>, parameter: <u8> }",
       "ParameterError { code: 1, parameter: 2 }"},
      {{K::kHandleError, std::nullopt, 0, 0, 0, 3, 4},
       "HandleError { code: <u8>, handle: <u8> }",
       "HandleError { code: 3, handle: 4 }"},
      {{K::kSessionError, std::nullopt, 0, 0, 0, 5, 6},
       "SessionError { code: <u8>, session: <u8> }",
       "SessionError { code: 5, session: 6 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(display_text(c.error), c.display);
    EXPECT_EQ(debug_text(c.error), c.debug);
  }
  EXPECT_EQ(display_text(HelloError::tpm({K::kWarning, std::nullopt, 0, 0, 0, 7})),
            "Warning { code: <u8> }");
  EXPECT_EQ(debug_text(HelloError::tpm({K::kWarning, std::nullopt, 0, 0, 0, 7})),
            "TpmError(Warning { code: 7 })");
}

TEST(EnclaveErrorTest, DebugForms) {
  using K = EnclaveError::Kind;
  const AppError app{"Custom { kind: Other, error: \"x\" }", "src/a.rs", 12, 5};
  struct Case {
    EnclaveError error;
    const char* debug;
  };
  const Case cases[] = {
      {EnclaveError::initialization(HelloError::unavailable()),
       "EnclaveInitalization(Unavailable)"},
      {EnclaveError::protecting_secret(app),
       "ProtectingSecret(AppError { error: Custom { kind: Other, error: \"x\" }, location: "
       "Location { file: "
       "\"src/a.rs\", line: 12, col: 5 } })"},
      {EnclaveError::unprotecting_secret(app),
       "UnprotectingSecret(AppError { error: Custom { kind: Other, error: \"x\" }, location: "
       "Location { file: "
       "\"src/a.rs\", line: 12, col: 5 } })"},
      {EnclaveError::of(K::kInvalidated), "Invalidated"},
      {EnclaveError::secret_inaccessible(Inaccessibility::kTemporarily),
       "SecretInaccessible(Temporarily)"},
      {EnclaveError::secret_inaccessible(Inaccessibility::kPermanently),
       "SecretInaccessible(Permanently)"},
      {EnclaveError::of(K::kNotImplemented), "NotImplemented"},
      {EnclaveError::of(K::kInvalidTtl), "InvalidTTL"},
      {EnclaveError::of(K::kCanceled), "Canceled"},
      {EnclaveError::crypto({"GcmBadNonceLen(7)"}), "CryptoError(GcmBadNonceLen(7))"},
      {EnclaveError::of(K::kBiometryChanged), "BiometryChanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.error), c.debug);
}

}  // namespace
}  // namespace qv::user_verification
