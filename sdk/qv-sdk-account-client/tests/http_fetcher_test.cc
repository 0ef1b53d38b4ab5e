/*
 * Runs the fetcher against throwaway local servers and a CONNECT proxy, and checks both ends: what
 * the caller gets back, and what the server recorded or counted. test_options is the common
 * starting point, with the test authority trusted and no proxies, and single tests then change one
 * option such as the timeout, the body cap or the proxy. One piece of shared state matters for
 * order: the key log variable has to be in the environment before libcurl is first set up, so it
 * is set during static initialization and not inside a test.
 */
#include "qv/http_fetcher/http_fetcher.h"

#include "qv/test_https/https_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qv/platform/emulation.h"
#include "qv/testing/temp_dir.h"

namespace qv::http_fetcher {
namespace {

using qv::test_https::ConnectProxy;
using qv::test_https::HttpsServer;
using ::testing::ElementsAre;

// libcurl reads SSLKEYLOGFILE once, when it is first set up: named before
// any test runs.
const std::string& key_log_file() {
  // The static runs the lambda once, so the variable and the returned path always agree. The
  // process id keeps test processes that run side by side from sharing a file.
  static const std::string path = [] {
    std::string p = "/tmp/qv-fetch-keylog-" + std::to_string(::getpid());
    ::setenv("SSLKEYLOGFILE", p.c_str(), 1);
    return p;
  }();
  return path;
}
// Initializing this reference is what makes the call before main. Nothing reads the name
// afterwards, hence the attribute.
[[maybe_unused]] const std::string& kKeyLogFile = key_log_file();

// The empty proxy settings keep requests to the local servers direct, whatever proxies the
// surrounding environment names.
FetcherOptions test_options() {
  FetcherOptions o;
  o.ca_file = qv::test_https::test_ca_file();
  o.proxies = {};
  return o;
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

HttpsServer::Response ok(std::string body = "ok") {
  HttpsServer::Response r;
  r.body = std::move(body);
  return r;
}

// Without a CA file the fetcher trusts what the machine trusts: a test
// machine's TLS anchors once a test has added its authority, else the system
// store, which does not know the throwaway authority.
TEST(HttpFetcher, MachineTlsAnchorsStandInForTheSystemStore) {
#if !QV_TEST_MACHINE
  GTEST_SKIP() << "only a test machine build has TLS anchors in its state";
#else
  qv::testing::TempDir temp;
  // A fresh state directory means that no anchor from elsewhere can make the first fetch succeed.
  qv::platform::set_state_directory(temp.path());
  HttpsServer server([](const HttpsServer::Request&) { return ok(); });
  // Starts from bare options, since test_options would bring in the authority's file and the first
  // fetch would no longer be refused.
  FetcherOptions o;
  o.proxies = {};
  auto untrusted = ClientHttpFetcher::build(o)->fetch(server.loopback_url("/"), "GET", {}, {});
  EXPECT_FALSE(untrusted);
  std::ifstream in(qv::test_https::test_ca_file());
  std::stringstream pem;
  pem << in.rdbuf();
  ASSERT_TRUE(qv::platform::add_tls_trust_anchor(pem.str()));
  // Uses a fetcher built after the anchor was added. The server and the options are the same as in
  // the refused attempt, so the anchor alone makes the difference.
  auto trusted = ClientHttpFetcher::build(o)->fetch(server.loopback_url("/"), "GET", {}, {});
  ASSERT_TRUE(trusted) << trusted.error().display();
  EXPECT_EQ(trusted->status, 200);
#endif
}

TEST(HttpFetcher, TlsSecretsAreNeverWrittenWhereTheEnvironmentSays) {
  HttpsServer server([](const HttpsServer::Request&) { return ok(); });
  auto r = ClientHttpFetcher::build(test_options())->fetch(server.loopback_url("/"), "GET", {}, {});
  ASSERT_TRUE(r) << r.error().display();
  // A file that was never created also reads as empty text here, so the check holds whether the
  // file is missing or merely has nothing in it.
  std::ifstream in(key_log_file());
  std::stringstream written;
  written << in.rdbuf();
  std::filesystem::remove(key_log_file());
  EXPECT_EQ(written.str(), "");
}

TEST(HttpFetcher, BodyIsSentExceptWithGet) {
  HttpsServer server([](const HttpsServer::Request&) { return ok(); });
  auto fetcher = ClientHttpFetcher::build(test_options());
  struct Case {
    const char* method;
    const char* body;
    const char* want_body;
    bool want_length;
  };
  // GET loses its body and sends no length, while the other methods send a Content-Length even
  // when the body is empty.
  constexpr Case kCases[] = {
      {"GET", "dropped", "", false},
      {"POST", "", "", true},
      {"DELETE", "", "", true},
      {"PUT", "abc\0def", "abc", true},
      {"PATCH", "{\"a\":1}", "{\"a\":1}", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    auto resp = fetcher->fetch(server.url("/x"), c.method, {}, bytes(c.body));
    ASSERT_TRUE(resp.has_value()) << resp.error().display();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(text(resp->body), "ok");
    // Calls run one after the other, so the last recorded request is the one just made.
    auto req = server.requests().back();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.body, c.want_body);
    EXPECT_EQ(req.has_content_length, c.want_length);
    // No header the caller did not ask for, apart from host and accept.
    EXPECT_TRUE(req.values("content-type").empty());
    EXPECT_TRUE(req.values("expect").empty());
    EXPECT_THAT(req.values("accept"), ElementsAre("*/*"));
  }
  // A connection is reused across requests.
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpFetcher, RequestHeadersAreCheckedBeforeSending) {
  HttpsServer server([](const HttpsServer::Request&) { return ok(); });
  auto fetcher = ClientHttpFetcher::build(test_options());
  struct Case {
    const char* name;
    const char* value;
    const char* error;  // nullptr: accepted
  };
  // A tab and bytes above 0x7f are allowed in a value and arrive unchanged. A line feed would end
  // the header line and let the rest pass for a new header, so it is refused, as is the control
  // character DEL. A name may be neither empty nor contain a space.
  constexpr Case kCases[] = {
      {"X-Tab", "a\tb", nullptr},
      {"X-High", "caf\xc3\xa9", nullptr},
      {"X-Empty", "", nullptr},
      {"X-Lf", "a\nb", "internal error: invalid http header value"},
      {"X-Del", "a\x7f", "internal error: invalid http header value"},
      {"Bad Name", "v", "internal error: invalid http header name"},
      {"", "v", "internal error: invalid http header name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.requests().size();
    auto resp = fetcher->fetch(server.url("/"), "GET", {{c.name, c.value}}, {});
    if (c.error) {
      ASSERT_FALSE(resp.has_value());
      EXPECT_EQ(resp.error().display(), c.error);
      // The count must not move: the refusal comes before anything reaches the server.
      EXPECT_EQ(server.requests().size(), before);
    } else {
      ASSERT_TRUE(resp.has_value()) << resp.error().display();
      EXPECT_THAT(server.requests().back().values(c.name), ElementsAre(c.value));
    }
  }
  // The method stands in the request line, where a space would separate it from the target.
  auto bad_method = fetcher->fetch(server.url("/"), "GE T", {}, {});
  ASSERT_FALSE(bad_method.has_value());
  EXPECT_EQ(bad_method.error().display(), "internal error: invalid http method");
}

TEST(HttpFetcher, ResponseHeadersKeepLastTextValue) {
  HttpsServer server([](const HttpsServer::Request&) {
    HttpsServer::Response r;
    r.status = 404;
    r.headers = {{"Set-Cookie", "a=1"},
                 {"Set-Cookie", "b=2"},
                 {"X-Binary", "caf\xc3\xa9"},
                 {"X-Tab", "a\tb"}};
    r.body = "missing";
    return r;
  });
  // Runs once for each protocol, because header names arrive in mixed case over HTTP/1.1 and in
  // lower case over HTTP/2, yet the caller must find them under the same lower-case names.
  for (bool h2 : {false, true}) {
    SCOPED_TRACE(h2 ? "h2" : "http/1.1");
    HttpsServer h2_server(
        [](const HttpsServer::Request&) {
          HttpsServer::Response r;
          r.status = 500;
          r.headers = {{"set-cookie", "a=1"},
                       {"set-cookie", "b=2"},
                       {"x-binary", "caf\xc3\xa9"},
                       {"x-tab", "a\tb"}};
          return r;
        },
        {.tls = true, .http2 = true});
    auto fetcher = ClientHttpFetcher::build(test_options());
    auto resp = fetcher->fetch(h2 ? h2_server.url("/") : server.url("/"), "GET", {}, {});
    ASSERT_TRUE(resp.has_value()) << resp.error().display();
    // The two servers answer with different statuses, which shows that the round reached the
    // intended one.
    EXPECT_EQ(resp->status, h2 ? 500 : 404);
    // Repeated headers are not joined: the later "b=2" replaces "a=1".
    EXPECT_EQ(resp->headers.at("set-cookie"), "b=2");
    // A value with bytes outside ASCII is left out altogether, although the same bytes are
    // accepted in a request header. A tab does not have this effect.
    EXPECT_EQ(resp->headers.count("x-binary"), 0u);
    EXPECT_EQ(resp->headers.at("x-tab"), "a\tb");
  }
}

TEST(HttpFetcher, Http2IsNegotiatedAndSharesOneConnection) {
  HttpsServer server([](const HttpsServer::Request& r) { return ok(r.body); },
                     {.tls = true, .http2 = true});
  auto fetcher = ClientHttpFetcher::build(test_options());
  // Made before the threads start, so that they find an open connection to share. Starting all at
  // once with none open, they could each open their own and the count of one at the end would not
  // hold.
  auto first =
      fetcher->fetch(server.url("/a"), "POST", {{"Content-Type", "text/plain"}}, bytes("one"));
  ASSERT_TRUE(first.has_value()) << first.error().display();
  EXPECT_EQ(text(first->body), "one");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto r = fetcher->fetch(server.url("/b"), "PUT", {}, bytes(std::to_string(i)));
      // Each thread sends its own number and expects it echoed, so answers mixed up between
      // streams would be noticed.
      if (r && text(r->body) == std::to_string(i)) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 4);
  for (const auto& r : server.requests()) EXPECT_EQ(r.version, "HTTP/2");
  EXPECT_EQ(server.connections(), 1);
}

// Many exchanges one after the other on one HTTP/2 connection, as a
// signed-in client makes them: every one answered, the connection kept, and
// no stream reset by the client (servers count resets against a client).
TEST(HttpFetcher, SustainedHttp2RunKeepsOneConnection) {
  // The server does not keep the requests, as the echoed target and body already carry all that is
  // compared.
  HttpsServer server([](const HttpsServer::Request& r) { return ok(r.target + r.body); },
                     {.tls = true, .http2 = true, .record_requests = false});
  auto fetcher = ClientHttpFetcher::build(test_options());
  constexpr int kExchanges = 1500;
  int good = 0;
  std::string first_failure;
  for (int i = 0; i < kExchanges; ++i) {
    // Every third exchange is a POST, 500 of the 1500, so requests with and without a body
    // alternate on the same connection.
    const bool post = i % 3 == 0;
    const std::string n = std::to_string(i);
    auto r =
        post ? fetcher->fetch(server.url("/p"), "POST", {{"Content-Type", "text/plain"}}, bytes(n))
             : fetcher->fetch(server.url("/g" + n), "GET", {}, {});
    // The number travels in the body of a POST and in the path of a GET, so each exchange expects
    // its own answer: "/p3" for 3, "/g4" for 4.
    if (r && r->status == 200 && text(r->body) == (post ? "/p" + n : "/g" + n)) {
      ++good;
    } else if (first_failure.empty()) {
      // Keeps only the first failure for the final message, as later ones may just follow from it.
      first_failure = n + ": " + (r ? std::to_string(r->status) : r.error().display());
    }
  }
  EXPECT_EQ(good, kExchanges) << first_failure;
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(server.resets_received(), 0);
  EXPECT_EQ(server.goaways_sent(), 0);
}

TEST(HttpFetcher, StallsEndAtTheTotalTimeout) {
  HttpsServer server([](const HttpsServer::Request& r) {
    HttpsServer::Response resp;
    // The target picks where the server stalls: before it sends any headers, or after the headers
    // but before the body is complete.
    resp.stall_before_head = r.target == "/head";
    resp.stall_after_head = r.target == "/body";
    resp.body = "partial";
    return resp;
  });
  auto options = test_options();
  options.total_timeout = std::chrono::milliseconds(300);
  auto fetcher = ClientHttpFetcher::build(options);
  auto head = fetcher->fetch(server.url("/head"), "GET", {}, {});
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error().kind, FetchErrorKind::kRequest);
  // The client's text gives the time it waited, which varies by a few milliseconds.
  EXPECT_THAT(head.error().display(),
              ::testing::MatchesRegex("error issuing the request with http: Timeout was reached: "
                                      "Operation timed out after [0-9]+ milliseconds with 0 bytes "
                                      "received"));
  // The timeout is the same, but the headers have already arrived. The failure therefore counts as
  // one of reading the contents and is an internal error, not a request error.
  auto body = fetcher->fetch(server.url("/body"), "GET", {}, {});
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().display(),
            "internal error: Unexpected error when retrieving response contents");
}

TEST(HttpFetcher, BodyAboveTheCapFails) {
  HttpsServer server([](const HttpsServer::Request& r) {
    return ok(std::string(r.target == "/big" ? 1001 : 1000, 'x'));
  });
  auto options = test_options();
  // The cap is inclusive: 1000 bytes pass and 1001 fail. The caller gets an error and no shortened
  // body.
  options.max_body_bytes = 1000;
  auto fetcher = ClientHttpFetcher::build(options);
  auto fits = fetcher->fetch(server.url("/fits"), "GET", {}, {});
  ASSERT_TRUE(fits.has_value()) << fits.error().display();
  EXPECT_EQ(fits->body.size(), 1000u);
  auto big = fetcher->fetch(server.url("/big"), "GET", {}, {});
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().display(),
            "internal error: Unexpected error when retrieving response contents");

