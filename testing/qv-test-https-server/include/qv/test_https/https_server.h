// File: qv/test_https/https_server.h
//
// Test-only stand-ins for remote HTTP parties: a loopback HTTP(S) server with a
// throwaway certificate authority (HTTP/1.1, and HTTP/2 through ALPN when
// asked) and a small CONNECT proxy.
//
//   qv::test_https::HttpsServer server([](const HttpsServer::Request& r) {
//     return HttpsServer::Response{.status = 200, .body = "hi"};
//   });
//   fetch(server.url("/path"), ...) with ca_file = qv::test_https::test_ca_file();
//   EXPECT_EQ(server.requests().at(0).method, "GET");
//
// A response may stall before its head or after its head; a stalled
// connection is released when the server is destroyed (never on a clock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test_https {

// PEM file of the throwaway CA that signed the servers' certificate (for
// "localhost" and 127.0.0.1). Created once per process.
const std::string& test_ca_file();

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class HttpsServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::string version;  // "HTTP/1.1" or "HTTP/2"
    HeaderList headers;   // names in lower case, in received order
    std::string body;
    bool has_content_length = false;
    std::string authority;  // the Host header (HTTP/1.1) or ":authority" (HTTP/2)
    std::vector<std::string> values(std::string_view name) const;
  };
  struct Response {
    int status = 200;
    HeaderList headers;  // written as given (raw bytes allowed)
    std::string body;
    bool stall_before_head = false;
    bool stall_after_head = false;  // sends the head and part of the body
  };
  using Handler = std::function<Response(const Request&)>;
  struct Options {
    bool tls = true;
    bool http2 = false;           // offer h2 through ALPN
    bool record_requests = true;  // keep every request for requests()
    // A request whose body is larger is answered 413 and its connection closed.
    size_t max_body_bytes = size_t{16} << 20;
  };

  explicit HttpsServer(Handler handler) : HttpsServer(std::move(handler), Options()) {}
  HttpsServer(Handler handler, Options options);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  uint16_t port() const;
  // "https://localhost:PORT" + path (or http:// without TLS).
  std::string url(std::string_view path = "/") const;
  // The same on the loopback address: "https://127.0.0.1:PORT" + path.
  std::string loopback_url(std::string_view path = "/") const;
  std::vector<Request> requests() const;
  // Number of TCP connections accepted so far.
  int connections() const;
  // HTTP/2: RST_STREAM frames received from clients, GOAWAY frames sent.
  int resets_received() const;
  int goaways_sent() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An HTTP proxy that serves CONNECT tunnels to loopback ports only.
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;
  std::string url() const;                   // "http://127.0.0.1:PORT"
  std::vector<std::string> targets() const;  // CONNECT targets, in order

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::test_https
