/*
 * Serves scripted HTTP answers, and CONNECT tunnels, on loopback ports that the system picks. One
 * Acceptor per server runs an accept thread and gives each connection its own thread, which speaks
 * HTTP/1.1 or, when ALPN chose it, HTTP/2 through nghttp2. Both paths build a Request, pass it
 * through Impl::handle to the test's handler and write the Response back. Certificates come from
 * one authority made on first use and shared by the whole process. Tear-down has a fixed order:
 * release the stalled connections, join the threads, then free what they used.
 */
#include "qv/test_https/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace qv::test_https {
namespace {

// For failures in set-up that a test cannot go on from; prints OpenSSL's queued errors as well,
// then aborts the whole process.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "test server: %s\n", what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

// The one instance lives in pki() and is kept until the process ends, so servers can use its keys
// and certificates without owning them.
struct Pki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca_cert = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* leaf_cert = nullptr;
  std::string ca_file;
};

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives the extension code both certificates: "hash" is computed from the subject's
  // public key and "keyid" is read from the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) die("extension");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Makes a self-signed certificate when issuer and issuer_key are null, otherwise one signed by the
// issuer. The public key has to be set before the extensions, because the subject key identifier
// is a hash of it.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial,
                bool ca) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour back tolerates small clock differences; the end is seven days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : cert;
  if (ca) {
    add_ext(cert, iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert, iss, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert, iss, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, iss, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, iss, NID_ext_key_usage, "serverAuth");
    // Clients check the host against these names, so both url() and loopback_url() match the
    // certificate.
    add_ext(cert, iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_ext(cert, iss, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers every field set above.
  if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) die("sign");
  return cert;
}

const Pki& pki() {
  // A function-local static is initialised once even when several threads arrive together, so all
  // servers in the process share one authority and one CA file.
  static Pki p = [] {
    Pki k;
    k.ca_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    k.leaf_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!k.ca_key || !k.leaf_key) die("keygen");
    // The CA must exist first, since the leaf copies its name and key identifier and is signed
    // with its key.
    k.ca_cert = make_cert(k.ca_key, "qv test CA", nullptr, nullptr, 1, true);
    k.leaf_cert = make_cert(k.leaf_key, "localhost", k.ca_cert, k.ca_key, 2, false);
    char dir[] = "/tmp/qv-test-ca-XXXXXX";
    if (!mkdtemp(dir)) die("mkdtemp");
    // Removed when the process ends: a folder per process would pile up.
    static const struct RemovedAtExit {
      std::string dir;
      ~RemovedAtExit() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    } folder{dir};
    k.ca_file = std::string(dir) + "/ca.pem";
    FILE* f = std::fopen(k.ca_file.c_str(), "w");
    if (!f || !PEM_write_X509(f, k.ca_cert)) die("write CA");
    std::fclose(f);
    return k;
  }();
  return p;
}

