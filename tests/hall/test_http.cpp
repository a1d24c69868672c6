// The hall as a hostile client and as browsers and proxies find it: each
// limit's answer and close, slow clients from one address and from many,
// a header flood, and the HTTP a cache expects. Requests go as raw bytes, from
// loopback addresses of the test's choosing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "games.h"
#include "hallproc.h"
#include "stores.h"

namespace hall::test {
namespace {

using Clock = std::chrono::steady_clock;

// One connection of the test's own, from the loopback address `from`.
class Raw {
  public:
    Raw(int port, const std::string& from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close();
            return;
        }
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~Raw() { close(); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // False once the server no longer takes what is sent.
    bool send(const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            const ssize_t n = ::send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // What arrived until the server closed, or until `within` (a bound for
    // a broken server, never reached by a working one).
    std::string untilclosed(bool& closed, std::chrono::seconds within = std::chrono::seconds(20)) {
        std::string got;
        closed = readwhile([&] { return true; }, got, within);
        return got;
    }
    // One whole answer (its head and Content-Length body) or what came of it.
    std::string answer(std::chrono::seconds within = std::chrono::seconds(60)) {
        std::string got;
        readwhile([&] { return !whole(got); }, got, within);
        const size_t n = std::min(size(got), got.size());
        std::string one = got.substr(0, n);
        buffered_ = got.substr(n);
        return one;
    }
    // Whether the server has sent anything or closed, without waiting.
    bool quiet() {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

  private:
    // Reads while more() holds; true when the server closed.
    template <class More>
    bool readwhile(More more, std::string& got, std::chrono::seconds within) {
        got = std::move(buffered_);
        buffered_.clear();
        const auto end = Clock::now() + within;
        while (more()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
            got.append(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // The length of the first answer in s, its body's included (npos before
    // its head is whole).
    static size_t size(const std::string& s) {
        const size_t end = s.find("\r\n\r\n");
        if (end == std::string::npos) return std::string::npos;
        std::smatch m;
        const std::string head = s.substr(0, end);
        size_t body = 0;
        if (std::regex_search(head, m, std::regex("\r\nContent-Length: (\\d+)", std::regex::icase)))
            body = std::stoul(m[1]);
        if (head.rfind("HTTP/1.1 100", 0) == 0 || head.find(" 304 ") != std::string::npos) body = 0;
        return end + 4 + body;
    }
    static bool whole(const std::string& s) { return size(s) <= s.size(); }

    int fd_ = -1;
    std::string buffered_;
};

int statusof(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string headerof(const std::string& answer, const std::string& key) {
    std::smatch m;
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    if (!std::regex_search(head, m, std::regex("\r\n" + key + ": ([^\r]*)", std::regex::icase)))
        return "";
    return m[1];
}

std::string bodyof(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string get(const std::string& target, const std::string& more = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: hall\r\n" + more + "\r\n";
}

std::string post(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: hall\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The resident memory of a process, in KiB.
long residentkb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// 127.0.1.1, 127.0.1.2, ...: a client address of its own for each i.
std::string loopbackaddress(int i) {
    return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
}

TEST(Http, EachLimitIsAnsweredThenTheConnectionCloses) {
    TempDir dir;
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0"});
    std::string headers;
    for (int i = 0; i < 101; ++i) headers += "X-" + std::to_string(i) + ": a\r\n";
    std::string wide;
    for (int i = 0; i < 8; ++i)
        wide += "X-" + std::to_string(i) + ": " + std::string(6000, 'a') + "\r\n";
    struct Row {
        const char* what;
        std::string request;
        int status;
    };
    const Row rows[] = {
        {"a request line past 8 KiB", get("/api/games?x=" + std::string(9000, 'a')), 414},
        {"a request line past the whole header's room",
         get("/api/games?x=" + std::string(40000, 'a')), 414},
        {"a header past 8 KiB", get("/api/games", "X-A: " + std::string(9000, 'a') + "\r\n"), 431},
        {"101 headers", get("/api/games", headers), 431},
        {"headers past 32 KiB in all", get("/api/games", wide), 431},
        {"a body past 1 MiB", post("/api/games?name=a", std::string((1 << 20) + 1, '#')), 413},
        {"a body without a length", "POST /api/games?name=a HTTP/1.1\r\nHost: h\r\n\r\n", 411},
        {"two Content-Lengths",
         "POST /api/games?name=a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400},
        {"Content-Lengths that differ",
         "POST /api/games?name=a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy",
         400},
        {"Content-Length and chunks",
         "POST /api/games?name=a HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: "
         "chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
         400},
        {"a NUL in a header", get("/api/games", std::string("X-A: a\0b\r\n", 10)), 400},
        {"a bare CR in a header", get("/api/games", "X-A: a\rb\r\n"), 400},
        {"bare LF line ends", "GET /api/games HTTP/1.1\nHost: h\n\n", 400},
        {"a header without a colon", get("/api/games", "NoColon\r\n"), 400},
    };
    for (const Row& r : rows) {
        Raw c(hall.port());
        ASSERT_TRUE(c.ok()) << r.what;
        c.send(r.request);
        bool closed = false;
        const std::string got = c.untilclosed(closed);
        EXPECT_EQ(statusof(got), r.status) << r.what << ": " << got.substr(0, 200);
        EXPECT_TRUE(closed) << r.what;
        EXPECT_NE(bodyof(got).find("\"error\""), std::string::npos) << r.what;
    }
}

// Connections: 32 from one address, --connections in all; past either the
// answer comes at once, then the close.
TEST(Http, PastTheConnectionCapsTheAnswerComesAtOnce) {
    TempDir dir;
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0", "--connections", "40"});
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 32; ++i) held.push_back(std::make_unique<Raw>(hall.port(), "127.0.0.9"));
    {
        Raw more(hall.port(), "127.0.0.9");
        bool closed = false;
        EXPECT_EQ(statusof(more.untilclosed(closed)), 429);
        EXPECT_TRUE(closed);
    }
    for (int i = 0; i < 8; ++i)
        held.push_back(std::make_unique<Raw>(hall.port(), loopbackaddress(i)));
    // The 40 are the server's once it answers on one of them.
    held.back()->send(get("/api/health"));
    EXPECT_EQ(statusof(held.back()->answer()), 200);
    {
        Raw more(hall.port(), "127.0.0.10");
        bool closed = false;
        EXPECT_EQ(statusof(more.untilclosed(closed)), 503);
        EXPECT_TRUE(closed);
    }
    held.clear();
    // Their places are free again once the server has seen them go.
    for (int tries = 0; tries < 500; ++tries) {
        Raw c(hall.port(), "127.0.0.10");
        c.send(get("/api/health"));
        if (statusof(c.answer()) == 200) break;
        usleep(20000);
    }
    Raw c(hall.port(), "127.0.0.10");
    c.send(get("/api/health"));
    EXPECT_EQ(statusof(c.answer()), 200);
}

TEST(Http, AsBrowsersCachesAndProxiesExpect) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/site");
    std::ofstream(dir.path() + "/site/index.html") << "<!DOCTYPE html><title>play</title>";
    std::ofstream(dir.path() + "/site/hall.json") << "{\"hall\": false}\n";
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0", "--site", dir.path() + "/site"});
    Raw c(hall.port());
    c.send(post("/api/games?name=Ana", realgame()));
    const std::string entered = c.answer();
    ASSERT_EQ(statusof(entered), 201) << entered;
    std::smatch m;
    const std::string body = bodyof(entered);
    ASSERT_TRUE(std::regex_search(body, m, std::regex("\"id\":(\\d+)")));
    const std::string id = m[1];

    // Three requests in one write: three answers, in order.
    c.send(get("/api/health") + get("/no/such/page") + get("/api/games/" + id));
    EXPECT_EQ(bodyof(c.answer()), "{\"ok\":true}");
    EXPECT_EQ(statusof(c.answer()), 404);
    EXPECT_NE(bodyof(c.answer()).find("\"name\":\"Ana\""), std::string::npos);

    struct Refused {
        const char* method;
        std::string target;
        int status;
        const char* allow;
    };
    const Refused refused[] = {
        {"DELETE", "/api/games", 405, "POST, GET, HEAD"},
        {"PUT", "/api/games/" + id, 405, "GET, HEAD"},
        {"OPTIONS", "/api/games", 405, "POST, GET, HEAD"},
        {"POST", "/api/health", 405, "GET, HEAD"},
    };
    for (const Refused& r : refused) {
        c.send(std::string(r.method) + " " + r.target +
               " HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
        const std::string a = c.answer();
        EXPECT_EQ(statusof(a), r.status) << r.method << " " << r.target;
        EXPECT_EQ(headerof(a, "Allow"), r.allow) << r.method << " " << r.target;
    }

    // The table, an entry, its replay and the pages: a strong tag, and 304
    // without the bytes for a client that has them.
    const std::vector<std::string> cached = {"/api/games", "/api/games/" + id,
                                             "/api/games/" + id + ".vxr", "/", "/play/index.html"};
    for (const std::string& target : cached) {
        c.send(get(target));
        const std::string a = c.answer();
        EXPECT_EQ(statusof(a), 200) << target;
        const std::string tag = headerof(a, "ETag");
        EXPECT_EQ(tag.substr(0, 1), "\"") << target;
        EXPECT_EQ(headerof(a, "Cache-Control"), "no-cache") << target;
        c.send(get(target, "If-None-Match: " + tag + "\r\n"));
        const std::string again = c.answer();
        EXPECT_EQ(statusof(again), 304) << target;
        EXPECT_EQ(bodyof(again), "") << target;
        EXPECT_EQ(headerof(again, "ETag"), tag) << target;
    }
    // Every HTML page says its charset and what it may load.
    for (const char* page : {"/", "/play/index.html"}) {
        c.send(get(page));
        const std::string a = c.answer();
        EXPECT_EQ(headerof(a, "Content-Type"), "text/html; charset=utf-8") << page;
        EXPECT_NE(headerof(a, "Content-Security-Policy").find("default-src"), std::string::npos)
            << page;
    }
    // The old page's address, and the hall's word to its page.
    c.send(get("/hall.html"));
    const std::string moved = c.answer();
    EXPECT_EQ(statusof(moved), 301);
    EXPECT_EQ(headerof(moved, "Location"), "/play/hall.html");
    c.send(get("/play/hall.json"));
    EXPECT_EQ(bodyof(c.answer()), "{\"hall\":true}");
    // The farthest offset links no page before the first.
    c.send(get("/?offset=2147483647"));
    const std::string far = c.answer();
    EXPECT_EQ(statusof(far), 200);
    EXPECT_EQ(bodyof(far).find("offset=-"), std::string::npos);

    // Expect: 100-continue: no go-ahead for a request already refused.
    {
        Raw e(hall.port());
        e.send(
            "POST /api/games?name=%3Cb%3E HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n"
            "Expect: 100-continue\r\n\r\n");
        bool closed = false;
        const std::string a = e.untilclosed(closed);
        EXPECT_EQ(statusof(a), 400) << a;
        EXPECT_EQ(a.find("100 Continue"), std::string::npos);
    }
    {
        Raw e(hall.port());
        e.send(
            "POST /api/games?name=Bo HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\n"
            "Expect: 100-continue\r\n\r\n");
        EXPECT_EQ(statusof(e.answer()), 100);
        e.send("garbage");
        EXPECT_EQ(statusof(e.answer()), 422);
    }
}

// 300 connections from one address and 300 from as many, each sending a byte
// a second: the first address holds 32 of them (the rest are refused at
// once), the others one each, and a client from elsewhere still reads the
// table and enters a game. The deadline of a whole request then cuts them all.
TEST(Http, SlowClientsCostTheirShareNotTheServer) {
    TempDir dir;
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0"});
    std::vector<std::unique_ptr<Raw>> one, many;
    for (int i = 0; i < 300; ++i) one.push_back(std::make_unique<Raw>(hall.port(), "127.0.0.5"));
    for (int i = 0; i < 300; ++i)
        many.push_back(std::make_unique<Raw>(hall.port(), loopbackaddress(i)));
    for (auto& c : one) c->send("G");
    for (auto& c : many) c->send("G");
    // The 268 past the address's cap are answered at once; the rest are held.
    int refused = 0;
    while (refused < 268) {
        std::vector<pollfd> fds;
        for (auto& c : one)
            if (c->ok()) fds.push_back({c->fd(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), 20000) <= 0) break;
        for (auto& c : one) {
            if (!c->ok() || c->quiet()) continue;
            bool closed = false;
            EXPECT_EQ(statusof(c->untilclosed(closed)), 429);
            EXPECT_TRUE(closed);
            c->close();
            ++refused;
        }
    }
    EXPECT_EQ(refused, 268);

    const auto readandenter = [&](const std::string& from, const std::string& game) {
        Raw c(hall.port(), from);
        c.send(get("/api/games?limit=10"));
        EXPECT_EQ(statusof(c.answer()), 200) << from;
        c.send(post("/api/games?name=Fast", game));
        // The run gives way to everything else on the machine: on a busy one
        // it may take long, which is not what is tested here.
        EXPECT_EQ(statusof(c.answer(std::chrono::seconds(300))), 201) << from;
    };
    readandenter("127.0.0.7", realgame());
    const std::vector<std::string>& games = recordedgames(5);
    // A byte a second on every held connection, until the deadline cuts them.
    const auto held = [&] {
        int n = 0;
        for (auto* list : {&one, &many})
            for (auto& c : *list)
                if (c->ok()) ++n;
        return n;
    };
    for (int second = 0; held() > 0 && second < 50; ++second) {
        for (auto* list : {&one, &many})
            for (auto& c : *list) {
                if (!c->ok()) continue;
                if (!c->quiet() || !c->send("E")) {
                    bool closed = false;
                    const std::string got = c->untilclosed(closed, std::chrono::seconds(5));
                    EXPECT_TRUE(closed);
                    EXPECT_EQ(statusof(got), 0) << "a slow client is cut off, not answered";
                    c->close();
                }
            }
        if (second % 10 == 5) readandenter("127.0.0.8", games[second / 10]);
        sleep(1);
    }
    EXPECT_EQ(held(), 0);
}

// Four requests of 12,000 headers of 8 KB each (96 MB): each is cut at the
// header's limit, and the hall's memory stays where it was.
TEST(Http, AHeaderFloodLeavesMemoryWhereItWas) {
    TempDir dir;
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0"});
    {
        Raw warm(hall.port());
        warm.send(get("/api/games"));
        ASSERT_EQ(statusof(warm.answer()), 200);
    }
    const long before = residentkb(hall.pid());
    const std::string field = "X-Flood: " + std::string(8000, 'a') + "\r\n";
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += field;
    for (int r = 0; r < 4; ++r) {
        Raw c(hall.port());
        c.send("GET /api/games HTTP/1.1\r\nHost: h\r\n");
        int sent = 0;
        while (sent < 120 && c.send(chunk)) ++sent;
        bool closed = false;
        EXPECT_EQ(statusof(c.untilclosed(closed)), 431);
        EXPECT_LT(sent, 120) << "the hall read the whole flood";
    }
    Raw after(hall.port());
    after.send(get("/api/games"));
    EXPECT_EQ(statusof(after.answer()), 200);
    const long grown = residentkb(hall.pid()) - before;
    EXPECT_LT(grown, 8 * 1024) << "KiB grown by the flood";
}

// A hall killed with -9 leaves its private folder; the next start clears it.
TEST(Http, AKilledHallsFolderIsClearedAtTheNextStart) {
    TempDir dir;
    const std::string tmp = dir.path() + "/tmp";
    std::filesystem::create_directories(tmp);
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const auto folders = [&] {
        std::vector<std::string> f;
        for (const auto& d : std::filesystem::directory_iterator(tmp)) f.push_back(d.path());
        return f;
    };
    {
        HallProcess killed({"--db", dir.path() + "/h.db"});
        killed.kill9();
    }
    const std::vector<std::string> left = folders();
    ASSERT_EQ(left.size(), 1u);
    HallProcess next({"--db", dir.path() + "/h.db"});
    const std::vector<std::string> now = folders();
    if (was)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], left[0]);
}

}  // namespace
}  // namespace hall::test
