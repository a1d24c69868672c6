// Requests to a hall in the same test, and their JSON.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace hall::test {

using nlohmann::json;

struct Answer {
    int status = 0;  // 0: no answer at all
    std::string body;
    httplib::Headers headers;
    json j() const { return json::parse(body, nullptr, false); }
    std::string header(const char* key) const {
        auto it = headers.find(key);
        return it == headers.end() ? "" : it->second;
    }
};

inline Answer request(httplib::Client& c, const std::string& method, const std::string& path,
                      const std::string& body = "") {
    httplib::Result r = method == "POST" ? c.Post(path, body, "text/plain") : c.Get(path);
    if (!r) return {};
    return {r->status, r->body, r->headers};
}

inline httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(10);
    c.set_read_timeout(60);
    c.set_write_timeout(60);
    return c;
}

// A name as it goes into a query.
inline std::string query(const std::string& s) {
    return httplib::detail::encode_query_param(s);
}

}  // namespace hall::test