  // A request's own bound applies when it is the lower one.
  struct Case {
    const char* path;
    size_t bound;
    bool fits;
  };
  // The lower of the two limits decides. A bound of 999 refuses the 1000-byte body that the cap
  // allows, and a bound of 5000 does not lift the cap of 1000 for the 1001-byte body.
  for (const Case& c :
       {Case{"/fits", 1000, true}, Case{"/fits", 999, false}, Case{"/big", 5000, false}}) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bound));
    auto r = fetcher->fetch_bounded(server.url(c.path), "GET", {}, {}, c.bound);
    ASSERT_EQ(r.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(r.error().display(),
                "internal error: Unexpected error when retrieving response contents");
    }
  }
}

// "/r/N" redirects to "/r/N-1"; "/r/0" answers.
HttpsServer::Response chain(const HttpsServer::Request& r) {
  // Skips the three characters of "/r/" and reads the number, so "/r/10" gives 10. Text that is
  // not a number gives 0 and ends the chain.
  int n = std::atoi(r.target.substr(3).c_str());
  if (n == 0) return ok("end");
  HttpsServer::Response resp;
  // Odd steps answer 302 and even ones 307, so a long chain passes through both kinds of redirect.
  resp.status = n % 2 ? 302 : 307;
  resp.headers = {{"Location", "/r/" + std::to_string(n - 1)}};
  return resp;
}

