// vexaloid-hall: the hall of fame's server, and its moderation commands.
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "hall/api.h"
#include "hall/store.h"
#include "hall/verify.h"

namespace {

const char* const kUsage =
    "usage: vexaloid-hall [--listen ADDR:PORT] [--db URL] [--site DIR] [--sim PATH]\n"
    "       vexaloid-hall [--db URL] hide ID | unhide ID\n"
    "       vexaloid-hall --help | --version\n"
    "\n"
    "  --listen ADDR:PORT  where to answer (default 127.0.0.1:8480)\n"
    "  --db URL            sqlite:PATH, a plain path, or postgresql://... (default: an SQLite\n"
    "                      file in $XDG_DATA_HOME/vexaloid-hall/)\n"
    "  --site DIR          also serve the files of DIR (the web build)\n"
    "  --sim PATH          the simulator that verifies replays (default: vexaloid-sim beside\n"
    "                      this program)\n"
    "  --slots N           verifications at once (default: the machine's cores)\n"
    "  --queue-wait S      seconds a submission waits for a free slot before 503 (default 5)\n"
    "  --rate N            submissions a minute from one address (default 6, bursts of 12;\n"
    "                      0: no limit)\n"
    "  --trust-proxy       take the client's address from X-Real-IP sent by a proxy on\n"
    "                      this machine\n"
    "  hide ID, unhide ID  take an entry out of every listing, or put it back\n";

struct Options {
    std::string listen = "127.0.0.1:8480";
    std::string db, site, sim;
    std::string command;  // "", "hide" or "unhide"
    long long id = 0, slots = 0, rate = 6, queuewait = 5;
    bool help = false, version = false, trustproxy = false;
};

bool parseid(const char* s, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s, &end, 10);
    return *s >= '0' && *s <= '9' && *end == 0 && errno == 0 && out > 0;
}

bool parseargs(int argc, char** argv, Options& opt, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return error = a + " needs a value", false;
            out = argv[++i];
            return true;
        };
        if (a == "--listen") {
            if (!value(opt.listen)) return false;
        } else if (a == "--db") {
            if (!value(opt.db)) return false;
        } else if (a == "--site") {
            if (!value(opt.site)) return false;
        } else if (a == "--sim") {
            if (!value(opt.sim)) return false;
        } else if (a == "--slots" || a == "--rate" || a == "--queue-wait") {
            std::string v;
            long long& n = a == "--slots" ? opt.slots : a == "--rate" ? opt.rate : opt.queuewait;
            if (!value(v)) return false;
            if (!parseid(v.c_str(), n) && !(a == "--rate" && v == "0"))
                return error = "bad " + a + " " + v + " (want a whole number)", false;
            if (v == "0") n = 0;
        } else if (a == "--trust-proxy") {
            opt.trustproxy = true;
        } else if (a == "--help" || a == "-h") {
            opt.help = true;
        } else if (a == "--version") {
            opt.version = true;
        } else if ((a == "hide" || a == "unhide") && opt.command.empty()) {
            if (i + 1 >= argc || !parseid(argv[i + 1], opt.id))
                return error = a + " needs an entry's id (a whole number above 0)", false;
            opt.command = a;
            ++i;
        } else {
            return error = "unknown argument " + a, false;
        }
    }
    return true;
}

// $XDG_DATA_HOME/vexaloid-hall/hall.db, its folder made when missing.
std::string defaultdb(std::string& error) {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.local/share";
    else
        return error = "no home folder for the database: give --db", "";
    std::string dir;
    for (size_t at = 0; at != std::string::npos;) {
        at = base.find('/', at + 1);
        dir = base.substr(0, at);
        mkdir(dir.c_str(), 0700);
    }
    dir = base + "/vexaloid-hall";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return error = "cannot make " + dir + ": " + std::strerror(errno), "";
    return dir + "/hall.db";
}

// "ADDR:PORT" or "[ADDR6]:PORT".
bool parselisten(const std::string& s, std::string& host, int& port) {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = s.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long p = 0;
    if (!parseid(s.c_str() + colon + 1, p) && s.substr(colon + 1) != "0") return false;
    if (p > 65535) return false;
    port = static_cast<int>(p);
    return !host.empty();
}

// vexaloid-sim in this program's folder.
std::string simbeside() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "vexaloid-sim" : (self.parent_path() / "vexaloid-sim").string();
}

