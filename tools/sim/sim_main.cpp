// vexaloid-sim: the game on a headless platform, for tests and bug reports.
#include <cstdio>

#include "platform/files.h"
#include "shell/options.h"
#include "sim.h"

// Parse errors go to standard error, followed by the usage text, and the program exits with status
// 2. Help and version are checked only after a successful parse, and each exits 0 without running.
int main(int argc, char** argv) {
    vx::files::binarystdout();
    vx::sim::Options opt;
    std::string error;
    if (!vx::sim::parseargs(argc, argv, opt, error)) {
        std::fprintf(stderr, "vexaloid-sim: %s\n%s", error.c_str(), vx::sim::kUsage);
        return 2;
    }
    if (opt.help) {
        std::fputs(vx::sim::kUsage, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("vexaloid-sim %s\n", vx::gameversion().c_str());
        return 0;
    }
    int status = vx::sim::run(opt, error);
    // run may fill error with any status, so the message is printed whenever it is non-empty.
    if (!error.empty()) std::fprintf(stderr, "vexaloid-sim: %s\n", error.c_str());
    return status;
}
