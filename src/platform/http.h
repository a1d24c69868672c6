// An exchange with a web server the player named (a hall of fame), made on a
// thread of the platform's own so that the frame loop never waits on the
// network. A client makes one exchange at a time; the frame loop starts it and
// asks each frame whether it has ended, neither call allocating.
#pragma once

#include <string>

namespace vx {

struct HttpRequest {
    bool post = false;
    std::string url;
    // A POST's body is this file, read and gzipped on the client's thread.
    std::string bodyfile;
    // The whole exchange, connection included; past it the answer is "no answer".
    long timeoutms = 30000;
};

struct HttpAnswer {
    int status = 0;  // 0: no answer (unreachable, timed out, the file unreadable)
    std::string body;
    std::string error;   // why there was no answer
    int retryafter = 0;  // seconds, from Retry-After
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Starts an exchange; the request is read until it ends, so it must live
    // as long. False while the last exchange is under way.
    virtual bool start(const HttpRequest& r) = 0;
    // True once the exchange has ended: its answer is swapped into `out`
    // (strings with room already made cost nothing to swap back and forth).
    virtual bool finished(HttpAnswer& out) = 0;
    virtual bool busy() const = 0;
};

}  // namespace vx