TEST(HttpFetcher, FollowsAtMostTenRedirects) {
  HttpsServer server(chain);
  auto fetcher = ClientHttpFetcher::build(test_options());
  auto ten = fetcher->fetch(server.url("/r/10"), "GET", {}, {});
  ASSERT_TRUE(ten.has_value()) << ten.error().display();
  EXPECT_EQ(text(ten->body), "end");
  // The first request and ten redirects make eleven. The chain that starts at 11 needs one
  // redirect more and fails, without handing the caller the last redirect as an answer.
  EXPECT_EQ(server.requests().size(), 11u);
  auto eleven = fetcher->fetch(server.url("/r/11"), "GET", {}, {});
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().display(), "error issuing the request with http: too many redirects");
}

TEST(HttpFetcher, SeeOtherTurnsPostIntoGet) {
  HttpsServer server([](const HttpsServer::Request& r) {
    if (r.target == "/done") return ok("done");
    HttpsServer::Response resp;
    resp.status = 303;
    resp.headers = {{"Location", "/done"}};
    return resp;
  });
  auto fetcher = ClientHttpFetcher::build(test_options());
  auto resp = fetcher->fetch(server.url("/post"), "POST", {{"Content-Type", "text/plain"}},
                             bytes("payload"));
  ASSERT_TRUE(resp.has_value()) << resp.error().display();
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // After a 303 the next request is a GET with no body, and the Content-Type that described the
  // old body has to go with it.
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_TRUE(reqs[1].values("content-type").empty());
}

