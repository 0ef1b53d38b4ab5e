/*
 * Sends HTTP requests through libcurl on a background thread and turns each outcome into a
 * response or a FetchError. ClientHttpFetcher::fetch_bounded checks the input, builds one Transfer
 * per hop, submits it to the Transport and blocks until run() marks it done. The calling thread
 * owns the Transfer, and the transport thread borrows it between submit() and complete().
 * Redirects are followed here and not by libcurl, so that every hop passes the origin and session
 * header checks.
 */
#include "qv/http_fetcher/http_fetcher.h"

#include "qv/crypto/library.h"
#include "qv/json/value.h"
#include "qv/log/redact.h"
#include "qv/platform/tls_trust.h"
#include "qv/url/url.h"

#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace qv::http_fetcher {

// The request and internal texts end in ": " because display() puts the message straight after
// them. The plugin text stands alone.
std::string_view to_text(FetchErrorKind kind) {
  switch (kind) {
    case FetchErrorKind::kRequest:
      return "error issuing the request with http: ";
    case FetchErrorKind::kInjectedRequest:
      return "error issuing the request with host plugin";
    case FetchErrorKind::kInternal:
      return "internal error: ";
  }
  return "internal error: ";
}

// Joins message and causes with ": ", so message "a" with causes "b" and "c" ends in "a: b: c".
// The url field is left out.
std::string FetchError::display() const {
  if (kind == FetchErrorKind::kInjectedRequest) return std::string(to_text(kind));
  std::string out = std::string(to_text(kind)) + message;
  for (const auto& cause : causes) out += ": " + cause;
  return out;
}

// Only request errors go through the log redaction; the other kinds come back as display() gives
// them.
std::string FetchError::redacted_display() const {
  if (kind != FetchErrorKind::kRequest) return display();
  log::HttpErrorView view;
  // The two enums are separate types and are mapped by hand. A new ClientErrorKind needs a case
  // here, or view.kind keeps its default.
  switch (client_kind) {
    case ClientErrorKind::kBuilder:
      view.kind = log::HttpErrorKind::kBuilder;
      break;
    case ClientErrorKind::kRequest:
      view.kind = log::HttpErrorKind::kRequest;
      break;
    case ClientErrorKind::kRedirect:
      view.kind = log::HttpErrorKind::kRedirect;
      break;
  }
  view.text = message;
  if (!url.empty()) view.url = url;
  view.causes = causes;
  view.connect_failure = connect_failure;
  return std::string(to_text(kind)) + log::redacted_http_error(view);
}

std::string FetchError::debug_string() const {
  // Drops the leading word "string " when describe_string puts it there, leaving just the
  // described text.
  const auto quoted = [](std::string_view text) {
    constexpr std::string_view kPrefix = "string ";
    std::string d = json::describe_string(text);
    return d.starts_with(kPrefix) ? d.substr(kPrefix.size()) : d;
  };
  switch (kind) {
    case FetchErrorKind::kRequest: {
      // The causes are joined before quoting, so the result holds one quoted string and not one
      // per cause.
      std::string text = message;
      for (const auto& cause : causes) text += ": " + cause;
      return "Request(" + quoted(text) + ")";
    }
    case FetchErrorKind::kInjectedRequest:
      return "InjectedRequest";
    case FetchErrorKind::kInternal:
      return "Internal(" + quoted(message) + ")";
  }
  return "Internal(" + quoted(message) + ")";
}

