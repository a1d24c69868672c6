/*
 * A small HTTP/1.1 server on Boost.Asio and Beast. One event-loop thread accepts connections and
 * parses requests; two pools of workers, quick and heavy, make the answers, which are posted back
 * to the loop to be written. Each Conn reads the headers with an empty-body parser, applies the
 * limits and the route's precheck, reads the body with a second parser, then hands the whole
 * Request to a worker. Routes with a version share answers through a cache keyed by target. The
 * connection set, per-address counts, the buffered budget and the making table belong to the loop;
 * kept answers and site files have their own mutexes.
 */
#include "hall/http.h"

#include <strings.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace hall::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// strcasecmp makes header lookups match Content-Type and content-type alike.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Request::get_header_value(const std::string& key, size_t i) const {
    // Steps past the first i values stored under key, in insertion order; asking beyond them gives
    // an empty string.
    auto [it, end] = headers.equal_range(key);
    for (; it != end && i > 0; ++it, --i) {
    }
    return it == end ? "" : it->second;
}

std::string Request::get_param_value(const std::string& key, size_t i) const {
    auto [it, end] = params.equal_range(key);
    for (; it != end && i > 0; ++it, --i) {
    }
    return it == end ? "" : it->second;
}

void Response::set_header(const std::string& key, const std::string& value) {
    // A header's value never carries a line break into the answer.
    if (value.find_first_of("\r\n") != std::string::npos) return;
    headers.erase(key);
    headers.emplace(key, value);
}

void Response::set_content(std::string text, const std::string& type) {
    body = std::move(text);
    // Clearing shared makes the new text the body sent, since send prefers a shared body when one
    // is set.
    shared.reset();
    set_header("Content-Type", type);
}

void Response::set_redirect(const std::string& to, int code) {
    status = code;
    set_header("Location", to);
}

namespace {

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; '+' is a space in a query.
std::string decode(std::string_view s, bool query) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A % without two hex digits after it is kept literally: "%zz" stays "%zz", "%41" becomes
        // "A".
        if (s[i] == '%' && i + 2 < s.size() && hexdigit(s[i + 1]) >= 0 && hexdigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexdigit(s[i + 1]) * 16 + hexdigit(s[i + 2]));
            i += 2;
        } else {
            // Only query strings turn + into a space; in a path "a+b" stays as it is.
            out += query && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

void parsequery(std::string_view q, Params& out) {
    while (!q.empty()) {
        const size_t amp = q.find('&');
        const std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        // Empty pairs, from "a&&b" or a trailing &, are skipped.
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        // A key without = gets an empty value; repeated keys all stay in the multimap, in order of
        // appearance.
        out.emplace(decode(pair.substr(0, eq), true),
                    eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1), true));
    }
}

