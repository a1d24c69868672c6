/*
 * Turns the command line into an Options value and supplies the usage and version texts.
 * readoptions walks argv once and stops at the first bad argument, setting action to bad with an
 * error. Values of --hall and --name are checked with the hall's own checks, so a wrong value is
 * reported in one line with showusage off. After the walk, a given --enter file turns plain play
 * into enterfile, which cannot be combined with --replay.
 */
#include "shell/options.h"

#include "shell/hall.h"

#ifndef VEXALOID_VERSION
// The version used when the build defines none.
#define VEXALOID_VERSION "0.0.0"
#endif

namespace vx {

// A repeated --windowed, --fullscreen, --replay, --hall, --name or --enter overwrites the earlier
// value, and --help given after --version replaces it.
Options readoptions(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.action = Options::help;
        } else if (a == "--version") {
            // --help wins when both are given.
            if (o.action != Options::help) o.action = Options::version;
        } else if (a == "--windowed") {
            o.windowed = true;
        } else if (a == "--fullscreen") {
            o.windowed = false;
        } else if (a == "--replay") {
            // An empty string after --replay counts as missing, and the usage is still shown.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                o.action = Options::bad;
                o.error = "--replay needs a file";
                return o;
            }
            o.replay = argv[++i];
        } else if (a == "--hall" || a == "--name" || a == "--enter") {
            // Only a missing value is caught here; an empty one goes on to the checks below.
            if (i + 1 >= argc) {
                o.action = Options::bad;
                o.error = a + (a == "--hall"   ? " needs the hall's address (http://HOST:PORT)"
                               : a == "--name" ? " needs the name to enter games under"
                                               : " needs a file");
                return o;
            }
            const std::string v = argv[++i];
            // For example, --hall with an address the check rejects yields "--hall 'VALUE': "
            // followed by the check's reason. An empty --enter value gets its own reason in the
            // same form.
            auto why = a == "--hall"   ? hallurlerror(v)
                       : a == "--name" ? hallnameerror(v)
                       : v.empty()     ? std::optional<std::string>("--enter needs a file")
                                       : std::nullopt;
            if (why) {
                o.action = Options::bad;
                o.showusage = false;
                o.error = a + " '" + v + "': " + *why;
                return o;
            }
            (a == "--hall" ? o.hall : a == "--name" ? o.name : o.entered) = v;
        } else {
            o.action = Options::bad;
            // A lone "-" counts as an unexpected argument, not an unknown option, because an
            // option needs more than one character.
            o.error = a.size() > 1 && a[0] == '-' ? "unknown option '" + a + "'"
                                                  : "unexpected argument '" + a + "'";
            return o;
        }
    }
    // Only plain play becomes enterfile, so --enter together with --help or --version still prints
    // that text.
    if (o.action == Options::play && !o.entered.empty()) o.action = Options::enterfile;
    // This conflict is found only after the walk, so showusage stays true and the usage is shown
    // with the error.
    if (o.action == Options::enterfile && !o.replay.empty()) {
        o.action = Options::bad;
        o.error = "--enter and --replay cannot be given together";
    }
    return o;
}

std::string usage() {
    return "usage: vexaloid [--windowed | --fullscreen] [--replay FILE.vxr]\n"
           "                [--hall URL --name NAME]\n"
           "       vexaloid --enter FILE.vxr [--hall URL --name NAME]\n"
           "       vexaloid --help | --version\n"
           "\n"
           "An arcade shooter: steer the ship with the mouse, fire with the left button,\n"
           "turn faint with the right one, Space pauses, Escape quits.\n"
           "\n"
           "  --windowed    start in a window (VEXALOID_WINDOWED=1 does the same)\n"
           "  --fullscreen  start full screen (the default)\n"
           "  --replay FILE.vxr\n"
           "                show a recorded game (Space holds it, Escape ends it)\n"
           "  --hall URL --name NAME\n"
           "                play for the hall of fame at URL: each game starts from a\n"
           "                start the hall times and is entered under NAME when it ends\n"
           "                (kept and sent again until the hall has it); the title\n"
           "                screen shows the hall's answer. Without them (or the same\n"
           "                two lines, hall = URL and name = NAME, in hall.cfg beside\n"
           "                the settings) nothing is ever sent\n"
           "  --enter FILE.vxr\n"
           "                enter a recorded game in the hall and print its answer:\n"
           "                status 0 entered (or entered before), 1 refused,\n"
           "                2 not reached or a bad command line\n"
           "  -h, --help    show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Alt+Enter or F11 switches between full screen and a window while playing.\n";
}

std::string gameversion() {
    return VEXALOID_VERSION;
}

std::string versionline() {
    return "vexaloid " VEXALOID_VERSION;
}

}  // namespace vx
