// vexaloid-hall: the hall of fame's server, and its moderation commands.
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "hall/api.h"
#include "hall/http.h"
#include "hall/store.h"
#include "hall/verify.h"

namespace {

// Printed to stdout for --help, and to stderr after the error line when the arguments cannot be
// read.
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
    "  --connections N     connections open at once, past which a new one gets 503\n"
    "                      (default 1024)\n"
    "  hide ID, unhide ID  take an entry out of every listing, or put it back\n";

// What the command line asked for, filled by parseargs; a repeated option keeps its last value.
struct Options {
    std::string listen = "127.0.0.1:8480";
    std::string db, site, sim;
    std::string command;  // "", "hide" or "unhide"
    // A slots of 0 means one verification slot per core, chosen in serve; id is only meaningful
    // when command is set.
    long long id = 0, slots = 0, rate = 6, queuewait = 5, connections = 1024;
    bool help = false, version = false, trustproxy = false;
};

// Accepts only a plain decimal number above zero that fills the whole string: "12" passes, while
// "0", "+5", "12x", "" and a number past the range of long long (errno ERANGE) fail. out is
// written even on failure, so "0" leaves 0 there.
bool parseid(const char* s, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s, &end, 10);
    return *s >= '0' && *s <= '9' && *end == 0 && errno == 0 && out > 0;
}

// Walks argv once, left to right; the value lambda takes the next argument as the option's value
// and advances i past it. The first bad argument stops the walk with error set, so help or version
// after it are never seen.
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
        } else if (a == "--slots" || a == "--rate" || a == "--queue-wait" || a == "--connections") {
            std::string v;
            // The field is chosen before its value is read, so a single parse and error path
            // serves all four numeric options.
            long long& n = a == "--slots"         ? opt.slots
                           : a == "--rate"        ? opt.rate
                           : a == "--connections" ? opt.connections
                                                  : opt.queuewait;
            if (!value(v)) return false;
            // parseid refuses 0, so only --rate may be given "0"; "--slots 0" or "--queue-wait 0"
            // is an error.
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
    // Only an absolute XDG_DATA_HOME or HOME is used; a relative or empty one is passed over as if
    // unset.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.local/share";
    else
        return error = "no home folder for the database: give --db", "";
    std::string dir;
    // Makes every ancestor of base in turn, ignoring failures: for "/h/u/.local/share" it tries
    // "/h", "/h/u", "/h/u/.local", then the whole path once find returns npos. Only the last
    // folder's failure is reported, and an existing one is not a failure.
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
    // Splitting at the last colon lets an IPv6 address keep its own colons: "[::1]:8480" gives
    // host "::1" once the brackets are stripped. ":8480" and "[]:8480" are refused for having no
    // host.
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = s.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long p = 0;
    // Port "0" is allowed although parseid refuses it; bind then picks a free port, and serve
    // prints the one it got.
    if (!parseid(s.c_str() + colon + 1, p) && s.substr(colon + 1) != "0") return false;
    if (p > 65535) return false;
    port = static_cast<int>(p);
    return !host.empty();
}

// vexaloid-sim in this program's folder.
std::string simbeside() {
    std::error_code ec;
    // The program's own path through the /proc link; if that cannot be read, the bare name is used
    // instead.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "vexaloid-sim" : (self.parent_path() / "vexaloid-sim").string();
}

// Whether pid is a running hall: a pid of a dead one may be another program's now.
bool hallrunning(pid_t pid) {
    // kill with signal 0 only probes: ESRCH means no such process, while any other failure (such
    // as EPERM) counts as alive. A process whose name cannot be read is also taken as a hall, so
    // its folder is kept rather than removed.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) return false;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (!f) return true;
    char comm[32] = {};
    const bool named = std::fgets(comm, sizeof comm, f) != nullptr;
    std::fclose(f);
    return !named || std::strncmp(comm, "vexaloid-hall", 13) == 0;
}

