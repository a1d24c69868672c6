// The hall's HTTP server: every connection read by one event loop under
// limits (the header's size, a deadline for the whole request, connections
// per address and in all), each whole request answered by a worker in order,
// or at once from memory when its answer is kept and still holds.
// A slow or hostile client holds a few kilobytes and one connection, never a
// thread; a request costs its handler only once it has fully arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace hall::http {

// Header names compare without case.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, NoCase>;
using Params = std::multimap<std::string, std::string>;

struct Request {
    std::string method, target, path, body, remote_addr;
    Headers headers;
    Params params;
    std::smatch matches;  // the route's groups, into path

    bool has_header(const std::string& key) const { return headers.count(key) > 0; }
    std::string get_header_value(const std::string& key, size_t i = 0) const;
    size_t get_header_value_count(const std::string& key) const { return headers.count(key); }
    bool has_param(const std::string& key) const { return params.count(key) > 0; }
    std::string get_param_value(const std::string& key, size_t i = 0) const;
};

struct Response {
    int status = -1;
    Headers headers;
    std::string body;
    std::shared_ptr<const std::string> shared;  // a body kept elsewhere (the site's files)

    void set_header(const std::string& key, const std::string& value);
    void set_content(std::string text, const std::string& type);
    void set_redirect(const std::string& to, int code = 302);
};

// Hands the request's body to receive, in pieces; false when receive stopped.
using ContentReceiver = std::function<bool(const char*, size_t)>;
using ContentReader = std::function<bool(const ContentReceiver&)>;
using Handler = std::function<void(const Request&, Response&)>;
using ReaderHandler = std::function<void(const Request&, Response&, const ContentReader&)>;
// A refusal decided from the request's line and headers, before its body is
// read (and before any 100 Continue): status > 0 refuses.
using Precheck = std::function<void(const Request&, Response&)>;
using ExceptionHandler = std::function<void(const Request&, Response&, std::exception_ptr)>;
// A number that changes whenever the data a route answers from changes;
// nullopt when it cannot be told cheaply (the answer is then made each time).
using Version = std::function<std::optional<uint64_t>()>;

struct Limits {
    size_t linemax = 8 << 10;     // the request line: 414 past it
    size_t fieldmax = 8 << 10;    // one header line: 431
    size_t fieldsmax = 100;       // header lines: 431
    size_t headermax = 32 << 10;  // the line and the headers together: 431
    size_t bodymax = 1 << 20;     // 413
    // Bodies being received at once, in all: past it 503 at once.
    size_t bodiesmax = 64 << 20;
    std::chrono::seconds request{30};  // from a request's first byte to its last
    std::chrono::seconds idle{5};      // a kept-alive connection waiting for its next request
    std::chrono::seconds write{30};    // an answer's sending
    size_t peraddress = 32;            // connections from one address: 429 past it
    size_t connections = 1024;         // connections in all: 503 past it
    // Connections from a loopback peer are a proxy's: its X-Real-IP is the
    // address counted, for each request it sends.
    bool proxied = false;
    int quickworkers = 4;                       // threads for the quick requests
    int heavyworkers = 8;                       // threads for the requests with a body reader
    std::chrono::milliseconds heavywait{5000};  // a heavy request's wait for a thread before 503
    size_t keptmax = 4 << 20;                   // bytes of answers kept to be sent again
};

class Server {
  public:
    explicit Server(Limits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Routes: pattern is a regex the whole path must match.
    void Get(const std::string& pattern, Handler h);
    // A route whose answer depends on the request's target and on data whose
    // version says when it changed: a 200 is kept and sent again, from the
    // event loop, while the version holds.
    void Get(const std::string& pattern, Handler h, Version version);
    void Post(const std::string& pattern, Handler h);
    void Post(const std::string& pattern, ReaderHandler h, Precheck precheck = {});
    // A route of its own for one method (the site's redirect and marker).
    void route(const std::string& method, const std::string& pattern, Handler h);
    // Serves dir's files under prefix ("/play").
    void set_mount_point(const std::string& prefix, const std::string& dir);
    // Headers on the pages of the mount point that are HTML.
    void set_page_headers(Headers h);
    // Fills the body of an answer that has none (an error).
    void set_error_handler(Handler h);
    void set_exception_handler(ExceptionHandler h);
    // Runs on every answer a handler made.
    void set_post_routing_handler(Handler h);
    // The address the per-address cap counts for a request (a trusted proxy's
    // X-Real-IP); the peer's when unset or empty.
    void set_address(std::function<std::string(const Request&)> f);

    // The bound port (port 0: a free one), or 0 with errno set.
    int bind(const std::string& host, int port);
    // Serves until stop(): then stops listening, answers the requests that
    // have arrived and returns.
    bool listen_after_bind();
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace hall::http