// Picks the protocol from the client's list, in which each name follows a length byte. For 2 "h2"
// 8 "http/1.1", i goes 0, 3, 12 and then ends the loop. arg is only a flag: non-null means HTTP/2
// is wanted. The result points into the client's list, as OpenSSL permits.
int alpn_select(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                unsigned int inlen, void* arg) {
  const bool h2 = arg != nullptr;
  for (unsigned i = 0; i < inlen;) {
    unsigned len = in[i];
    std::string_view proto(reinterpret_cast<const char*>(in + i + 1), len);
    if ((h2 && proto == "h2") || (!h2 && proto == "http/1.1")) {
      *out = in + i + 1;
      *outlen = static_cast<unsigned char>(len);
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + len;
  }
  // Fall back to HTTP/1.1 when h2 was asked for but not offered.
  for (unsigned i = 0; i < inlen;) {
    unsigned len = in[i];
    if (std::string_view(reinterpret_cast<const char*>(in + i + 1), len) == "http/1.1") {
      *out = in + i + 1;
      *outlen = static_cast<unsigned char>(len);
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + len;
  }
  // The handshake goes on without a protocol, and serve() then speaks HTTP/1.1.
  return SSL_TLSEXT_ERR_NOACK;
}

int listen_loopback(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The zeroed port asks the system for a free one, which getsockname reads back below, so servers
  // running side by side do not collide.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
  if (listen(fd, 64) != 0) die("listen");
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// Changes ASCII letters only and so does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Accept loop plus one thread per connection; stop() wakes everything.
class Acceptor {
 public:
  using OnConnection = std::function<void(int fd)>;
  explicit Acceptor(OnConnection on) : on_(std::move(on)) {
    // TLS writes to a peer that has gone must fail, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    // The socket is already listening when the constructor returns, so port() is valid and a
    // client may connect before the loop first runs.
    fd_ = listen_loopback(&port_);
    if (pipe(wake_) != 0) die("pipe");
    // Started in the body, when the members declared after thread_ that the loop uses are built
    // too.
    thread_ = std::thread([this] { loop(); });
  }
  ~Acceptor() { stop(); }
  void stop() {
    // Lets the destructor run after an explicit stop() without joining or closing anything twice.
    if (stopped_.exchange(true)) return;
    (void)!write(wake_[1], "x", 1);
    // Once the accept thread has ended, no connection or worker can be added, so the lists below
    // are complete.
    thread_.join();
    {
      std::lock_guard lock(mu_);
      // Wakes workers blocked on their socket. It only shuts down, because each worker closes its
      // own descriptor.
      for (int fd : conns_) shutdown(fd, SHUT_RDWR);
    }
    // Joined without holding mu_, which each worker needs to finish; holding it here would
    // deadlock.
    for (auto& t : workers_) t.join();
    close(fd_);
    close(wake_[0]);
    close(wake_[1]);
  }
  uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  void loop() {
    for (;;) {
      // Waits without a timeout on the listener and on the wake pipe, so stop() ends the loop at
      // once.
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Answers go out in several writes (head, body, HTTP/2 frames); without
      // this each exchange waits for the peer's delayed acknowledgement.
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ++accepted_;
      // Held to the end of this pass, so stop() and finishing workers see conns_ in a consistent
      // state.
      std::lock_guard lock(mu_);
      conns_.push_back(c);
      // A finished thread stays in workers_ until stop() joins it.
      workers_.emplace_back([this, c] {
        on_(c);
        std::lock_guard l(mu_);
        // Removed and closed under one lock, so stop() cannot shut down a number that the system
        // has already given to another socket.
        std::erase(conns_, c);
        close(c);
      });
    }
  }
  OnConnection on_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopped_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::mutex mu_;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
};

}  // namespace

const std::string& test_ca_file() { return pki().ca_file; }

std::vector<std::string> HttpsServer::Request::values(std::string_view name) const {
  std::vector<std::string> out;
  // Stored names are in lower case already: serve_h1 converts them and HTTP/2 requires it. Only
  // the argument needs folding, and repeated headers give several values in received order.
  for (const auto& [n, v] : headers)
    if (n == lower(name)) out.push_back(v);
  return out;
}

// State shared by a server's connection threads. mu guards released and requests; the handler and
// the options are set before the first connection and only read afterwards.
struct HttpsServer::Impl {
  Handler handler;
  Options options;
  SSL_CTX* ctx = nullptr;
  mutable std::mutex mu;
  std::condition_variable released_cv;
  bool released = false;
  std::vector<Request> requests;
  std::unique_ptr<Acceptor> acceptor;
  std::atomic<int> resets{0};
  std::atomic<int> goaways{0};

  // Byte stream over a socket, with or without TLS.
  struct Stream {
    int fd;
    SSL* ssl = nullptr;
    // Both branches return 0 or less on a closed or failed connection, so callers need a single
    // test.
    int read(char* buf, int n) {
      return ssl ? SSL_read(ssl, buf, n)
                 : static_cast<int>(::recv(fd, buf, static_cast<size_t>(n), 0));
    }
    // Loops because a socket may take only part of the data; false means the peer can no longer be
    // written to.
    bool write_all(std::string_view data) {
      while (!data.empty()) {
        int w = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                    : static_cast<int>(::send(fd, data.data(), data.size(), MSG_NOSIGNAL));
        if (w <= 0) return false;
        data.remove_prefix(static_cast<size_t>(w));
      }
      return true;
    }
  };

  void wait_release() {
    std::unique_lock lock(mu);
    // The predicate covers spurious wake-ups and a release that came before the wait began.
    released_cv.wait(lock, [&] { return released; });
  }

  // Records before answering, so a client that has its answer finds the request in requests(). The
  // handler runs outside the lock and may itself call requests(), and connections may run it at
  // the same time.
  Response handle(const Request& r) {
    if (options.record_requests) {
      std::lock_guard lock(mu);
      requests.push_back(r);
    }
    return handler(r);
  }

  void serve(int fd) {
    Stream s{fd};
    if (options.tls) {
      s.ssl = SSL_new(ctx);
      SSL_set_fd(s.ssl, fd);
      if (SSL_accept(s.ssl) <= 0) {
        // SSL_set_fd leaves the descriptor with the caller, so freeing the SSL does not close it;
        // the Acceptor's worker does that.
        SSL_free(s.ssl);
        return;
      }
      const unsigned char* proto = nullptr;
      unsigned len = 0;
      // Without a chosen protocol the length stays 0, which does not equal "h2" and leads to
      // HTTP/1.1.
      SSL_get0_alpn_selected(s.ssl, &proto, &len);
      if (std::string_view(reinterpret_cast<const char*>(proto), len) == "h2") {
        serve_h2(s);
      } else {
        serve_h1(s);
      }
      SSL_shutdown(s.ssl);
      SSL_free(s.ssl);
    } else {
      serve_h1(s);
    }
  }

  // Serves requests one after another until the client closes, a read or write fails, a body is
  // too large or an answer stalls. Bytes beyond the current request stay in the buffer, so
  // pipelined requests work.
  void serve_h1(Stream& s) {
    std::string in;
    char buf[16384];
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        int n = s.read(buf, sizeof buf);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
      }
      Request r;
      r.version = "HTTP/1.1";
      // A view into the input buffer, so all that is needed from it must be copied before the
      // erase below.
      std::string_view head(in.data(), end);
      size_t line_end = head.find("\r\n");
      std::string_view first = head.substr(0, line_end);
      // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4
      // on.
      size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
      r.method = std::string(first.substr(0, sp1));
      r.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
      size_t content_length = 0;
      bool expect_continue = false;
      // A request without headers has no line end in head, and the loop is then skipped.
      size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        // The last header's line end belongs to the blank line that was cut off, so that line runs
        // to the end of head.
        if (e == std::string_view::npos) e = head.size();
        std::string_view line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        std::string name = lower(line.substr(0, colon));
        std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (name == "content-length") {
          r.has_content_length = true;
          content_length = std::strtoul(std::string(value).c_str(), nullptr, 10);
        }
        if (name == "host") r.authority = std::string(value);
        if (name == "expect" && lower(value) == "100-continue") expect_continue = true;
        r.headers.emplace_back(name, std::string(value));
        pos = e + 2;
      }
      in.erase(0, end + 4);
      // Tested before any more of the body is read, so the announced size alone is enough to
      // refuse it.
      if (content_length > options.max_body_bytes) {
        (void)s.write_all("HTTP/1.1 413 Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      // The interim answer is sent only while part of the body is still due; a client that has
      // sent it all gets just the final one.
      if (expect_continue && in.size() < content_length &&
          !s.write_all("HTTP/1.1 100 Continue\r\n\r\n"))
        return;
      while (in.size() < content_length) {
        int n = s.read(buf, sizeof buf);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
      }
      r.body = in.substr(0, content_length);
      // What remains is the start of the next request.
      in.erase(0, content_length);

      Response resp = handle(r);
      if (resp.stall_before_head) {
        // Nothing has been sent yet, so the client sees an open connection with no answer until
        // the server is destroyed.
        wait_release();
        return;
      }
      std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " Status\r\n";
      bool has_length = false;
      for (const auto& [n, v] : resp.headers) {
        // A length given by the handler is sent as it is, even if it differs from the body.
        has_length = has_length || lower(n) == "content-length";
        out += n + ": " + v + "\r\n";
      }
      if (!has_length) {
        // For a stall the length promises 1000 bytes more than are sent: the body "hi" is
        // announced as 1002, and the client goes on waiting for the rest.
        size_t announced = resp.body.size() + (resp.stall_after_head ? 1000 : 0);
        out += "Content-Length: " + std::to_string(announced) + "\r\n";
      }
      out += "\r\n";
      out += resp.body;
      if (!s.write_all(out)) return;
      if (resp.stall_after_head) {
        wait_release();
        return;
      }
    }
  }

  // One request and its answer. The body is kept here because nghttp2 fetches it in pieces after
  // the handler has returned; sent marks how far it has got.
  struct H2Stream {
    Request request;
    std::string body_out;
    size_t sent = 0;
  };
  // Handed to every callback as its user pointer. It lives on serve_h2's stack and so outlasts the
  // session that refers to it.
  struct H2Conn {
    Impl* impl;
    Stream* stream;
    std::map<int32_t, H2Stream> streams;
  };

  static ssize_t h2_send(nghttp2_session*, const uint8_t* data, size_t len, int, void* user) {
    auto* c = static_cast<H2Conn*>(user);
    // write_all blocks until everything is written, so this reports either the full length or a
    // failure.
    if (!c->stream->write_all(std::string_view(reinterpret_cast<const char*>(data), len)))
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    return static_cast<ssize_t>(len);
  }
  static int h2_begin_headers(nghttp2_session*, const nghttp2_frame* f, void* user) {
    auto* c = static_cast<H2Conn*>(user);
    // Creates the stream's entry, which the header and data callbacks then fill.
    if (f->hd.type == NGHTTP2_HEADERS) c->streams[f->hd.stream_id].request.version = "HTTP/2";
    return 0;
  }
  static int h2_header(nghttp2_session*, const nghttp2_frame* f, const uint8_t* name,
                       size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    auto* c = static_cast<H2Conn*>(user);
    Request& r = c->streams[f->hd.stream_id].request;
    std::string n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":method")
      r.method = v;
    else if (n == ":path")
      r.target = v;
    else if (n == ":authority")
      r.authority = v;
    else if (n[0] != ':') {
      if (n == "content-length") r.has_content_length = true;
      r.headers.emplace_back(n, v);
    }
    return 0;
  }
  static int h2_data(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len,
                     void* user) {
    auto* c = static_cast<H2Conn*>(user);
    std::string& body = c->streams[id].request.body;
    // The failure makes nghttp2_session_mem_recv return an error, which ends the loop in serve_h2
    // and with it the whole connection. A body of exactly the limit still passes.
    if (body.size() + len > c->impl->options.max_body_bytes) return NGHTTP2_ERR_CALLBACK_FAILURE;
    body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }
  static ssize_t h2_read_body(nghttp2_session*, int32_t id, uint8_t* buf, size_t length,
                              uint32_t* flags, nghttp2_data_source*, void* user) {
    auto* c = static_cast<H2Conn*>(user);
    H2Stream& st = c->streams[id];
    // Copies the next piece. If 16384 bytes fit at a time, a body of 20000 goes out as 16384 and
    // then 3616, the second marked as the end. An empty body is marked at once.
    size_t n = std::min(length, st.body_out.size() - st.sent);
    std::memcpy(buf, st.body_out.data() + st.sent, n);
    st.sent += n;
    if (st.sent == st.body_out.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
  static int h2_frame_sent(nghttp2_session*, const nghttp2_frame* f, void* user) {
    if (f->hd.type == NGHTTP2_GOAWAY) ++static_cast<H2Conn*>(user)->impl->goaways;
    return 0;
  }
  // Answers a request once its last frame is in: HEADERS when there is no body, otherwise the
  // final DATA. The handler runs inside the receive call, so the requests of one connection are
  // handled one at a time.
  static int h2_frame(nghttp2_session* session, const nghttp2_frame* f, void* user) {
    auto* c = static_cast<H2Conn*>(user);
    if (f->hd.type == NGHTTP2_RST_STREAM) ++c->impl->resets;
    if ((f->hd.type != NGHTTP2_HEADERS && f->hd.type != NGHTTP2_DATA) ||
        !(f->hd.flags & NGHTTP2_FLAG_END_STREAM))
      return 0;
    H2Stream& st = c->streams[f->hd.stream_id];
    Response resp = c->impl->handle(st.request);
    // Must outlive this call, unlike the header texts, which nghttp2 copies on submission.
    st.body_out = resp.body;
    std::vector<std::string> keep;
    keep.reserve(2);  // the name-value pairs point into these texts
    keep.push_back(std::to_string(resp.status));
    std::vector<nghttp2_nv> nva;
    auto nv = [&](const std::string& n, const std::string& v) {
      nva.push_back({const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(n.data())),
                     const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(v.data())), n.size(),
                     v.size(), NGHTTP2_NV_FLAG_NONE});
    };
    static const std::string kStatus = ":status";
    // HTTP/2 requires pseudo-headers to come before ordinary ones.
    nv(kStatus, keep[0]);
    std::vector<std::string> names;
    // Without the reserve, growth could move short strings and leave earlier pairs pointing at
    // freed memory.
    names.reserve(resp.headers.size());
    bool has_length = false;
    for (const auto& [n, v] : resp.headers) {
      // HTTP/2 does not allow upper-case header names.
      names.push_back(lower(n));
      has_length = has_length || names.back() == "content-length";
      nv(names.back(), v);
    }
    // As servers do, and as the HTTP/1.1 answers here do.
    static const std::string kLength = "content-length";
    if (!has_length) {
      keep.push_back(std::to_string(st.body_out.size()));
      nv(kLength, keep.back());
    }
    nghttp2_data_provider prd{};
    prd.read_callback = &h2_read_body;
    // Only queues the answer; the next nghttp2_session_send in serve_h2 writes it out.
    nghttp2_submit_response(session, f->hd.stream_id, nva.data(), nva.size(), &prd);
    return 0;
  }

  static int h2_stream_close(nghttp2_session*, int32_t id, uint32_t, void* user) {
    // Runs for finished and for reset streams, so a long connection does not collect old bodies.
    static_cast<H2Conn*>(user)->streams.erase(id);
    return 0;
  }

  void serve_h2(Stream& s) {
    H2Conn conn{this, &s, {}};
    nghttp2_session_callbacks* cbs;
    nghttp2_session_callbacks_new(&cbs);
    nghttp2_session_callbacks_set_send_callback(cbs, &h2_send);
    nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &h2_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(cbs, &h2_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &h2_data);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &h2_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &h2_stream_close);
    nghttp2_session_callbacks_set_on_frame_send_callback(cbs, &h2_frame_sent);
    nghttp2_session* session;
    nghttp2_session_server_new(&session, cbs, &conn);
    // The session holds its own copy of the callbacks.
    nghttp2_session_callbacks_del(cbs);
    nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
    nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
    char buf[16384];
    while (nghttp2_session_want_read(session) || nghttp2_session_want_write(session)) {
      // Sending comes before the blocking read. The first pass sends the settings, and later ones
      // send the answers queued by the previous receive, which the client may be waiting for
      // before it writes again.
      if (nghttp2_session_send(session) != 0) break;
      int n = s.read(buf, sizeof buf);
      if (n <= 0) break;
      if (nghttp2_session_mem_recv(session, reinterpret_cast<uint8_t*>(buf),
                                   static_cast<size_t>(n)) < 0)
        break;
    }
    nghttp2_session_del(session);
  }
};