// The private folders of halls killed before they could remove theirs: each
// names its hall's process in its file "pid".
void clearstale(const std::string& tmp) {
    // Only this user's real folders (lstat, so a symlink is skipped) with the hall's prefix are
    // looked at. A folder is removed only when its pid file reads as a number and no hall runs
    // under that pid; a missing or unreadable pid file keeps it. Every error is ignored.
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(tmp, ec)) {
        const std::string name = d.path().filename().string();
        struct stat st {};
        if (name.rfind("vexaloid-hall-", 0) != 0 || lstat(d.path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        std::FILE* f = std::fopen((d.path() / "pid").c_str(), "r");
        if (!f) continue;
        long pid = 0;
        const bool read = std::fscanf(f, "%ld", &pid) == 1;
        std::fclose(f);
        if (read && !hallrunning(static_cast<pid_t>(pid))) {
            std::error_code ignored;
            std::filesystem::remove_all(d.path(), ignored);
        }
    }
}

// Serves until SIGTERM or SIGINT; the requests in flight are answered first.
int serve(const Options& opt, hall::Store& store) {
    // The listen address, the simulator and the site are all checked before any folder is made, so
    // a bad option leaves nothing behind in the temporary folder.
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
    clearstale(tmp && *tmp ? tmp : "/tmp");
    // mkdtemp fills in the XXXXXX inside the string's own buffer, so workdir holds the real name
    // afterwards.
    std::string workdir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexaloid-hall-XXXXXX";
    if (!mkdtemp(workdir.data())) {
        std::fprintf(stderr, "vexaloid-hall: cannot make a folder in %s: %s\n",
                     tmp && *tmp ? tmp : "/tmp", std::strerror(errno));
        return 2;
    }
    // Removes the working folder on every return from here on, a failed bind included.
    struct RemoveDir {
        std::string dir;
        ~RemoveDir() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } removedir{workdir};
    // The pid lets a later hall's clearstale tell whether this folder's owner still runs.
    if (std::FILE* f = std::fopen((workdir + "/pid").c_str(), "w")) {
        std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
        std::fclose(f);
    }

    hall::VerifyLimits limits;
    const unsigned cores = std::thread::hardware_concurrency();
    // With 8 cores and no --slots this gives 8 slots; if the core count is unknown (0), one slot.
    limits.slots = static_cast<int>(opt.slots > 0 ? opt.slots : (cores ? cores : 1));
    limits.queuewait = std::chrono::seconds(opt.queuewait);
    hall::Verifier verifier(sim, workdir, limits);
    hall::ApiConfig config;
    config.version = VEXALOID_VERSION;
    config.postperminute = static_cast<double>(opt.rate);
    // The burst is twice the rate: the default 6 a minute allows bursts of 12, as the usage says.
    config.postburst = 2.0 * static_cast<double>(opt.rate);
    config.trustproxy = opt.trustproxy;
    config.site = !opt.site.empty();
    hall::Api api(store, verifier, config);

    hall::http::Limits httplimits;
    httplimits.bodymax = hall::kBodyMax;
    httplimits.proxied = opt.trustproxy;
    // A thread for each slot's submission and as many more inflating and
    // checking theirs, a few for the reads; a slow client holds none of them.
    httplimits.heavyworkers = limits.slots + 2;
    // At least four quick workers, even on a machine reporting fewer cores.
    httplimits.quickworkers = std::max(4, static_cast<int>(cores));
    httplimits.heavywait = limits.queuewait;
    // Each connection is a descriptor: the cap fits under what the process may open.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one, capped at 65536, then reads it back, as setrlimit may
    // have refused. The cap leaves 64 descriptors for everything else: with a limit of 1024 the
    // default of 1024 connections becomes 960.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1 << 16);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    httplimits.connections = static_cast<size_t>(
        std::clamp<long long>(opt.connections, 1, static_cast<long long>(files.rlim_cur) - 64));
    hall::http::Server svr(httplimits);
    api.mount(svr);
    if (!opt.site.empty()) {
        svr.set_mount_point("/play", opt.site);
        // The game's page runs its own inline start-up script and its
        // WebAssembly; nothing comes from elsewhere.
        svr.set_page_headers({{"Content-Security-Policy",
                               "default-src 'self'; script-src 'self' 'unsafe-inline' "
                               "'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src "
                               "'self' data: blob:; media-src 'self' blob:; worker-src 'self' "
                               "blob:; object-src 'none'; base-uri 'none'; frame-ancestors "
                               "'none'"}});
    }

    // The signals go to one thread, which stops the server; every other thread
    // (the workers, the verifications' children until they exec) has them blocked.
    sigset_t stopsigs;
    sigemptyset(&stopsigs);
    sigaddset(&stopsigs, SIGTERM);
    sigaddset(&stopsigs, SIGINT);
    // Set in this thread before the server and the stopper start, so each thread they create
    // inherits the block; sigwait also needs the signals blocked to receive them.
    pthread_sigmask(SIG_BLOCK, &stopsigs, nullptr);

    // Cleared so that a failure that sets no errno is not reported with an older one.
    errno = 0;
    const int bound = svr.bind(host, port);
    if (bound <= 0) {
        std::fprintf(stderr, "vexaloid-hall: cannot listen on %s: %s\n", opt.listen.c_str(),
                     errno ? std::strerror(errno) : "the address is not usable");
        return 2;
    }
    port = bound;
    // svr and stopsigs outlive this thread, because it is joined before serve returns.
    std::thread stopper([&svr, &stopsigs] {
        int sig = 0;
        sigwait(&stopsigs, &sig);
        svr.stop();
    });
    // An address containing a colon is IPv6 and is printed inside brackets, as a URL needs.
    const bool v6 = host.find(':') != std::string::npos;
    std::printf("vexaloid-hall: listening on http://%s%s%s:%d/\n", v6 ? "[" : "", host.c_str(),
                v6 ? "]" : "", port);
    std::fflush(stdout);
    const bool served = svr.listen_after_bind();
    // A stop that did not come from a signal still ends the waiting thread.
    if (stopper.joinable()) {
        // Wakes the sigwait if no signal came; the thread then calls stop on a server that has
        // already stopped.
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
    // Checked only after every argument has parsed, so a bad argument wins over --help.
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("vexaloid-hall %s\n", VEXALOID_VERSION);
        return 0;
    }
    // The database path comes from --db if given, else the default, whose folder is made here.
    if (opt.db.empty() && (opt.db = defaultdb(error)).empty()) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<hall::Store> store;
    try {
        // A database that cannot be opened throws, which ends the program with status 2 before
        // anything is served.
        store = hall::openstore(opt.db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", e.what());
        return 2;
    }
    // hide and unhide change one entry and exit without serving: 0 when done, 1 when the entry is
    // missing or the store fails.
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