const char* contenttype(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
        {".vxr", "text/plain; charset=utf-8"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
    };
    // Matches the name's ending case-sensitively, first match wins; "A.HTML" falls to
    // application/octet-stream.
    for (const auto& [ext, type] : kTypes)
        if (path.size() >= std::strlen(ext) &&
            path.compare(path.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return type;
    return "application/octet-stream";
}

// A strong validator: the same bytes, the same tag.
std::string etagof(std::string_view body) {
    char tag[40];
    // The tag joins the body's hash and its length in hex; a 300-byte body ends in "-12c".
    std::snprintf(tag, sizeof tag, "\"%016zx-%zx\"", std::hash<std::string_view>{}(body),
                  body.size());
    return tag;
}

// A substring test: an If-None-Match list containing the tag, weak or strong, or a *, counts as a
// match.
bool etagmatches(const std::string& inm, const std::string& tag) {
    // W/"x" matches "x" for If-None-Match (the weak comparison).
    return inm.find('*') != std::string::npos || inm.find(tag) != std::string::npos;
}

// A client that has the same bytes gets 304 without them.
void notmodified(const Request& req, Response& res) {
    const auto tag = res.headers.find("ETag");
    const std::string inm = req.get_header_value("If-None-Match");
    // With no ETag on the answer or no If-None-Match on the request, the answer goes out whole.
    if (tag == res.headers.end() || inm.empty() || !etagmatches(inm, tag->second)) return;
    res.status = 304;
    res.body.clear();
    res.shared.reset();
}

// Runs tasks on a fixed number of threads, in order of arrival.
class Workers {
  public:
    // Tasks posted before start wait in the queue until threads exist to take them.
    void start(int n) {
        for (int i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
    }
    void post(std::function<void()> f) {
        {
            std::lock_guard lock(mu_);
            tasks_.push_back(std::move(f));
        }
        cv_.notify_one();
    }
    void join() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

  private:
    void loop() {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock lock(mu_);
                // Wakes for a task or for join; after join a thread still drains the queue,
                // returning only once it is empty.
                cv_.wait(lock, [this] { return done_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                f = std::move(tasks_.front());
                tasks_.pop_front();
            }
            f();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool done_ = false;
};

// The registering methods fill either handler or reader; precheck goes with reader routes and
// version with cached GET routes.
struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
    ReaderHandler reader;
    Precheck precheck;
    Version version;
};

// body is shared with every answer that serves the file, so a reload replaces the pointer without
// touching answers still being written.
struct SiteFile {
    std::shared_ptr<const std::string> body;
    std::string etag;
    std::filesystem::file_time_type mtime;
};

class Conn;

}  // namespace

struct Server::Impl {
    Limits limits;
    // A concurrency hint of one: only the thread in listen_after_bind runs this context.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    // Keeps run() from returning while no connection is open; it is reset once a stop leaves no
    // connections.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::vector<Route> routes;
    std::string mountprefix, mountdir;
    Headers pageheaders;
    Handler onerror, postrouting;
    ExceptionHandler onexception;
    Workers quick, heavy;

    // The event loop's own state.
    std::set<Conn*> conns;
    std::unordered_map<std::string, size_t> peraddress;
    size_t buffered = 0;  // bytes of bodies being received and of answers being sent
    bool stopping = false;

    std::mutex sitemu;
    std::unordered_map<std::string, SiteFile> site;

    // Answers kept by target, with the version of the data they were made from.
    struct Kept {
        // bytes is what this answer counts against keptmax, as keep computed it.
        uint64_t version;
        Response res;
        size_t bytes;
    };
    std::mutex keptmu;
    std::unordered_map<std::string, Kept> kept;
    size_t keptbytes = 0;
    // The event loop's: targets a worker is making, and who waits for them.
    std::unordered_map<std::string, std::vector<std::function<void()>>> making;
    // Waiters are taken out and the entry erased before any runs, so one that misses the kept
    // answer makes its own without queuing again under this target.
    void made(const std::string& target) {
        const auto m = making.find(target);
        if (m == making.end()) return;
        const std::vector<std::function<void()>> waiting = std::move(m->second);
        making.erase(m);
        for (const auto& wake : waiting) wake();
    }

    void accept();
    void reject(tcp::socket& sock, int status, const char* why);
    void closed(Conn* c);
    bool count(const std::string& address);
    void uncount(const std::string& address);
    // The answer to a whole request, made on a worker.
    Response answer(Request& req, const Route* route, const ReaderHandler* reader,
                    std::optional<uint64_t> version = std::nullopt);
    // The kept answer to req made from this version of the data, if any.
    std::optional<Response> recall(const Request& req, uint64_t version);
    void keep(const std::string& target, uint64_t version, const Response& res);
    bool sitefile(const Request& req, Response& res);
};

namespace {

bool loopback(const std::string& a) {
    return a == "127.0.0.1" || a == "::1" || a == "::ffff:127.0.0.1";
}

// 404 gives "HTTP/1.1 404 Not Found\r\n", the reason taken from Beast's table.
std::string statusline(int status) {
    const auto text = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(text.data(), text.size()) +
           "\r\n";
}

// One client connection: read a request, have it answered, send the answer,
// read the next (pipelined ones wait in the buffer, answered in order).
class Conn : public std::enable_shared_from_this<Conn> {
  public:
    // buf_'s maximum is the header limit plus 4096 bytes; readsome answers 431 once it is full.
    Conn(Server::Impl& s, tcp::socket sock, std::string peer)
        : s_(s),
          sock_(std::move(sock)),
          timer_(s.ioc),
          buf_(s.limits.headermax + 4096),
          peer_(std::move(peer)) {
        // Registered so stop can reach it; the destructor removes it through closed.
        s_.conns.insert(this);
    }
    ~Conn() {
        // Undoes start's count by peer; release returns any reservation and any X-Real-IP count
        // still held.
        if (!proxied_) s_.uncount(peer_);
        release();
        s_.closed(this);
    }

    void start() {
        // With a trusted proxy on loopback, the per-address limit applies to X-Real-IP in header,
        // not to the peer.
        proxied_ = s_.limits.proxied && loopback(peer_);
        // accept already refused a peer at its limit, so this count succeeds.
        if (!proxied_) s_.count(peer_);
        next();
    }

    // A stop: an idle connection closes now, a busy one after its answer.
    void stop() {
        // A connection in a request finishes it: send sees stopping and closes after writing.
        if (!inrequest_) shut();
    }

    // The answer a worker made, sent from the event loop.
    void send(Response answer, bool head) {
        // The answer lives in the connection until it is sent; the view is
        // taken of it there (a short string moves its bytes).
        res_ = std::move(answer);
        Response& res = res_;
        // Statuses below 200 go out as 500.
        if (res.status < 200) res.status = 500;
        std::string_view body = res.shared ? std::string_view(*res.shared) : res.body;
        // 304 and 204 carry no body and no Content-Length.
        const bool nobody = res.status == 304 || res.status == 204;
        if (nobody) body = {};
        // An answer waiting for a slow reader counts against the shared budget;
        // past it the client is told to come back.
        const size_t held = res.shared ? 0 : body.size();
        // A shared body is the kept or site copy and is not counted; only private bodies over 4096
        // bytes can push past the budget, and the small 503 sent instead passes the same test.
        if (held > 4096 && s_.buffered + held > s_.limits.bodiesmax) {
            Response busy;
            busy.status = 503;
            busy.set_header("Retry-After", "2");
            busy.set_content("{\"error\": \"the hall is busy\"}",
                             "application/json; charset=utf-8");
            return send(std::move(busy), head);
        }
        reserve(held);
        // Answers written during a stop close the connection afterwards.
        if (s_.stopping) close_ = true;
        std::string h = statusline(res.status);
        // Content-Length and Connection are written by the server itself, not copied from the
        // handler.
        for (const auto& [k, v] : res.headers)
            if (strcasecmp(k.c_str(), "Content-Length") != 0 &&
                strcasecmp(k.c_str(), "Connection") != 0)
                h += k + ": " + v + "\r\n";
        if (!nobody) h += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        if (auto c = res.headers.find("Connection");
            c != res.headers.end() && strcasecmp(c->second.c_str(), "close") == 0)
            close_ = true;
        // A handler's Connection: close is honoured; an HTTP/1.0 client keeps the connection only
        // when told keep-alive.
        if (close_)
            h += "Connection: close\r\n";
        else if (http10_)
            h += "Connection: keep-alive\r\n";
        h += "\r\n";
        out_ = std::move(h);
        // HEAD sends the headers, including the GET body's length, but none of its bytes.
        if (head) body = {};
        const std::array<asio::const_buffer, 2> bufs{asio::buffer(out_),
                                                     asio::buffer(body.data(), body.size())};
        arm(Clock::now() + s_.limits.write);
        // The completion returns the reservation and frees the answer, then reads the next
        // request, or lingers when the connection is closing.
        asio::async_write(sock_, bufs, [self = shared_from_this()](auto ec, size_t) {
            self->release();
            self->out_.clear();
            self->res_ = {};
            if (ec) return self->shut();
            if (self->close_ || self->s_.stopping) return self->linger();
            self->inrequest_ = false;
            self->next();
        });
    }

  private:
    // Waits for the next request (idle), or parses the bytes already here.
    void next() {
        // Fresh parsers for each request, since a Beast parser handles one message.
        head_.emplace();
        req_.reset();
        pre_.reset();
        route_ = nullptr;
        head_method_ = false;
        head_->header_limit(static_cast<std::uint32_t>(s_.limits.headermax));
        // A length past the limit is refused in header(), after the route's
        // own refusals (a rate, a name), not by the parser.
        head_->body_limit(boost::none);
        body_.reset();
        // Pipelined bytes already buffered are parsed at once under the request deadline rather
        // than the idle one.
        if (buf_.size() > 0) return begin(), parsehead();
        // A buffer grown by a large request is given back between requests.
        if (buf_.capacity() > 16384) buf_.shrink_to_fit();
        arm(Clock::now() + s_.limits.idle);
        readsome([this] {
            begin();
            parsehead();
        });
    }

    void begin() {
        inrequest_ = true;
        arm(Clock::now() + s_.limits.request);
    }

    template <class F>
    void readsome(F then) {
        // room reaches zero only when pending bytes fill buf_'s maximum; the request is then
        // refused with 431.
        const size_t room = buf_.max_size() - buf_.size();
        if (room == 0) return fail(431, "the request's headers are too large");
        sock_.async_read_some(buf_.prepare(std::min<size_t>(room, 8192)),
                              [self = shared_from_this(), then](auto ec, size_t n) {
                                  // Any read error, including the peer closing or the timer
                                  // closing the socket, ends the connection.
                                  if (ec) return self->shut();
                                  self->buf_.commit(n);
                                  then();
                              });
    }

    void parsehead() {
        boost::beast::error_code ec;
        const size_t used = head_->put(buf_.data(), ec);
        buf_.consume(used);
        if (ec == bhttp::error::need_more) return readsome([this] { parsehead(); });
        if (ec == bhttp::error::body_limit) return fail(413, "the replay is larger than 1 MiB");
        if (ec == bhttp::error::header_limit) {
            // Which was long: the request line, or what follows it.
            const auto* p = static_cast<const char*>(buf_.data().data());
            // When no newline appears within the first linemax + 2 bytes, the request line itself
            // is the long part.
            const std::string_view seen(p, std::min(buf_.size(), s_.limits.linemax + 2));
            return seen.find('\n') == std::string_view::npos
                       ? fail(414, "the request's address is too long")
                       : fail(431, "the request's headers are too large");
        }
        if (ec) return fail(400, "the request is malformed (" + ec.message() + ")");
        // No error but the header still open means more bytes are needed.
        if (!head_->is_header_done()) return readsome([this] { parsehead(); });
        header();
    }

    // The request's line and headers are here: refuse it now, or read its body.
    void header() {
        const auto& msg = head_->get();
        // HTTP/1.0 is version 10, so any value below 11 counts as 1.0.
        http10_ = msg.version() < 11;
        // keep_alive follows the version's default and any Connection header.
        close_ = !head_->keep_alive();
        if (msg.target().size() > s_.limits.linemax)
            return fail(414, "the request's address is too long");
        size_t fields = 0, lengths = 0;
        req_ = std::make_unique<Request>();
        Request& req = *req_;
        for (const auto& f : msg) {
            const auto name = f.name_string();
            const auto value = f.value();
            // A field is counted as name, colon, space and CRLF: 4 bytes beyond name and value.
            if (name.size() + value.size() + 4 > s_.limits.fieldmax)
                return fail(431, "a header of the request is too long");
            if (++fields > s_.limits.fieldsmax)
                return fail(431, "the request has too many headers");
            if (f.name() == bhttp::field::content_length) ++lengths;
            req.headers.emplace(std::string(name), std::string(value));
        }
        // Two Content-Length fields, or one with Transfer-Encoding, leave the body's end
        // ambiguous, so both are refused.
        if (lengths > 1) return fail(400, "the request has more than one Content-Length");
        if (lengths > 0 && msg.count(bhttp::field::transfer_encoding))
            return fail(400, "the request has both Content-Length and Transfer-Encoding");
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        req.remote_addr = peer_;
        const size_t q = req.target.find('?');
        // The path is percent-decoded but keeps its + signs; the raw target stays in req.target as
        // the cache key.
        req.path = decode(std::string_view(req.target).substr(0, q), false);
        if (q != std::string::npos)
            parsequery(std::string_view(req.target).substr(q + 1), req.params);

        // Behind a trusted proxy, the address that counts is the one it names.
        if (proxied_ && req.has_header("X-Real-IP")) {
            address_ = req.get_header_value("X-Real-IP");
            // A refused X-Real-IP leaves address_ empty, so release does not uncount it.
            if (!s_.count(address_)) {
                address_.clear();
                return fail(429, "too many connections from this address", 2);
            }
        }

        head_method_ = req.method == "HEAD";
        // HEAD is routed as GET and answered with GET's headers.
        const std::string method = head_method_ ? "GET" : req.method;
        route_ = nullptr;
        std::string allow;
        // The first route, in registration order, whose pattern and method both match wins; other
        // methods on a matching path build the Allow list.
        for (const Route& r : s_.routes) {
            if (!std::regex_match(req.path, r.pattern)) continue;
            if (r.method == method) {
                route_ = &r;
                break;
            }
            // A GET route offers HEAD too: a path with only a GET route yields "GET, HEAD".
            if (allow.find(r.method) == std::string::npos)
                allow +=
                    (allow.empty() ? "" : ", ") + r.method + (r.method == "GET" ? ", HEAD" : "");
        }
        // No matching route at all falls through; answer then looks for a site file or gives 404.
        if (!route_ && !allow.empty()) {
            Response res;
            res.set_header("Allow", allow);
            return refusal(405, "this address takes " + allow + ", not " + req.method,
                           std::move(res));
        }
        const bool chunked = head_->chunked();
        const auto length = head_->content_length();
        const bool hasbody = chunked || (length && *length > 0);
        // A POST needs a length or chunks; a GET with neither is read as having no body.
        if (method == "POST" && !chunked && !length)
            return fail(411, "a body needs a Content-Length (or chunks)");
        if (route_ && route_->precheck) {
            pre_ = Response{};
            // Captures are filled before the precheck so it can read the path's groups.
            std::regex_match(req.path, req.matches, route_->pattern);
            route_->precheck(req, *pre_);
            // A precheck that leaves status at 0 or below lets the request through; any other
            // answer is held until the body is read or skipped.
            if (pre_->status <= 0) pre_.reset();
        }
        const bool toolong = length && *length > s_.limits.bodymax;
        if (toolong && !pre_) return fail(413, "the replay is larger than 1 MiB");
        const bool expect =
            strcasecmp(std::string(msg[bhttp::field::expect]).c_str(), "100-continue") == 0;
        if (pre_ && (expect || toolong)) {
            // Refused before its body is read: the client need not send it
            // (or it is too long to read through).
            close_ = true;
            Response res = std::move(*pre_);
            pre_.reset();
            return dispatch(std::move(res));
        }
        if (!hasbody) return run();
        // A chunked body's length is unknown, so the whole bodymax is reserved up front.
        const size_t want = chunked ? s_.limits.bodymax : static_cast<size_t>(*length);
        // The budget covers bodies being received and large answers being written; past it the
        // client gets 503 and the connection closes, its body unread.
        if (s_.buffered + want > s_.limits.bodiesmax) {
            Response res;
            res.set_header("Retry-After", "2");
            return refusal(503, "the hall is receiving too much at once", std::move(res), true);
        }
        reserve(want);
        // The body parser takes over the header parser's state, as Beast allows between parsers of
        // different body types.
        body_.emplace(std::move(*head_));
        body_->body_limit(s_.limits.bodymax);
        if (!expect) return parsebody();
        // With Expect: 100-continue, this interim answer tells the client to send the body now.
        out_ = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(sock_, asio::buffer(out_), [self = shared_from_this()](auto ec, size_t) {
            if (ec) return self->shut();
            self->parsebody();
        });
    }

    void parsebody() {
        while (!body_->is_done()) {
            boost::beast::error_code ec;
            const size_t used = body_->put(buf_.data(), ec);
            buf_.consume(used);
            // No error and nothing used means the buffer is empty: read more.
            if (ec == bhttp::error::need_more || (!ec && used == 0))
                return readsome([this] { parsebody(); });
            if (ec == bhttp::error::body_limit) return fail(413, "the replay is larger than 1 MiB");
            if (ec) return fail(400, "the request's body is malformed (" + ec.message() + ")");
        }
        req_->body = std::move(body_->get().body());
        run();
    }

    // The whole request is here: its answer is made on a worker.
    void run() {
        // The request is whole: its answer may take a verification's time.
        ++gen_;
        // Bumping gen_ and cancelling disarms the request deadline while a worker makes the
        // answer; send arms the write deadline afresh.
        timer_.cancel();
        // A held precheck refusal goes out only now, after the body was read, so the connection
        // can carry on.
        if (pre_) {
            Response res = std::move(*pre_);
            pre_.reset();
            return dispatch(std::move(res));
        }
        // Routes with a reader, the submissions, go to the heavy pool; every other request to the
        // quick one.
        const bool heavy = route_ && route_->reader;
        // An answer kept from the same data goes out from here, never queued
        // behind the workers (reads stay quick while every core is busy).
        std::optional<uint64_t> version;
        if (route_ && route_->version) {
            try {
                // A version function that throws leaves version empty, and the answer is made
                // without the cache.
                version = route_->version();
            } catch (...) {
                // The worker makes the answer, or the error, itself.
            }
            if (version) {
                if (std::optional<Response> res = s_.recall(*req_, *version))
                    return send(std::move(*res), head_method_);
                // While a worker makes this target's answer the others wait
                // for it, rather than each making it again (a change of data
                // under many readers costs one answer's making, not a queue).
                auto [making, first] = s_.making.try_emplace(req_->target);
                // Later requests for the same target wait in the list; when woken they take the
                // kept answer if its version matches, otherwise each makes its own without
                // caching.
                if (!first) {
                    making->second.push_back([self = shared_from_this(), version] {
                        if (std::optional<Response> res = self->s_.recall(*self->req_, *version))
                            return self->send(std::move(*res), self->head_method_);
                        self->work(false, std::nullopt);
                    });
                    return;
                }
            }
        }
        work(heavy, version);
    }

    // The answer made on a worker; with a version, the one the others making
    // the same target wait for.
    void work(bool heavy, std::optional<uint64_t> version) {
        auto self = shared_from_this();
        const auto queued = Clock::now();
        // The worker hands its reference back to the event loop with the
        // answer: were the connection's last reference dropped on a worker, its
        // end would touch the loop's tables from two threads at once.
        (heavy ? s_.heavy : s_.quick).post([self, heavy, queued, version]() mutable {
            Response res;
            // A heavy request that waited in the queue longer than heavywait is refused without
            // running.
            if (heavy && Clock::now() - queued > self->s_.limits.heavywait) {
                res.status = 503;
                res.set_header("Retry-After", "2");
                res.set_content("{\"error\": \"every verification slot is busy\"}",
                                "application/json; charset=utf-8");
            } else {
                res = self->s_.answer(*self->req_, self->route_,
                                      heavy ? &self->route_->reader : nullptr, version);
            }
            asio::io_context& ioc = self->s_.ioc;
            asio::post(ioc, [self = std::move(self), res = std::move(res), version]() mutable {
                // Only the request that registered the target wakes the waiters, after keep has
                // stored the answer; if it was not kept (not 200, too large), each waiter makes
                // its own.
                if (version) self->s_.made(self->req_->target);
                self->send(std::move(res), self->head_method_);
            });
        });
    }

    // A refusal with the handlers' own touch (the error's JSON, common headers).
    void refusal(int status, const std::string& why, Response res, bool closing = false) {
        if (closing) close_ = true;
        res.status = status;
        res.set_content("{\"error\": \"" + why + "\"}", "application/json; charset=utf-8");
        dispatch(std::move(res));
    }

    void dispatch(Response res) {
        // Refusals made on the loop pass through the same post-routing hook as the workers'
        // answers.
        if (s_.postrouting && req_) s_.postrouting(*req_, res);
        // Refusals default to no-store, so no cache keeps them.
        if (!res.headers.count("Cache-Control")) res.set_header("Cache-Control", "no-store");
        send(std::move(res), head_method_);
    }

    // The request cannot be read on: its answer, then the connection closes.
    void fail(int status, const std::string& why, int retry = 0) {
        Response res;
        if (retry) res.set_header("Retry-After", std::to_string(retry));
        // Some failures come before a request exists; an empty one lets the post-routing hook run.
        if (!req_) req_ = std::make_unique<Request>();
        refusal(status, why, std::move(res), true);
    }

    // Half-closes and drops what the client still sends (a little, briefly),
    // so that the answer is read before the connection resets.
    void linger() {
        boost::system::error_code ec;
        sock_.shutdown(tcp::socket::shutdown_send, ec);
        // The drain ends within two seconds, when the timer closes the socket.
        arm(Clock::now() + std::chrono::seconds(2));
        drain();
    }
    void drain() {
        sock_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](auto ec, size_t n) {
            // Stops after 4 MiB of dropped bytes, as well as on any error.
            if (ec || (self->drained_ += n) > (4 << 20)) return self->shut();
            self->drain();
        });
    }

    void shut() {
        boost::system::error_code ec;
        timer_.cancel();
        // Closing cancels pending reads and writes; their handlers drop the last references to the
        // connection.
        sock_.close(ec);
    }

    // The deadline of what the connection does now.
    void arm(Clock::time_point at) {
        timer_.expires_at(at);
        // Holds only a weak reference, so a pending timer never keeps the connection alive; a
        // timer outdated by a later arm or by run's bump finds a different gen_ and leaves the
        // socket open.
        timer_.async_wait([self = weak_from_this(), gen = ++gen_](auto ec) {
            if (ec) return;
            if (auto c = self.lock(); c && c->gen_ == gen) {
                boost::system::error_code ignored;
                c->sock_.close(ignored);
            }
        });
    }

    // reserved_ is this connection's share of the budget, so release returns exactly what it
    // added.
    void reserve(size_t n) {
        s_.buffered += n;
        reserved_ += n;
    }
    void release() {
        s_.buffered -= reserved_;
        reserved_ = 0;
        // release runs after every write, so an X-Real-IP count lasts one request and is dropped
        // once.
        if (!address_.empty()) s_.uncount(address_), address_.clear();
    }

    Server::Impl& s_;
    tcp::socket sock_;
    asio::steady_timer timer_;
    boost::beast::flat_buffer buf_;
    std::string peer_, address_;
    std::optional<bhttp::request_parser<bhttp::empty_body>> head_;
    std::optional<bhttp::request_parser<bhttp::string_body>> body_;
    std::unique_ptr<Request> req_;
    std::optional<Response> pre_;
    const Route* route_ = nullptr;
    Response res_;
    std::string out_;
    std::array<char, 4096> sink_;
    size_t reserved_ = 0, drained_ = 0;
    unsigned gen_ = 0;
    bool proxied_ = false, inrequest_ = false, close_ = false, http10_ = false,
         head_method_ = false;
};

}  // namespace

// Caps simultaneous connections per address; the first lookup creates the entry at zero.
bool Server::Impl::count(const std::string& address) {
    size_t& n = peraddress[address];
    if (n >= limits.peraddress) return false;
    ++n;
    return true;
}

void Server::Impl::uncount(const std::string& address) {
    auto it = peraddress.find(address);
    // Entries at zero are erased, so the table holds only addresses with open connections.
    if (it != peraddress.end() && --it->second == 0) peraddress.erase(it);
}

void Server::Impl::closed(Conn* c) {
    conns.erase(c);
    // The last connection closing during a stop lets ioc.run return.
    if (stopping && conns.empty()) guard.reset();
}

// Past a cap the answer goes out at once on the new socket (it fits in the
// socket's buffer), and the connection closes.
void Server::Impl::reject(tcp::socket& sock, int status, const char* why) {
    boost::system::error_code ec;
    // Non-blocking, so a client that reads nothing cannot stall the loop; the answer is written
    // once, with no retry.
    sock.non_blocking(true, ec);
    const std::string body = std::string("{\"error\": \"") + why + "\"}";
    const std::string text = statusline(status) +
                             "Content-Type: application/json; charset=utf-8\r\n"
                             "Retry-After: 2\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    sock.write_some(asio::buffer(text), ec);
    sock.shutdown(tcp::socket::shutdown_send, ec);
    char drop[4096];
    // One non-blocking read takes what the client already sent, so the close is less likely to
    // reset the answer.
    sock.read_some(asio::buffer(drop), ec);
    sock.close(ec);
}

void Server::Impl::accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket sock) {
        // After stop closes the acceptor, accepting ends.
        if (ec == asio::error::operation_aborted || stopping) return;
        if (!ec) {
            boost::system::error_code e2;
            const auto ep = sock.remote_endpoint(e2);
            std::string peer = e2 ? "" : ep.address().to_string();
            if (peer.rfind("::ffff:", 0) == 0) peer = peer.substr(7);
            sock.set_option(tcp::no_delay(true), e2);
            // The per-address test checks count first, so refusing a peer adds no entry for it.
            if (conns.size() >= limits.connections) {
                reject(sock, 503, "the hall has too many connections");
            } else if (!(limits.proxied && loopback(peer)) && peraddress.count(peer) &&
                       peraddress[peer] >= limits.peraddress) {
                reject(sock, 429, "too many connections from this address");
            } else {
                std::make_shared<Conn>(*this, std::move(sock), std::move(peer))->start();
            }
        } else if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
            // Out of descriptors: wait a moment rather than spin.
            auto t = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(50));
            // The timer keeps itself alive through the captured pointer; returning skips the
            // immediate accept below.
            return t->async_wait([this, t](auto) { accept(); });
        }
        accept();
    });
}