// The acceptor is created last, because a connection may arrive at once and needs the handler,
// options and TLS context in place. Its threads keep a plain pointer to Impl, which stays put
// since the server can be neither copied nor moved.
HttpsServer::HttpsServer(Handler handler, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = options;
  if (options.tls) {
    const Pki& k = pki();
    impl_->ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(impl_->ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(impl_->ctx, k.leaf_cert) != 1 ||
        SSL_CTX_use_PrivateKey(impl_->ctx, k.leaf_key) != 1)
      die("server certificate");
    SSL_CTX_set_alpn_select_cb(impl_->ctx, &alpn_select,
                               options.http2 ? reinterpret_cast<void*>(1) : nullptr);
  }
  impl_->acceptor = std::make_unique<Acceptor>([impl = impl_.get()](int fd) { impl->serve(fd); });
}

HttpsServer::~HttpsServer() {
  {
    std::lock_guard lock(impl_->mu);
    // Set under the lock, so a thread about to wait cannot miss the notification.
    impl_->released = true;
  }
  impl_->released_cv.notify_all();
  // Must follow the release: a stalled thread waits on the condition variable, which a socket
  // shutdown does not wake, and joining it first would hang. The context is freed only after all
  // threads have ended.
  impl_->acceptor->stop();
  if (impl_->ctx) SSL_CTX_free(impl_->ctx);
}

