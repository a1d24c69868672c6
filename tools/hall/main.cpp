// vexaloid-hall: the hall of fame's server, and its moderation commands.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hall/store.h"

namespace {

// Printed after the error on stderr when the arguments are bad, and alone on stdout for --help.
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
    "  hide ID, unhide ID  take an entry out of every listing, or put it back\n";

// Filled by parseargs. An empty db makes main choose the default path, and a non-empty command
// makes main apply one moderation change instead of serving.
struct Options {
    std::string listen = "127.0.0.1:8480";
    std::string db, site, sim;
    std::string command;  // "", "hide" or "unhide"
    long long id = 0;
    bool help = false, version = false;
};

// Accepts only plain decimal digits that fit a long long and give a number above 0: "12" gives 12,
// while "+12", " 12", "-3", "0", "12a" and a value past the range are refused. The first-character
// test is what rejects the signs and spaces that strtoll would otherwise skip.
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
            // Sets error and yields false through the comma operator when the option is the last
            // argument. Otherwise it consumes the next argument as the value, even one that begins
            // with --.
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
    // Only an absolute XDG_DATA_HOME or HOME is used; an unset, empty or relative one falls
    // through to the next choice.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.local/share";
    else
        return error = "no home folder for the database: give --db", "";
    std::string dir;
    // Makes each ancestor of base in turn, ignoring failures. For /home/u/.local/share it tries
    // /home, /home/u, /home/u/.local and then the whole path: after the last slash, find returns
    // npos and substr takes all of base, which also ends the loop.
    for (size_t at = 0; at != std::string::npos;) {
        at = base.find('/', at + 1);
        dir = base.substr(0, at);
        mkdir(dir.c_str(), 0700);
    }
    dir = base + "/vexaloid-hall";
    // Only this last folder has to exist for the database, so failures above are not reported; a
    // folder that already exists is accepted.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return error = "cannot make " + dir + ": " + std::strerror(errno), "";
    return dir + "/hall.db";
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::string error;
    // Exit status 2 means bad arguments or a database that cannot be chosen or opened; 1 means a
    // failed moderation change; 0 means success.
    if (!parseargs(argc, argv, opt, error)) {
        std::fprintf(stderr, "vexaloid-hall: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // --help takes precedence over --version when both are given, and neither of them opens the
    // database.
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("vexaloid-hall %s\n", VEXALOID_VERSION);
        return 0;
    }
    // The default is looked up only when --db is absent. An empty result means defaultdb has
    // filled error.
    if (opt.db.empty() && (opt.db = defaultdb(error)).empty()) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<hall::Store> store;
    // openstore reports failure by throwing, and the exception's message is printed as it stands.
    try {
        store = hall::openstore(opt.db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexaloid-hall: %s\n", e.what());
        return 2;
    }
    if (!opt.command.empty()) {
        const bool hide = opt.command == "hide";
        try {
            // A false return means the store has no entry with that id; a thrown error is reported
            // separately, with the same status 1.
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
    std::fprintf(stderr, "vexaloid-hall: serving is not built yet\n");
    return 2;
}