Response Server::Impl::answer(Request& req, const Route* route, const ReaderHandler* reader,
                              std::optional<uint64_t> version) {
    Response res;
    try {
        if (route) {
            // Captures are filled for the handler from the decoded path.
            std::regex_match(req.path, req.matches, route->pattern);
            if (reader) {
                // The body reaches the reader in 64 KiB pieces: 150 KiB gives 64, 64 and 22. A
                // receiver returning false stops it, and the reader sees false.
                const ContentReader content = [&req](const ContentReceiver& receive) {
                    constexpr size_t kPiece = 64 << 10;
                    for (size_t at = 0; at < req.body.size(); at += kPiece)
                        if (!receive(req.body.data() + at, std::min(kPiece, req.body.size() - at)))
                            return false;
                    return true;
                };
                (*reader)(req, res, content);
            } else {
                route->handler(req, res);
            }
            // A handler that leaves status at -1 gets 200.
            if (res.status == -1) res.status = 200;
        } else if (!sitefile(req, res)) {
            res.status = 404;
        }
    } catch (...) {
        // Any throw discards the partial answer; the exception handler may fill the 500.
        res = Response{};
        res.status = 500;
        if (onexception) onexception(req, res, std::current_exception());
    }
    // The error handler fills only error answers that have no body.
    if (res.status >= 400 && res.body.empty() && !res.shared && onerror) onerror(req, res);
    if (postrouting) postrouting(req, res);
    // The table, an entry, a replay and the site's files carry a tag; a client
    // that has the same bytes gets 304 without them.
    if (res.status == 200 && (req.method == "GET" || req.method == "HEAD")) {
        if (!res.headers.count("ETag"))
            res.set_header("ETag", etagof(res.shared ? std::string_view(*res.shared) : res.body));
        if (!res.headers.count("Cache-Control")) res.set_header("Cache-Control", "no-cache");
        // A versioned answer's body moves into a shared string, so the kept copy and every recall
        // share it; keep stores the full answer before notmodified may empty this one.
        if (version) {
            res.shared = std::make_shared<const std::string>(std::move(res.body));
            res.body.clear();
            keep(req.target, *version, res);
        }
        notmodified(req, res);
    } else if (!res.headers.count("Cache-Control")) {
        res.set_header("Cache-Control", "no-store");
    }
    return res;
}