TEST(HttpFetcher, RedirectsLeavingTheOriginAreRefusedWithSessionHeaders) {
  HttpsServer other([](const HttpsServer::Request&) { return ok("other"); });
  HttpsServer plain([](const HttpsServer::Request&) { return ok("plain"); }, {.tls = false});
  // The handler refers to the two servers above. Declared after them, this server is destroyed
  // first, so the handler cannot run once they are gone.
  HttpsServer origin([&](const HttpsServer::Request& r) {
    HttpsServer::Response resp;
    resp.status = 302;
    if (r.target == "/same") resp.headers = {{"Location", "/end"}};
    if (r.target == "/cross") resp.headers = {{"Location", other.url("/landed")}};
    if (r.target == "/plain") resp.headers = {{"Location", plain.url("/landed")}};
    if (r.target == "/end") return ok("end");
    return resp;
  });
  auto fetcher = ClientHttpFetcher::build(test_options());
  struct Case {
    const char* path;
    bool session;
    const char* want_body;  // nullptr: refused
  };
  // Without a session header a redirect may lead to another origin, even to plain http. With one,
  // only the redirect within the origin is followed.
  constexpr Case kCases[] = {
      {"/same", true, "end"},    {"/cross", false, "other"}, {"/plain", false, "plain"},
      {"/cross", true, nullptr}, {"/plain", true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + (c.session ? " with session" : ""));
    HeaderMap headers = {{"X-Other", "1"}};
    // The path decides which header is sent: "/cross" carries the session id and the other paths
    // Authorization, so both are shown to stop a redirect.
    if (c.session)
      headers.emplace(c.path[1] == 'c' ? "X-Marrowind-Session-Id" : "Authorization", "S1");
    const size_t other_before = other.requests().size() + plain.requests().size();
    auto resp = fetcher->fetch(origin.url(c.path), "GET", headers, {});
    if (c.want_body) {
      ASSERT_TRUE(resp.has_value()) << resp.error().display();
      EXPECT_EQ(text(resp->body), c.want_body);
    } else {
      ASSERT_FALSE(resp.has_value());
      EXPECT_EQ(resp.error().kind, FetchErrorKind::kRequest);
      // An error alone would not be enough: neither target may have received a request, since that
      // request could have carried the session header along.
      EXPECT_EQ(other.requests().size() + plain.requests().size(), other_before);
    }
  }
}

