#include "names.h"

#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"
#include "qv/nm/notification.h"
#include "qv/nm/page.h"
#include "qv/nm/response.h"

namespace qv::nm {

std::string_view name_of(LockState v) { return names::at(names::kLockState, v); }
std::string_view name_of(BrowserSupportResponse v) {
  return names::at(names::kBrowserSupportResponse, v);
}
std::string_view name_of(AutofilledBy v) { return names::at(names::kAutofilledBy, v); }
std::string_view name_of(FieldType v) { return names::at(names::kFieldType, v); }
std::string_view name_of(DesktopSettingsPage v) {
  return names::at(names::kDesktopSettingsPage, v);
}
std::string_view name_of(NmWarningKind v) { return names::at(names::kWarningKind, v); }
std::string_view name_of(BrowserVerificationFailureReason v) {
  return names::at(names::kBrowserVerificationFailureReason, v);
}
std::string_view name_of(NmAuthenticationResult v) {
  return names::at(names::kAuthenticationResult, v);
}
std::string_view invocation_name(std::size_t index) { return names::kInvocation[index]; }
std::string_view notification_name(std::size_t index) { return names::kNotification[index]; }
std::string_view response_name(std::size_t index) { return names::kResponse[index]; }
std::string_view nmh_response_name(std::size_t index) { return names::kNmhResponse[index]; }

static_assert(std::size(names::kInvocation) == kInvocationCount);
static_assert(std::size(names::kNotification) == kNotificationCount);
static_assert(std::size(names::kResponse) == kResponseCount);
static_assert(std::size(names::kFieldType) == 26);
static_assert(std::size(names::kAuthenticationResult) == 12);

}  // namespace qv::nm