std::optional<Response> Server::Impl::recall(const Request& req, uint64_t version) {
    std::optional<Response> res;
    {
        std::lock_guard lock(keptmu);
        const auto k = kept.find(req.target);
        if (k == kept.end() || k->second.version != version) return std::nullopt;
        // Copied under the lock; the body travels as the shared pointer, since answer cleared body
        // before keeping.
        res = k->second.res;
    }
    // Each recall checks its own request's If-None-Match.
    notmodified(req, *res);
    return res;
}

void Server::Impl::keep(const std::string& target, uint64_t version, const Response& res) {
    // Counts target, body and headers; an answer over a quarter of keptmax is never kept.
    size_t bytes = target.size() + (res.shared ? res.shared->size() : 0);
    for (const auto& [k, v] : res.headers) bytes += k.size() + v.size();
    if (bytes > limits.keptmax / 4) return;
    std::lock_guard lock(keptmu);
    // Replacing a target's answer subtracts the old one's size first.
    if (const auto k = kept.find(target); k != kept.end()) {
        keptbytes -= k->second.bytes;
        kept.erase(k);
    }
    // Targets past the budget (a client asking many queries) start it afresh.
    if (keptbytes + bytes > limits.keptmax) {
        // Dropping everything keeps keptbytes within keptmax without tracking which target is
        // oldest.
        kept.clear();
        keptbytes = 0;
    }
    kept.emplace(target, Kept{version, res, bytes});
    keptbytes += bytes;
}