TEST(HttpFetcher, HttpsProxyFromTheEnvironmentCarriesTheRequest) {
  HttpsServer server([](const HttpsServer::Request&) { return ok("via proxy"); });
  ConnectProxy proxy;
  setenv("HTTPS_PROXY", proxy.url().c_str(), 1);
  auto from_env = ProxySettings::from_environment();
  // The settings are already copied into from_env, so the variable can go at once and does not
  // reach later tests.
  unsetenv("HTTPS_PROXY");
  EXPECT_EQ(from_env.https, proxy.url());
  auto options = test_options();
  options.proxies = from_env;
  auto fetcher = ClientHttpFetcher::build(options);
  auto resp = fetcher->fetch(server.url("/p"), "GET", {}, {});
  ASSERT_TRUE(resp.has_value()) << resp.error().display();
  EXPECT_EQ(text(resp->body), "via proxy");
  // The proxy is asked to connect to a host and port and does not see the path, because the
  // request itself runs inside the TLS tunnel.
  EXPECT_THAT(proxy.targets(), ElementsAre("localhost:" + std::to_string(server.port())));

  // The proxy stays configured, but the host is now exempt. A new fetcher is built to take the
  // changed options, and the proxy's count stays at one.
  options.proxies.no_proxy = "localhost";
  auto direct = ClientHttpFetcher::build(options)->fetch(server.url("/d"), "GET", {}, {});
  ASSERT_TRUE(direct.has_value()) << direct.error().display();
  EXPECT_EQ(proxy.targets().size(), 1u);
}