namespace {

constexpr std::string_view kInvalidHeaderName = "invalid http header name";
constexpr std::string_view kInvalidHeaderValue = "invalid http header value";
constexpr std::string_view kInvalidMethod = "invalid http method";
constexpr std::string_view kTaskFailed = "failed to complete async task for sending http request";
constexpr std::string_view kBodyFailed = "Unexpected error when retrieving response contents";

FetchError request_error(std::string text) { return {FetchErrorKind::kRequest, std::move(text)}; }
FetchError builder_error(std::string text) {
  FetchError e{FetchErrorKind::kRequest, std::move(text)};
  e.client_kind = ClientErrorKind::kBuilder;
  return e;
}
// The url passed in is that of the hop that answered with the redirect, not the target it pointed
// to.
FetchError redirect_error(std::string text, std::string url) {
  FetchError e{FetchErrorKind::kRequest, std::move(text)};
  e.client_kind = ClientErrorKind::kRedirect;
  e.url = std::move(url);
  return e;
}
FetchError internal_error(std::string_view text) {
  return {FetchErrorKind::kInternal, std::string(text)};
}

// Accepts the characters HTTP allows in a token. Explicit ranges are used so that the locale has
// no influence, as it would have with isalnum.
bool is_tchar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_tchar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Tab and bytes from 128 up pass. CR and LF are refused because they would end the header line and
// let a value start another one.
bool valid_header_value(std::string_view v) {
  for (char ch : v) {
    auto c = static_cast<unsigned char>(ch);
    if ((c <= 8) || (c >= 10 && c <= 31) || c == 127) return false;
  }
  return true;
}

// Stricter than valid_header_value and used for responses: only tab and 32 to 126 pass, and a
// header with another byte is left out of the result.
bool text_header_value(std::string_view v) {
  for (char ch : v) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Line ends are stripped only at the back, since libcurl hands over each header line with its line
// break attached.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Two names are equal when neither sorts before the other, which makes the match ignore case. A
// hit makes fetch_bounded refuse redirects that leave the origin.
bool is_session_header(std::string_view name) {
  static constexpr std::string_view kNames[] = {"authorization",   "proxy-authorization",
                                                "cookie",          "x-marrowind-session-id",
                                                "x-marrowind-mac", "qv-throttling-token"};
  CaseInsensitiveLess less;
  for (auto n : kNames)
    if (!less(n, name) && !less(name, n)) return true;
  return false;
}

// A variable that is set but empty counts as unset.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

std::string first_env(const char* a, const char* b) {
  if (const char* v = env(a)) return v;
  if (const char* v = env(b)) return v;
  return {};
}

// One request on the wire (a single hop of a redirect chain).
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // libcurl does not copy the data behind CURLOPT_POSTFIELDS, so the bytes have to live here until
  // the transfer ends.
  std::vector<uint8_t> request_body;
  // libcurl keeps a pointer to this buffer, so a Transfer must stay at one address while its
  // handle exists.
  char error_buffer[CURL_ERROR_SIZE] = {};
  size_t max_body = 0;

  // Filled by libcurl's callbacks on the transport thread.
  bool head_done = false;
  // Set when on_body refuses data, so that the write error that follows is reported as a body
  // failure.
  bool over_cap = false;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::string location;
  std::vector<uint8_t> body;

  // Guards done and code. The caller reads the fields filled by the callbacks only after seeing
  // done under this lock, which makes the transport thread's writes visible to it.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  CURLcode code = CURLE_OK;

  ~Transfer() {
    // The handle goes first because it still points to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  // Called once per header line, including the status line and the blank line that ends the head.
  // The data has no terminating zero. Returning anything but the full size would make libcurl fail
  // the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response head (after an interim 1xx one).
      t->response_headers.clear();
      t->location.clear();
      t->head_done = false;
      return size * count;
    }
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      // The blank line after an interim 1xx head does not count, so a failure before the final
      // head is still reported as a request error.
      if (status >= 200) t->head_done = true;
      return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string name = lower(trim(line.substr(0, colon)));
    std::string_view value = trim(line.substr(colon + 1));
    // With several Location lines the last one wins.
    if (name == "location") t->location = std::string(value);
    t->response_headers.emplace_back(std::move(name), std::string(value));
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A body of exactly max_body bytes is accepted. With a limit of 10 and 8 bytes stored, a chunk
    // of 2 fits, while a chunk of 3 is dropped whole and ends the transfer.
    if (t->body.size() + n > t->max_body) {
      t->over_cap = true;
      return 0;  // fails the transfer with a write error
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
  }
};

// libcurl writes every connection's TLS secrets to the file SSLKEYLOGFILE
// names; whoever sets a host's environment must not get to read its traffic.
// libcurl calls this once it has set the connection's context up, so the
// logging callback it installed there can be taken out again.
CURLcode without_key_log(CURL*, void* ssl_ctx, void*) {
  crypto::disable_tls_key_log(ssl_ctx);
  return CURLE_OK;
}

}  // namespace

// Owns the multi handle and the thread that drives it. mu guards pending and stopping, while the
// list of active transfers is local to run(). Other threads reach the multi handle only through
// curl_multi_wakeup while the thread is running.
struct ClientHttpFetcher::Transport {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex mu;
  std::deque<Transfer*> pending;
  bool stopping = false;
  std::thread thread;

