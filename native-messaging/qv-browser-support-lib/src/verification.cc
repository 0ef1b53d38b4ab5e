/*
 * Decides whether the two parties that started the host are accepted: the extension, by an exact
 * match of a process argument against a table of origins, and the browser, by its file's signature
 * or a stored custom-browser record. The arguments must be set before the check without parameters
 * runs, since an empty list matches nothing. The browser check tries the built-in publishers first
 * and turns to the custom table when they don't settle it. Separate helpers step up to a parent
 * process and check that a process is the system's cmd.exe. Failures are returned as values, and
 * some are also logged.
 */
#include "qv/browser_support/verification.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "qv/install/app_identity.h"
#include "qv/install/signed_file.h"
#include "qv/log/log.h"
#include "qv/log/windows_error.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"
#include "qv/timer/performance_timer.h"
#include "qv/platform/security.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/version_info.h"

#if QV_TEST_MACHINE
#include "qv/platform/tls_trust.h"
#endif

namespace qv::browser_support {
namespace {

// The Chromium entries come first and the Firefox ids last; the tests rely on this order. Entries
// are compared whole, so the scheme and the closing slash belong to a Chromium origin.
constexpr std::array<AllowedOrigin, 9> kBuiltinOrigins = {{
    {OriginKind::kChromium, "chrome-extension://kjdeiihifjdobcmlnojecaddjnfikkcd/"},
    {OriginKind::kChromium, "chrome-extension://flfkocedjdncnbmdickpcehganloelhd/"},
    {OriginKind::kChromium, "chrome-extension://lpbgpimnadjonbjlmleaijhcdhkngbdp/"},
    {OriginKind::kChromium, "chrome-extension://fllbimjaaeipdpllglocfcmhccmbakgo/"},
    {OriginKind::kChromium, "chrome-extension://ckecddeoeepfbmfjcmjdflbminhmfkmo/"},
    {OriginKind::kChromium, "chrome-extension://hkboooppcdajjnojbpfgdblkkefjghnp/"},
    {OriginKind::kFirefox, "{0d60d91c-2d9e-59de-b95a-9d912a75d05a}"},
    {OriginKind::kFirefox, "{de0bfa1e-2e6d-5335-a29e-0e8e18587030}"},
    {OriginKind::kFirefox, "{128d6e3a-0bf6-5730-bd0f-a8302c45ee40}"},
}};

// Signer names are compared exactly, case and punctuation included, so each form of a name needs
// its own entry.
constexpr std::array<std::string_view, 11> kTrustedPublishers = {
    "Marrowind",
    "Marrowind Inc.",
    "Google Inc",
    "Google LLC",
    "Microsoft Windows",
    "Microsoft Corporation",
    "Mozilla Corporation",
    "PERPLEXITY AI, INC.",
    "Brave Software, Inc.",
    "Vivaldi Technologies AS",
    "THE BROWSER COMPANY OF NEW YORK INC.",
};

constexpr std::size_t kChromiumOriginLength = 52;
// A GUID has 32 hex digits and 4 dashes; the two braces make it 38.
constexpr std::size_t kFirefoxIdLength = 38;

std::vector<std::string>& stored_arguments() {
  static std::vector<std::string> args;
  return args;
}

// The argument list in debug form: ["a", "b\"c"].
std::string debug_list(std::span<const std::string> args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    qv::append_debug_quoted(out, args[i]);
  }
  return out + "]";
}

bool is_trusted_publisher(std::string_view name) {
  for (auto p : kTrustedPublishers)
    if (p == name) return true;
  return false;
}

// The signer's name; a signer that cannot be read is logged.
std::optional<std::string> signer_display_name(
    const Result<platform::Certificate, platform::WindowsError>& cert) {
  if (!cert) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(cert.error()));
    return std::nullopt;
  }
  return platform::certificate_simple_display_name(*cert);
}

// The version is only logged, so one that cannot be read becomes a placeholder and does not refuse
// the browser.
std::string version_of(std::string_view path) {
  auto v = platform::file_fixed_version_string(path, platform::VersionField::kFileVersion);
  if (!v) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(v.error()));
    return "Unknown Version";
  }
  return *v;
}

}  // namespace

std::span<const AllowedOrigin> builtin_origins() { return kBuiltinOrigins; }

std::vector<AllowedOrigin> allowed_origins() {
  std::vector<AllowedOrigin> table(kBuiltinOrigins.begin(), kBuiltinOrigins.end());
#if QV_TEST_MACHINE
  // A test extension cannot carry one of the maker's ids: a test machine's
  // state may add origins, as it adds trust anchors. Normal builds never read it.
  static const std::vector<std::string> extra = [] {
    std::vector<std::string> out;
    if (auto v = platform::machine_trust_text("browser-test-origins.txt")) {
      std::istringstream in(*v);
      for (std::string o; in >> o;) out.push_back(o);
    }
    return out;
  }();
  // The table's entries view these strings instead of owning them, which works because `extra` is
  // static and outlives every returned table. The length alone picks the kind, and an origin of
  // any other length is dropped.
  for (const auto& o : extra) {
    if (o.size() == kChromiumOriginLength) table.push_back({OriginKind::kChromium, o});
    if (o.size() == kFirefoxIdLength) table.push_back({OriginKind::kFirefox, o});
  }
#endif
  return table;
}

