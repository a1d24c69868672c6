/*
 * Sends one HTTP request through libcurl, either on the calling thread (httpexchange) or on a
 * worker thread owned by the CurlClient that makehttpclient returns. A POST with a body file has
 * the file read (up to kMaxBody), gzipped and sent with a gzip Content-Encoding. The answer's body
 * is capped at kMaxAnswer, and a Retry-After header lands in retryafter. CurlClient shares req_,
 * done_ and answer_ under m_: start hands over a request, the thread runs exchange unlocked and
 * sets done_, and finished takes the answer and frees the slot. Only a pointer to the request is
 * kept, so it must outlive the exchange.
 */
#include "platform/sdl/http_client.h"

#include <curl/curl.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sdl/alloc_count.h"

namespace vx {

namespace {

// A replay's text is at most 16 MiB (the hall's own limit).
constexpr size_t kMaxBody = size_t(16) << 20;
// An answer of the hall's is a line of JSON; anything longer is cut.
constexpr size_t kMaxAnswer = 64 << 10;

// Both entry points share this, so curl_global_init runs once, on the first exchange from either.
std::once_flag gCurlInit;

bool gzip(const std::vector<uint8_t>& in, std::string& out) {
    z_stream z{};
    // 31: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound is the worst case for the whole input, so a single deflate with Z_FINISH can
    // end the stream.
    out.resize(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END;
}

// What the three callbacks reach through curl's user pointer.
struct Exchange {
    HttpAnswer* answer;
    const std::atomic<bool>* stop;
};

size_t takebody(char* data, size_t size, size_t n, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t len = size * n;
    std::string& b = x->answer->body;
    // Keeps only what still fits under kMaxAnswer: with 65530 bytes held, 6 of a 100-byte chunk
    // are kept. Returning the full len still tells curl that all of it was taken, so the transfer
    // goes on.
    b.append(data, std::min(len, kMaxAnswer - std::min(kMaxAnswer, b.size())));
    return len;
}

size_t takeheader(char* data, size_t size, size_t n, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t len = size * n;
    const char name[] = "retry-after:";
    // sizeof name counts the NUL, so a match needs at least one byte after the colon. atoi skips
    // the space and stops at the CR, so "Retry-After: 30\r\n" gives 30.
    if (len > sizeof name && strncasecmp(data, name, sizeof name - 1) == 0)
        x->answer->retryafter =
            std::atoi(std::string(data + sizeof name - 1, len - sizeof name + 1).c_str());
    return len;
}

// Called about once a second even while connecting: a client being closed
// ends its exchange at once.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort the transfer with an error.
    return static_cast<Exchange*>(user)->stop->load() ? 1 : 0;
}

void exchange(const HttpRequest& r, HttpAnswer& a, const std::atomic<bool>& stop) {
    // The answer may be reused, so nothing from a previous exchange survives. A failure before the
    // transfer leaves status 0 with error set.
    a.status = 0;
    a.body.clear();
    a.error.clear();
    a.retryafter = 0;
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::string body;
    if (r.post && !r.bodyfile.empty()) {
        int err = 0;
        auto bytes = files::readall(r.bodyfile, kMaxBody, &err);
        if (!bytes) {
            a.error = "cannot read " + r.bodyfile + " (" + std::strerror(err) + ")";
            return;
        }
        if (!gzip(*bytes, body)) {
            a.error = "cannot gzip " + r.bodyfile;
            return;
        }
    }
    CURL* c = curl_easy_init();
    if (!c) {
        a.error = "no HTTP client";
        return;
    }
    Exchange x{&a, &stop};
    char why[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, why);
    // Keeps curl from using signals for its timeouts, as it must when it runs off the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, r.timeoutms);
    // The connect limit is at most 10 s and never exceeds the whole exchange's limit.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(r.timeoutms, 10000L));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Windows' TLS fails a hall whose authority's revocation list cannot be
    // reached, where browsers go on; other TLS libraries ignore this.
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "vexaloid");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takebody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, takeheader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    if (r.post) {
        headers = curl_slist_append(headers, "Content-Type: text/plain");
        if (!body.empty()) headers = curl_slist_append(headers, "Content-Encoding: gzip");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl does not copy this buffer; body lives until the function returns, past
        // curl_easy_perform.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const CURLcode res = curl_easy_perform(c);
    if (res == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        a.status = static_cast<int>(status);
    } else {
        a.status = 0;
        a.body.clear();
        a.error = why[0] ? why : curl_easy_strerror(res);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
}

class CurlClient final : public HttpClient {
  public:
    // thread_ is declared last, so m_, cv_ and the flags exist before run starts.
    CurlClient() : thread_([this] { run(); }) {}
    ~CurlClient() override {
        {
            std::lock_guard<std::mutex> l(m_);
            // stop_ is set under the lock so the wait predicate cannot miss it. The progress
            // callback reads stop_ as well, so an exchange in flight is cut short before join.
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

    bool start(const HttpRequest& r) override {
        {
            std::lock_guard<std::mutex> l(m_);
            // One request at a time: refused while one runs or while its answer has not been
            // collected.
            if (req_ || done_) return false;
            req_ = &r;
        }
        cv_.notify_one();
        return true;
    }

    bool finished(HttpAnswer& out) override {
        std::lock_guard<std::mutex> l(m_);
        if (!done_) return false;
        std::swap(out, answer_);
        done_ = false;
        req_ = nullptr;
        return true;
    }

    bool busy() const override {
        std::lock_guard<std::mutex> l(m_);
        return req_ != nullptr;
    }

  private:
    void run() {
        // The frame figures count the frame loop's allocations, not this thread's.
        countnoallocations();
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            // The !done_ test stops the same request from running again while its answer waits.
            cv_.wait(l, [this] { return stop_ || (req_ && !done_); });
            if (stop_) return;
            const HttpRequest* r = req_;
            // Unlocked during the transfer, so start, finished and busy never wait on the network.
            l.unlock();
            HttpAnswer a;
            exchange(*r, a, stop_);
            l.lock();
            answer_ = std::move(a);
            done_ = true;
        }
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    const HttpRequest* req_ = nullptr;
    bool done_ = false;
    std::atomic<bool> stop_{false};
    HttpAnswer answer_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HttpClient> makehttpclient() {
    return std::make_unique<CurlClient>();
}

HttpAnswer httpexchange(const HttpRequest& r) {
    // Never set, so only the request's timeouts end this exchange.
    const std::atomic<bool> stop{false};
    HttpAnswer a;
    exchange(r, a, stop);
    return a;
}

}  // namespace vx