uint16_t HttpsServer::port() const { return impl_->acceptor->port(); }

std::string HttpsServer::url(std::string_view path) const {
  return std::string(impl_->options.tls ? "https" : "http") +
         "://localhost:" + std::to_string(port()) + std::string(path);
}

std::string HttpsServer::loopback_url(std::string_view path) const {
  return std::string(impl_->options.tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<HttpsServer::Request> HttpsServer::requests() const {
  std::lock_guard lock(impl_->mu);
  // Returns a copy made under the lock, so a test can inspect it while connections go on.
  return impl_->requests;
}

// Counts at accept, so a connection whose TLS handshake fails later is included.
int HttpsServer::connections() const { return impl_->acceptor->accepted(); }
int HttpsServer::resets_received() const { return impl_->resets.load(); }
int HttpsServer::goaways_sent() const { return impl_->goaways.load(); }

struct ConnectProxy::Impl {
  mutable std::mutex mu;
  std::vector<std::string> targets;
  std::unique_ptr<Acceptor> acceptor;

  // Reads one CONNECT request, dials the port on loopback and then relays bytes until either side
  // ends. The client's descriptor is closed by the Acceptor, the upstream one here.
  void serve(int fd) {
    std::string in;
    char buf[16384];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    std::string_view first(in.data(), in.find("\r\n"));
    // Other methods get no answer; the connection is just closed.
    if (first.rfind("CONNECT ", 0) != 0) return;
    // "CONNECT " is 8 characters long. In "CONNECT localhost:8443 HTTP/1.1" the next space is at
    // 22, which leaves the 14 characters "localhost:8443".
    std::string target(first.substr(8, first.find(' ', 8) - 8));
    {
      std::lock_guard lock(mu);
      // Recorded before the host is checked, so refused targets show up in targets() too.
      targets.push_back(target);
    }
    size_t colon = target.rfind(':');
    std::string host = target.substr(0, colon);
    if (host != "localhost" && host != "127.0.0.1") {
      (void)!send(fd, "HTTP/1.1 403 Forbidden\r\n\r\n", 26, MSG_NOSIGNAL);
      return;
    }
    int up = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(target.substr(colon + 1).c_str())));
    if (connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(up);
      (void)!send(fd, "HTTP/1.1 502 Bad Gateway\r\n\r\n", 28, MSG_NOSIGNAL);
      return;
    }
    static constexpr std::string_view kOk = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!send(fd, kOk.data(), kOk.size(), MSG_NOSIGNAL);
    // A client may send its first tunnel bytes along with the request; they have to go upstream
    // before anything read later.
    std::string rest = in.substr(end + 4);
    if (!rest.empty()) (void)!send(up, rest.data(), rest.size(), MSG_NOSIGNAL);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) break;
      bool ok = true;
      for (int i = 0; i < 2 && ok; ++i) {
        // Hang-ups and errors count as readable, so the recv below reports them and ends the
        // tunnel.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
        // 1 - i is the other side. An end or error in one direction closes both.
        ok = n > 0 && send(fds[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
      }
      if (!ok) break;
    }
    close(up);
  }
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
  impl_->acceptor = std::make_unique<Acceptor>([impl = impl_.get()](int fd) { impl->serve(fd); });
}

// Joins the threads while the Impl they point to is still whole. The shutdown makes a relay's poll
// return and its recv see the end.
ConnectProxy::~ConnectProxy() { impl_->acceptor->stop(); }

std::string ConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor->port());
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->targets;
}

}  // namespace qv::test_https