// A file of the mount point, read once and kept while it is unchanged.
bool Server::Impl::sitefile(const Request& req, Response& res) {
    if (mountdir.empty() || (req.method != "GET" && req.method != "HEAD")) return false;
    // The bare prefix redirects to prefix/, so /play becomes /play/.
    if (req.path.rfind(mountprefix + "/", 0) != 0) {
        if (req.path != mountprefix) return false;
        res.set_redirect(mountprefix + "/", 301);
        return true;
    }
    std::string rel = req.path.substr(mountprefix.size() + 1);
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    // Every segment must be non-empty, not . or .., and free of NUL: "a//b", "../x" and "a/./b"
    // all give 404.
    for (size_t at = 0; at != std::string::npos;) {
        const size_t slash = rel.find('/', at);
        const std::string part = rel.substr(at, slash == std::string::npos ? slash : slash - at);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return false;
        at = slash == std::string::npos ? slash : slash + 1;
    }
    const std::filesystem::path path = std::filesystem::path(mountdir) / rel;
    std::error_code ec;
    // A directory redirects to its path with a slash, which then serves its index.html.
    if (std::filesystem::is_directory(path, ec)) {
        res.set_redirect(req.path + "/", 301);
        return true;
    }
    const auto mtime = std::filesystem::last_write_time(path, ec);
    // A missing file, or one that is not a regular file, is not served.
    if (ec || !std::filesystem::is_regular_file(path, ec)) return false;
    SiteFile f;
    {
        std::lock_guard lock(sitemu);
        auto it = site.find(rel);
        // A cached copy is used only while the file's mtime equals the one read with it.
        if (it != site.end() && it->second.mtime == mtime) f = it->second;
    }
    if (!f.body) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A read error other than reaching the end answers 404.
        if (!in.good() && !in.eof()) return false;
        f.etag = etagof(text);
        f.body = std::make_shared<const std::string>(std::move(text));
        f.mtime = mtime;
        std::lock_guard lock(sitemu);
        site[rel] = f;
    }
    res.status = 200;
    const std::string type = contenttype(rel);
    res.set_header("Content-Type", type);
    res.set_header("ETag", f.etag);
    // Page headers go only on HTML.
    if (type.rfind("text/html", 0) == 0)
        for (const auto& [k, v] : pageheaders) res.set_header(k, v);
    // The file's bytes are shared with the cache, not copied into the answer.
    res.shared = f.body;
    return true;
}