// Replaces the list without a lock, so it has to run before another thread reads it. References
// handed out by process_arguments() stay valid and show the new list.
void set_process_arguments(std::vector<std::string> args) { stored_arguments() = std::move(args); }
const std::vector<std::string>& process_arguments() { return stored_arguments(); }

// Arguments are tried in order and the first one found in the table decides the kind. For {"x",
// origin}, "x" has length 1 and is skipped, then the 52 characters of the origin are compared with
// the Chromium entries only. The comparison respects case, so an id with one capital letter is
// refused.
Result<OriginKind, HostError> check_extension_origin(std::span<const std::string> args,
                                                     std::span<const AllowedOrigin> table) {
  for (const std::string& arg : args) {
    if (arg.size() != kChromiumOriginLength && arg.size() != kFirefoxIdLength) continue;
    if (!qv::is_valid_utf8(arg)) continue;  // not text: no match
    const OriginKind kind =
        arg.size() == kChromiumOriginLength ? OriginKind::kChromium : OriginKind::kFirefox;
    for (const AllowedOrigin& origin : table)
      if (origin.kind == kind && origin.text == arg) return kind;
  }
  return Err(host_error(BrowserSupportError::invalid_extension_id(),
                        debug_list(args) + " doesn't match any valid extension ids"));
}

Result<OriginKind, HostError> check_extension_origin() {
  const auto table = allowed_origins();
  return check_extension_origin(process_arguments(), table);
}

std::span<const std::string_view> trusted_publishers() { return kTrustedPublishers; }

namespace {
// The parent check below: where a failed look at the browser's parent is raised.
constexpr std::source_location kParentCheck = std::source_location::current();
}  // namespace

// The location is that of the constant's own declaration, so error records name this file only
// while the constant stays in it.
std::source_location parent_check_location() { return kParentCheck; }

// Has three outcomes: a handle to the parent, an empty optional when no parent is known, and an
// error when the parent is known but cannot be opened. A failed process lookup is logged and
// counts as no parent, as does a parent id of 0.
Result<std::optional<platform::ProcessHandle>, platform::WindowsError> open_parent_process(
    const platform::ProcessHandle& process) {
  std::optional<std::uint32_t> parent;
  if (auto entry = platform::process_entry(process.pid()); !entry) {
    log::log_windows_error(log::Level::kError, entry.error());
  } else if (*entry && (*entry)->parent_process_id != 0) {
    parent = (*entry)->parent_process_id;
  }
  if (!parent) return std::optional<platform::ProcessHandle>();
  if (*parent == platform::ProcessHandle::current().pid())
    return std::optional(platform::ProcessHandle::current());
  // The limited right is enough to query the image path, and Windows grants it for more processes
  // than the full query right.
  auto opened = platform::ProcessHandle::open(*parent, platform::kProcessQueryLimitedInformation);
  if (!opened) return Err(opened.error());
  return std::optional(std::move(*opened));
}

// Two things must hold: the image lies at one of the system's own cmd.exe paths, and the file is
// owned by the trusted installer. A matching path alone is not enough.
Status<HostError> verify_cmd_parent(const platform::ProcessHandle& process) {
  auto path = platform::process_image_path(process);
  if (!path)
    return Err(host_error(BrowserSupportError::parent_verification_fail(path.error()),
                          "Failed to get browser's path"));
  // A folder that cannot be looked up just adds no candidate; if both lookups fail, nothing
  // matches and the process is refused.
  std::vector<std::string> candidates;
  if (auto system = platform::known_folder(platform::kFolderSystem))
    candidates.push_back((std::filesystem::path(*system) / "cmd.exe").string());
  if (auto win = platform::known_folder(platform::kFolderWindows))
    candidates.push_back((std::filesystem::path(*win) / "SysWOW64" / "cmd.exe").string());
  bool matched = false;
  // Windows paths ignore case, so C:\WINDOWS\system32\cmd.exe has to match
  // C:\Windows\System32\cmd.exe.
  for (const auto& c : candidates) matched = matched || equals_ignoring_ascii_case(*path, c);
  if (!matched)
    return Err(host_error(BrowserSupportError::process_verification(), "Process is not cmd.exe"));
  auto owned = platform::process_image_owned_by_trusted_installer(process);
  if (!owned)
    return Err(
        wrap_error_with_backtrace(BrowserSupportError::parent_verification_fail(owned.error())));
  if (!*owned)
    return Err(
        host_error(BrowserSupportError::process_verification(), "Process cmd.exe is not trusted"));
  return {};
}

// C:\Apps\fox.exe gives "fox"; a path that ends in a separator has no file name and gives the
// placeholder.
std::string browser_name_of(std::string_view path) {
  const std::filesystem::path p(path);
  if (!p.has_filename()) return "Unknown Browser";
  const std::string stem = p.stem().string();
  if (stem.empty() || !qv::is_valid_utf8(stem)) return "Unknown Browser";
  return stem;
}