// Serves until SIGTERM or SIGINT; the requests in flight are answered first.
int serve(const Options& opt, hall::Store& store) {
    std::string host;
    int port = 0;
    if (!parselisten(opt.listen, host, port)) {
        std::fprintf(stderr, "vexaloid-hall: bad --listen %s (want ADDR:PORT)\n",
                     opt.listen.c_str());
        return 2;
    }
    const std::string sim = opt.sim.empty() ? simbeside() : opt.sim;
    if (access(sim.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "vexaloid-hall: cannot run the simulator %s: %s (give --sim PATH)\n",
                     sim.c_str(), std::strerror(errno));
        return 2;
    }
    if (!opt.site.empty() && !std::filesystem::is_directory(opt.site)) {
        std::fprintf(stderr, "vexaloid-hall: --site %s is not a folder\n", opt.site.c_str());
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string workdir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexaloid-hall-XXXXXX";
    if (!mkdtemp(workdir.data())) {
        std::fprintf(stderr, "vexaloid-hall: cannot make a folder in %s: %s\n",
                     tmp && *tmp ? tmp : "/tmp", std::strerror(errno));
        return 2;
    }
    struct RemoveDir {
        std::string dir;
        ~RemoveDir() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } removedir{workdir};

    hall::VerifyLimits limits;
    const unsigned cores = std::thread::hardware_concurrency();
    limits.slots = static_cast<int>(opt.slots > 0 ? opt.slots : (cores ? cores : 1));
    limits.queuewait = std::chrono::seconds(opt.queuewait);
    hall::Verifier verifier(sim, workdir, limits);
    hall::ApiConfig config;
    config.version = VEXALOID_VERSION;
    config.postperminute = static_cast<double>(opt.rate);
    config.postburst = 2.0 * static_cast<double>(opt.rate);
    config.trustproxy = opt.trustproxy;
    config.site = !opt.site.empty();
    hall::Api api(store, verifier, config);

    httplib::Server svr;
    // Workers for the connections kept open, the waiting submissions among them.
    svr.new_task_queue = [] { return new httplib::ThreadPool(128); };
    svr.set_tcp_nodelay(true);
    svr.set_payload_max_length(hall::kBodyMax);
    svr.set_keep_alive_max_count(1000);
    svr.set_keep_alive_timeout(5);
    svr.set_read_timeout(10, 0);
    svr.set_write_timeout(10, 0);
    int listenfd = -1;
    svr.set_socket_options([&listenfd](int fd) {
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenfd = fd;
    });
    api.mount(svr);
    if (!opt.site.empty()) {
        // The library knows the site's other types, not the installable game's manifest.
        svr.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
        svr.set_mount_point("/play", opt.site);
    }

    // The signals go to one thread, which stops the server; every other thread
    // (the workers, the verifications' children until they exec) has them blocked.
    sigset_t stopsigs;
    sigemptyset(&stopsigs);
    sigaddset(&stopsigs, SIGTERM);
    sigaddset(&stopsigs, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopsigs, nullptr);

    const bool bound =
        port == 0 ? (port = svr.bind_to_any_port(host)) > 0 : svr.bind_to_port(host, port);
    if (!bound) {
        std::fprintf(stderr, "vexaloid-hall: cannot listen on %s: %s\n", opt.listen.c_str(),
                     errno ? std::strerror(errno) : "the address is not usable");
        return 2;
    }
    // The library listens with a backlog of 5; bursts of new connections need more.
    if (listenfd >= 0) ::listen(listenfd, SOMAXCONN);
    std::thread stopper([&svr, &stopsigs] {
        int sig = 0;
        sigwait(&stopsigs, &sig);
        svr.stop();
    });
    const bool v6 = host.find(':') != std::string::npos;
    std::printf("vexaloid-hall: listening on http://%s%s%s:%d/\n", v6 ? "[" : "", host.c_str(),
                v6 ? "]" : "", port);
    std::fflush(stdout);
    const bool served = svr.listen_after_bind();
    // A stop that did not come from a signal still ends the waiting thread.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    std::printf("vexaloid-hall: stopped\n");
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A client gone mid-answer is that request's loss, never the server's end.
    signal(SIGPIPE, SIG_IGN);
    // A replay's text (up to 16 MiB gzipped) is a buffer of its own, given
    // back when freed: left to glibc, the first one freed raises its threshold
    // and each worker's arena keeps tens of MB after a few long games.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Options opt;
    std::string error;
    if (!parseargs(argc, argv, opt, error)) {
        std::fprintf(stderr, "vexaloid-hall: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("vexaloid-hall %s\n", VEXALOID_VERSION);
        return 0;
    }
    if (opt.db.empty() && (opt.db = defaultdb(error)).empty()) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<hall::Store> store;
    try {
        store = hall::openstore(opt.db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", e.what());
        return 2;
    }
    if (!opt.command.empty()) {
        const bool hide = opt.command == "hide";
        try {
            if (!store->sethidden(opt.id, hide)) {
                std::fprintf(stderr, "vexaloid-hall: no entry %lld\n", opt.id);
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vexaloid-hall: %s\n", e.what());
            return 1;
        }
        std::printf("entry %lld %s\n", opt.id, hide ? "hidden" : "shown again");
        return 0;
    }
    return serve(opt, *store);
}
