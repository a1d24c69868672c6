/*
 * Manages a PostgreSQL cluster for the hall tests through tests/lib/pgcluster.sh. run executes one
 * script subcommand and returns its output. The constructor starts a cluster in a new temporary
 * folder or records why it cannot, and shared gives one cluster per program, adopting the folder
 * named in VEXALOID_PGCLUSTER_FILE when that is set. Only a cluster this code started is stopped
 * when it is destroyed.
 */
#include "pgcluster.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace hall::test {
namespace {

const std::string kScript = std::string(VEXALOID_SOURCE_DIR) + "/tests/lib/pgcluster.sh";

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string PgCluster::run(const std::string& args, int* status) const {
    // stderr is merged into the output, and args is pasted unquoted, so callers quote the folder
    // themselves.
    const std::string command = "bash '" + kScript + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + kScript);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    // A script ended by a signal counts as code 128.
    const int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    // Given a status pointer, a failure is returned rather than thrown.
    if (status) {
        *status = code;
    } else if (code != 0) {
        throw std::runtime_error("pgcluster.sh " + args + " failed: " + trimmed(out));
    }
    return trimmed(out);
}

PgCluster::PgCluster() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexaloid-pg-XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern in place.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for PostgreSQL");
    int status = 0;
    const std::string out = run("start '" + pattern + "'", &status);
    if (status == 0) {
        dir_ = pattern;
        return;
    }
    // After a failed start, stop runs on the folder before the failure is judged.
    run("stop '" + pattern + "'", &status);
    // Exit 77 or output starting with "SKIP:" leaves the cluster unavailable with a reason in
    // why_; anything else throws.
    if (status != 77 && out.rfind("SKIP:", 0) != 0)
        throw std::runtime_error("the PostgreSQL test cluster did not start: " + out);
    why_ = out.substr(out.find(':') + 2);
}

PgCluster::PgCluster(Adopt, std::string dir) : dir_(std::move(dir)), own_(false) {}

PgCluster::~PgCluster() {
    // An adopted cluster (own_ false) is left running.
    if (own_ && available()) {
        int status = 0;
        run("stop '" + dir_ + "'", &status);
    }
}

PgCluster& PgCluster::shared() {
    static const std::unique_ptr<PgCluster> cluster = [] {
        const char* file = std::getenv("VEXALOID_PGCLUSTER_FILE");
        if (file && *file) {
            std::ifstream in(file);
            std::string dir;
            if (in && std::getline(in, dir) && !dir.empty())
                return std::unique_ptr<PgCluster>(new PgCluster(Adopt{}, dir));
        }
        return std::make_unique<PgCluster>();
    }();
    return *cluster;
}

std::string PgCluster::newdb() {
    static std::atomic<int> made{0};
    // The name is t, the pid, an underscore and a counter. The atomic counter keeps names distinct
    // across threads, and the pid keeps them distinct across programs.
    const std::string name =
        "t" + std::to_string(getpid()) + "_" + std::to_string(made.fetch_add(1));
    return run("createdb '" + dir_ + "' " + name);
}

void PgCluster::halt() {
    run("halt '" + dir_ + "'");
}
void PgCluster::resume() {
    run("restart '" + dir_ + "'");
}

}  // namespace hall::test
