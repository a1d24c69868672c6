// Requests to a hall in the same test, and their JSON.
#pragma once

#include <httplib.h>
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace hall::test {

using nlohmann::json;

struct Answer {
    int status = 0;  // 0: no answer at all
    std::string body;
    httplib::Headers headers;
    // With exceptions off and no callback, a body that is not JSON gives a discarded value instead
    // of throwing.
    json j() const { return json::parse(body, nullptr, false); }
    std::string header(const char* key) const {
        auto it = headers.find(key);
        // A missing header reads as the empty string.
        return it == headers.end() ? "" : it->second;
    }
};

inline Answer request(httplib::Client& c, const std::string& method, const std::string& path,
                      const std::string& body = "", const httplib::Headers& headers = {}) {
    httplib::Result r =
        method == "POST" ? c.Post(path, headers, body, "text/plain") : c.Get(path, headers);
    // No connection or no reply gives the default Answer, with status 0.
    if (!r) return {};
    return {r->status, r->body, r->headers};
}

inline httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    // Seconds: 10 to connect, 60 to read or write.
    c.set_connection_timeout(10);
    c.set_read_timeout(60);
    c.set_write_timeout(60);
    return c;
}

// Bytes as `gzip -c` makes them: one gzip member.
inline std::string gzipped(const std::string& text) {
    z_stream z{};
    // 16 + MAX_WBITS asks zlib for a gzip wrapper instead of a zlib one.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return "";
    // deflateBound sizes the buffer so that one Z_FINISH call can finish; it is then cut to
    // total_out.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    // Any failure of init or finish returns an empty string.
    return done ? out : "";
}

// A name as it goes into a query.
inline std::string query(const std::string& s) {
    return httplib::detail::encode_query_param(s);
}

}  // namespace hall::test