  Transport() {
    static std::once_flag global_init;
    // libcurl's global setup has to happen once per process and before its other functions are
    // used, however many fetchers are built.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    if (!multi) {
      std::fprintf(stderr, "Unexpected failure when building a new http client\n");
      std::abort();
    }
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // Started last, because run() uses the multi handle at once.
    thread = std::thread([this] { run(); });
  }

  // The order matters: stopping is set under the lock, the wakeup cuts a waiting poll short, and
  // the join makes sure run() has finished with the multi handle before it is freed.
  ~Transport() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }

  // Returns false when the transport no longer takes work.
  bool submit(Transfer* t) {
    {
      std::lock_guard lock(mu);
      // Tested under the same lock as the push. A transfer that gets in is therefore seen by
      // run(), either in its loop or in the final sweep, and its caller gets an answer.
      if (stopping) return false;
      pending.push_back(t);
    }
    // Ends the current poll, so the request starts now and not up to a second later.
    curl_multi_wakeup(multi);
    return true;
  }

  // Notifies while still holding the lock. Once it is released the waiting caller may destroy the
  // Transfer, so t must not be touched after this call.
  static void complete(Transfer* t, CURLcode code) {
    std::lock_guard lock(t->mu);
    t->code = code;
    t->done = true;
    t->cv.notify_all();
  }

  void run() {
    std::vector<Transfer*> active;
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (stopping) break;
        while (!pending.empty()) {
          Transfer* t = pending.front();
          pending.pop_front();
          curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t);
          if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
            // A handle libcurl will not take is completed at once, or its caller would wait
            // forever.
            complete(t, CURLE_FAILED_INIT);
          } else {
            active.push_back(t);
          }
        }
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // Copied before the handle is removed, because removal invalidates msg.
        CURLcode code = msg->data.result;
        // Removal comes before complete(), since the woken caller goes on to free the easy handle.
        curl_multi_remove_handle(multi, msg->easy_handle);
        std::erase(active, t);
        complete(t, code);
      }
      // Sleeps until there is socket activity, a wakeup or a libcurl timer, for one second at
      // most.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Fail what is still in flight so that no caller waits forever.
    std::lock_guard lock(mu);
    for (Transfer* t : active) {
      curl_multi_remove_handle(multi, t->easy);
      // fetch_bounded turns this code into the "failed to complete" error, unless the response
      // head had already arrived.
      complete(t, CURLE_ABORTED_BY_CALLBACK);
    }
    // These were not yet added to the multi handle, so there is nothing to remove.
    for (Transfer* t : pending) complete(t, CURLE_ABORTED_BY_CALLBACK);
    pending.clear();
  }
};

ProxySettings ProxySettings::from_environment() {
  ProxySettings s;
  // A CGI program gets HTTP_PROXY from the client's "Proxy:" request header.
  s.http = env("REQUEST_METHOD") ? first_env("http_proxy", "http_proxy")
                                 : first_env("HTTP_PROXY", "http_proxy");
  // The upper-case name wins when both are set. If neither has a value the field stays empty.
  s.https = first_env("HTTPS_PROXY", "https_proxy");
  s.all = first_env("ALL_PROXY", "all_proxy");
  s.no_proxy = first_env("NO_PROXY", "no_proxy");
  return s;
}

std::shared_ptr<ClientHttpFetcher> ClientHttpFetcher::build(FetcherOptions options) {
  return std::shared_ptr<ClientHttpFetcher>(new ClientHttpFetcher(std::move(options)));
}

ClientHttpFetcher::ClientHttpFetcher(FetcherOptions options)
    : options_(std::move(options)), transport_(std::make_unique<Transport>()) {
  // The machine's own anchors when it has them (a test machine's throwaway
  // authority), else the system store.
  if (options_.ca_file.empty()) {
    // A ca_file given in the options wins. If there is no anchor file either, the path stays empty
    // and the trust settings are chosen per request in fetch_bounded.
    if (auto file = platform::tls_trust_anchor_file()) options_.ca_file = std::move(*file);
  }
}

// Defined here because destroying the unique_ptr needs the complete Transport type. It stops the
// thread and fails the transfers still outstanding.
ClientHttpFetcher::~ClientHttpFetcher() = default;

namespace {

struct Hop {
  std::string url;
  std::string method;
  bool send_body;
};

}  // namespace