TEST(HttpFetcher, ErrorTextsAndDebugForms) {
  FetchError request{FetchErrorKind::kRequest, "error sending request"};
  // Causes are added after the message, separated by a colon. The display text shows their quotes
  // as they are, while the debug form escapes them.
  request.causes = {"tcp \"reset\""};
  const struct {
    FetchError error;
    std::string display, debug;
  } cases[] = {
      {request, "error issuing the request with http: error sending request: tcp \"reset\"",
       R"(Request("error sending request: tcp \"reset\""))"},
      {{FetchErrorKind::kInjectedRequest, ""},
       "error issuing the request with host plugin",
       "InjectedRequest"},
      {{FetchErrorKind::kInternal, "invalid http method"},
       "internal error: invalid http method",
       R"(Internal("invalid http method"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
  EXPECT_EQ(cases[1].error.redacted_display(), "error issuing the request with host plugin");
}

TEST(HttpFetcher, RedactedDisplayNeverShowsTheUrl) {
  // A port nobody listens on: bind one and close it again.
  uint16_t port;
  {
    // The server lives only in this block. Leaving it frees the port, so the connection below is
    // refused at once and does not run into a timeout.
    HttpsServer gone([](const HttpsServer::Request&) { return ok(); });
    port = gone.port();
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secret-path";
  auto resp = ClientHttpFetcher::build(test_options())->fetch(url, "GET", {}, {});
  ASSERT_FALSE(resp.has_value());
  const FetchError& e = resp.error();
  EXPECT_TRUE(e.connect_failure);
  // The error still carries the full URL for callers that need it; only the redacted text leaves
  // it out, the path included.
  EXPECT_EQ(e.url, url);
  EXPECT_EQ(e.redacted_display(),
            "error issuing the request with http: Couldn't connect to server");
  // This text fails as a URL before any connection is tried, and the redacted message does not
  // repeat it.
  auto builder = ClientHttpFetcher::build(test_options())->fetch("nope", "GET", {}, {});
  ASSERT_FALSE(builder.has_value());
  EXPECT_EQ(builder.error().redacted_display(),
            "error issuing the request with http: bad data provided to builder");
}

TEST(HttpFetcher, UnusableUrlsFailAsRequestErrors) {
  auto fetcher = ClientHttpFetcher::build(test_options());
  // Covers an empty text, texts without a scheme, schemes other than http and https, and a URL
  // without a host. They are all request errors, unlike a bad method or header, which is an
  // internal one.
  constexpr const char* kUrls[] = {
      "", "not a url", "/api/v1", "file:///etc/passwd", "ftp://localhost/x", "https://"};
  for (const char* u : kUrls) {
    SCOPED_TRACE(u);
    auto resp = fetcher->fetch(u, "GET", {}, {});
    ASSERT_FALSE(resp.has_value());
    EXPECT_EQ(resp.error().kind, FetchErrorKind::kRequest);
  }
  // A certificate from an unknown authority is refused.
  HttpsServer server([](const HttpsServer::Request&) { return ok(); });
  auto options = test_options();
  // Drops the trust in the test authority that test_options sets up, so the server's certificate
  // is no longer accepted.
  options.ca_file.clear();
  auto untrusted = ClientHttpFetcher::build(options)->fetch(server.url("/"), "GET", {}, {});
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().kind, FetchErrorKind::kRequest);
}

}  // namespace
}  // namespace qv::http_fetcher