Server::Server(Limits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
}

// Joins the pools in case listen_after_bind never ran; joining a pool with no threads returns at
// once.
Server::~Server() {
    impl_->quick.join();
    impl_->heavy.join();
}

void Server::Get(const std::string& pattern, Handler h) {
    route("GET", pattern, std::move(h));
}

void Server::Get(const std::string& pattern, Handler h, Version version) {
    // Only GET routes take a version, and with it join the answer cache.
    impl_->routes.push_back({"GET", std::regex(pattern), std::move(h), {}, {}, std::move(version)});
}

void Server::Post(const std::string& pattern, Handler h) {
    route("POST", pattern, std::move(h));
}

// A reader route gets its body in pieces on the heavy pool, after an optional precheck of its
// headers.
void Server::Post(const std::string& pattern, ReaderHandler h, Precheck precheck) {
    impl_->routes.push_back(
        {"POST", std::regex(pattern), {}, std::move(h), std::move(precheck), {}});
}

void Server::route(const std::string& method, const std::string& pattern, Handler h) {
    impl_->routes.push_back({method, std::regex(pattern), std::move(h), {}, {}, {}});
}

void Server::set_mount_point(const std::string& prefix, const std::string& dir) {
    impl_->mountprefix = prefix;
    impl_->mountdir = dir;
}