// False means that no stored record vouches for this executable; an error means that its id or
// identity could not be read. Callers keep the two apart and pass the error on.
Result<bool, HostError> get_browser_info(std::string_view path, const CustomBrowserTable& table) {
  auto id = install::full_app_path(path);
  if (!id) {
    QV_LOG_WARN("failed to get browser id: {}", install::debug_name(id.error()));
    return Err(
        host_error(BrowserSupportError::browser_verification_fail(), "failed to get browser id"));
  }
  auto entry = table.find(*id);
  if (entry == table.end()) return false;
  const StoredBrowserProperties& stored = entry->second;
  // A record without a usable trust source never grants trust, so the file's identity is not even
  // read.
  if (!stored.trust_source || *stored.trust_source == TrustSource::kOther) return false;
  const bool admin_path = *stored.trust_source == TrustSource::kAdminPath;
  auto identity = install::app_identity_of_executable(path, admin_path);
  if (!identity) {
    QV_LOG_WARN("failed to get browser information: {}", install::debug_name(identity.error()));
    return Err(
        host_error(BrowserSupportError::browser_verification_fail(), "failed to get browser info"));
  }
  // The identifier is raw bytes and may contain zeros, so it is copied by range and not as a C
  // string.
  const std::string signing(identity->identifier.begin(), identity->identifier.end());
  // Name, path and signing identity must all still equal the stored ones; a file replaced by one
  // with another identity no longer matches its record.
  if (stored.name != identity->product_name || !platform::path_equal(stored.path, path) ||
      stored.signing_info != signing)
    return false;
  if (admin_path) return true;
  // The signature must hold now too. A file that cannot be locked for the
  // check is not trusted.
  auto locked = install::lock_file(path);
  if (!locked) return false;
  return install::verify_trusted_file_certificate(std::move(*locked), /*online=*/false).has_value();
}

// A valid signature by a listed publisher is accepted at once. With a valid signature by another
// publisher, or with a failed signature or signer check, the custom table is asked. A missing path
// or lock ends the check before that.
Status<HostError> verify_browser(const platform::ProcessHandle& process,
                                 const CustomBrowserTable& table) {
  auto path = platform::process_image_path(process);
  if (!path)
    return Err(host_error(BrowserSupportError::parent_verification_fail(path.error()),
                          "Failed to get browser's path"));
  QV_LOG_INFO("Verifying browser \"{}\"", *path);
  // Locked first, so that the publisher named comes from the signature that
  // is then verified, read and decoded once.
  auto locked = install::lock_process_image(process);
  const std::string publisher =
      signer_display_name(locked ? locked->signer() : platform::file_signer_certificate(*path))
          .value_or("Unknown Publisher");
  const std::string version = version_of(*path);
  if (log::level_enabled(log::Level::kInfo))
    QV_LOG_INFO("name: {}, publisher: {}, pid: {}, version: {}", browser_name_of(*path), publisher,
                process.pid(), version);

  // Holds the refusal of the signature check until the custom table has been asked.
  std::optional<HostError> pending;
  {
    if (!locked)
      return Err(host_error(BrowserSupportError::parent_verification_fail(locked.error()),
                            "failed to open browser file verification lock"));
    auto checked = install::verify_trusted_file_certificate(std::move(*locked), /*online=*/false);
    if (!checked) {
      pending = host_error(BrowserSupportError::parent_verification_fail(checked.error()),
                           "Browser's certificate is not trusted");
    } else {
      std::optional<std::string> signer;
      {
        auto timer = timer::PerformanceTimer::start(QV_LOG_TARGET(), "is_file_trusted",
                                                    std::chrono::milliseconds(300));
        // The signer is read again from the verified file, because `publisher` was read before
        // verification and may be the placeholder.
        auto cert = checked->signer();
        if (cert) signer = platform::certificate_simple_display_name(*cert);
      }
      if (!signer) {
        pending =
            host_error(BrowserSupportError::parent_verification_fail(platform::CertificateError::of(
                           platform::CertificateError::Kind::kInvalidPublisher)),
                       "Failed to verify browser's publisher");
      } else if (is_trusted_publisher(*signer)) {
        return {};
      } else {
        // An error from the lookup is returned as it is; only a plain false becomes
        // unknown_browser.
        QV_ASSIGN_OR_RETURN(bool trusted, get_browser_info(*path, table));
        if (trusted) return {};
        return Err(wrap_error_with_backtrace(BrowserSupportError::unknown_browser(publisher)));
      }
    }
  }
  // Reached only with `pending` set, since the other branches above return. Without custom
  // browsers its specific cause goes to the caller; otherwise it is only logged, and a refusal by
  // the table too is reported as unsupported_browser.
  if (table.empty()) return Err(std::move(*pending));
  QV_LOG_DEBUG("browser was not trusted by the default list: {}", text_with_context(*pending));
  QV_ASSIGN_OR_RETURN(bool trusted, get_browser_info(*path, table));
  if (trusted) return {};
  return Err(host_error(
      BrowserSupportError::unsupported_browser(),
      "Browser is neither signed by a trusted publisher nor configured as a custom browser"));
}

}  // namespace qv::browser_support