Result<HttpResponse, FetchError> HttpFetcher::fetch_bounded(std::string_view url,
                                                            std::string method, HeaderMap headers,
                                                            std::vector<uint8_t> body,
                                                            size_t max_body_bytes) {
  auto response = fetch(url, std::move(method), std::move(headers), std::move(body));
  // This general version measures the body after fetch() has returned it whole. ClientHttpFetcher
  // overrides it to stop during the download.
  if (response && response->body.size() > max_body_bytes) return Err(internal_error(kBodyFailed));
  return response;
}

Result<HttpResponse, FetchError> ClientHttpFetcher::fetch(std::string_view url_text,
                                                          std::string method, HeaderMap headers,
                                                          std::vector<uint8_t> body) {
  return fetch_bounded(url_text, std::move(method), std::move(headers), std::move(body),
                       options_.max_body_bytes);
}

Result<HttpResponse, FetchError> ClientHttpFetcher::fetch_bounded(std::string_view url_text,
                                                                  std::string method,
                                                                  HeaderMap headers,
                                                                  std::vector<uint8_t> body,
                                                                  size_t max_body_bytes) {
  // Header and method checks come first: nothing is sent when they fail.
  std::vector<std::string> wire_headers;
  // has_session is worked out once for the whole chain, the other two anew for each hop.
  bool has_content_type = false, has_expect = false, has_session = false;
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return Err(internal_error(kInvalidHeaderName));
    if (!valid_header_value(value)) return Err(internal_error(kInvalidHeaderValue));
  }
  if (!is_token(method)) return Err(internal_error(kInvalidMethod));

  auto parsed = url::parse(url_text);
  if (!parsed) return Err(builder_error("builder error: relative URL without a base"));
  if (!parsed->has_host() || parsed->hostname().empty())
    return Err(builder_error("builder error: URL has no host"));
  // libcurl can speak other schemes, such as file and ftp, so the scheme is checked before it sees
  // the URL.
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return Err(builder_error("builder error: URL scheme is not allowed"));

  for (const auto& [name, value] : headers) has_session = has_session || is_session_header(name);

  // One deadline covers the whole redirect chain: with a total of 30 s and a first hop of 12 s,
  // the next hop gets 18 s.
  const auto deadline = std::chrono::steady_clock::now() + options_.total_timeout;
  url::Url current = std::move(*parsed);
  bool send_body = method != "GET";
  int redirects = 0;

  for (;;) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Must come before CURLOPT_TIMEOUT_MS is set, because libcurl takes a timeout of 0 as no
    // limit. Less than a full millisecond rounds down to 0 and counts as expired.
    if (remaining.count() <= 0) {
      FetchError e = request_error("operation timed out");
      e.url = current.href();
      return Err(std::move(e));
    }

    // Rebuilt on each hop because a redirect may have removed content headers.
    wire_headers.clear();
    has_content_type = has_expect = false;
    for (const auto& [name, value] : headers) {
      std::string n = lower(name);
      has_content_type = has_content_type || n == "content-type";
      has_expect = has_expect || n == "expect";
      // libcurl sends "name;" as a header with an empty value.
      wire_headers.push_back(value.empty() ? n + ";" : n + ": " + value);
    }
    // Keep libcurl from adding headers of its own choosing.
    if (!has_content_type) wire_headers.emplace_back("Content-Type:");
    // A name with a colon and nothing after it tells libcurl to leave that header out.
    if (!has_expect) wire_headers.emplace_back("Expect:");

    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) return Err(internal_error(kTaskFailed));
    // The caller can lower the configured limit but not raise it.
    t->max_body = std::min(options_.max_body_bytes, max_body_bytes);
    for (const auto& h : wire_headers) {
      // On failure libcurl returns null and keeps the old list, so header_list is replaced only on
      // success and the destructor can still free it.
      curl_slist* next = curl_slist_append(t->header_list, h.c_str());
      if (!next) return Err(internal_error(kTaskFailed));
      t->header_list = next;
    }
    const std::string href = current.href();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, href.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not suit a threaded program.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Offers HTTP/2 over TLS and keeps HTTP/1.1 for plain http.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // This sets the lowest version accepted; TLS 1.3 can still be negotiated.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &without_key_log);
    if (!options_.ca_file.empty()) {
      curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
    } else {
#ifdef _WIN32
      // The Windows libcurl has no bundle path built in: the system's store
      // is the trust, as it is for every other program there.
      curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    }
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 15L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 15L);
    // Without this, the headers of a proxy's CONNECT reply would reach on_header as if they
    // belonged to the response.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Waits to share a connection that is being set up, if it can multiplex, instead of opening
    // another.
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    const ProxySettings& p = options_.proxies;
    // Chosen per hop, since a redirect can change the scheme. The scheme's own proxy comes before
    // the general one.
    const std::string& proxy = current.scheme() == "https" ? (p.https.empty() ? p.all : p.https)
                                                           : (p.http.empty() ? p.all : p.http);
    // An explicit (possibly empty) proxy keeps libcurl from reading the
    // environment on its own.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    if (!p.no_proxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, p.no_proxy.c_str());

    if (method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      // Copied and not moved, because a 307 or 308 sends the same body again on the next hop.
      t->request_body = send_body ? body : std::vector<uint8_t>{};
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(t->request_body.size()));
      // An empty vector may return a null pointer, and libcurl would then ask its read callback
      // for the body. The empty literal avoids that.
      curl_easy_setopt(
          e, CURLOPT_POSTFIELDS,
          t->request_body.empty() ? "" : reinterpret_cast<const char*>(t->request_body.data()));
      // Replaces only the method word: a PUT is set up like a POST and sent as "PUT".
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // From here the transport thread uses *t, so this function must not return before done is set.
    if (!transport_->submit(t.get())) return Err(internal_error(kTaskFailed));
    {
      std::unique_lock lock(t->mu);
      // The wait has no limit of its own. It relies on libcurl's timeout and on the final sweep in
      // run().
      t->cv.wait(lock, [&] { return t->done; });
    }

    if (t->code != CURLE_OK) {
      // Once the final head has arrived, a failure concerns the body, so even a timeout is
      // reported this way and not as a request error.
      if (t->head_done || t->over_cap) return Err(internal_error(kBodyFailed));
      if (t->code == CURLE_ABORTED_BY_CALLBACK) return Err(internal_error(kTaskFailed));
      FetchError e = request_error(curl_easy_strerror(t->code));
      e.url = href;
      if (t->error_buffer[0]) e.causes.emplace_back(t->error_buffer);
      // Marks failures to resolve, connect or finish the TLS handshake, which happen before the
      // request itself is sent.
      e.connect_failure =
          t->code == CURLE_COULDNT_CONNECT || t->code == CURLE_COULDNT_RESOLVE_HOST ||
          t->code == CURLE_COULDNT_RESOLVE_PROXY || t->code == CURLE_SSL_CONNECT_ERROR;
      return Err(std::move(e));
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &t->status);

    const long s = t->status;
    // A redirect status without a Location is returned as an ordinary response.
    const bool redirect =
        (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && !t->location.empty();
    if (redirect) {
      // With max_redirects at 3, three redirects are followed and the fourth fails. With 0 the
      // first one fails.
      if (++redirects > options_.max_redirects)
        return Err(redirect_error("too many redirects", href));
      // A relative Location is resolved against the current hop, not the first URL.
      auto next = url::parse(t->location, &current);
      if (!next || !next->has_host() || (next->scheme() != "http" && next->scheme() != "https"))
        return Err(redirect_error("redirect to an invalid URL", href));
      const bool cross_origin = !next->same_origin(current);
      // The call fails here instead of going on without the session headers. Each hop is compared
      // with the one before it, so a chain carrying them stays on its first origin.
      if (has_session &&
          (cross_origin || (current.scheme() == "https" && next->scheme() == "http")))
        return Err(redirect_error(
            "redirect refused: it leaves the origin or TLS while session headers are present",
            href));
      // A POST answered with 302 becomes a GET without a body, while a PUT answered with 302 stays
      // a PUT and keeps its body. 307 and 308 change nothing, and HEAD stays HEAD even after a
      // 303.
      if (s == 303 || ((s == 301 || s == 302) && method == "POST")) {
        if (method != "HEAD") method = "GET";
        send_body = false;
        headers.erase("content-type");
        headers.erase("content-length");
      }
      current = std::move(*next);
      continue;
    }

    HttpResponse response;
    response.status = static_cast<uint16_t>(s);
    // Names are already in lower case from on_header. When a header is repeated, the last value
    // that passes the text check is kept.
    for (auto& [name, value] : t->response_headers)
      if (text_header_value(value)) response.headers.insert_or_assign(name, std::move(value));
    response.body = std::move(t->body);
    return response;
  }
}

}  // namespace qv::http_fetcher