void Server::set_page_headers(Headers h) {
    impl_->pageheaders = std::move(h);
}

void Server::set_error_handler(Handler h) {
    impl_->onerror = std::move(h);
}

void Server::set_exception_handler(ExceptionHandler h) {
    impl_->onexception = std::move(h);
}

void Server::set_post_routing_handler(Handler h) {
    impl_->postrouting = std::move(h);
}

int Server::bind(const std::string& host, int port) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    // Returns 0 with errno set on failure, otherwise the bound port; port 0 asks the system for
    // one.
    if (ec) return errno = EADDRNOTAVAIL, 0;
    const tcp::endpoint ep(address, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        errno = ec.value();
        boost::system::error_code ignored;
        a.close(ignored);
        return 0;
    }
    return a.local_endpoint().port();
}

bool Server::listen_after_bind() {
    Impl& s = *impl_;
    if (!s.acceptor.is_open()) return false;
    s.quick.start(s.limits.quickworkers);
    s.heavy.start(s.limits.heavyworkers);
    s.guard.emplace(s.ioc.get_executor());
    s.accept();
    // Runs the loop on this thread until a stop resets the guard and the last handler finishes,
    // then stops the workers once their queues are empty.
    s.ioc.run();
    s.quick.join();
    s.heavy.join();
    return true;
}

void Server::stop() {
    // Posted so that the stop runs on the loop thread, which owns conns and the acceptor; a second
    // stop does nothing.
    asio::post(impl_->ioc, [&s = *impl_] {
        if (s.stopping) return;
        s.stopping = true;
        boost::system::error_code ec;
        s.acceptor.close(ec);
        // Iterates over a copy, since stopping connections can lead to their removal from conns.
        for (Conn* c : std::set<Conn*>(s.conns)) c->stop();
        if (s.conns.empty()) s.guard.reset();
    });
}

}  // namespace hall::http
