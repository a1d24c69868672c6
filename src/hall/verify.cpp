#include "hall/verify.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hall {
namespace {

constexpr size_t kOutputMax = 64 << 10;  // what is kept of a run's output

// The line of text that starts with prefix, searched from the end.
std::string lastline(const std::string& out, const std::string& prefix) {
    for (size_t end = out.size(); end > 0;) {
        size_t start = out.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (out.compare(start, prefix.size(), prefix) == 0) {
            size_t stop = out.find('\n', start);
            return out.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        }
        if (start == 0) break;
        end = start - 1;
    }
    return "";
}

// One line of at most 200 bytes, with no control characters.
std::string oneline(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (s.size() > 200) s = s.substr(0, 197) + "...";
    return s;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Whether a process is ready to run, waiting only for a core (its state in
// /proc is R), rather than asleep or stopped.
bool waiting(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    Fd f{open(path, O_RDONLY | O_CLOEXEC)};
    char stat[512];
    const ssize_t n = f.fd < 0 ? -1 : read(f.fd, stat, sizeof stat - 1);
    if (n <= 0) return false;
    stat[n] = 0;
    // "pid (name) S ...": the name may hold anything but ends at the last ')'.
    const char* close = std::strrchr(stat, ')');
    return close && close[1] == ' ' && close[2] == 'R';
}

}  // namespace

Verifier::Verifier(std::string sim, std::string workdir, VerifyLimits limits)
    : sim_(std::move(sim)), workdir_(std::move(workdir)), limits_(limits) {}

Verdict Verifier::verify(const std::string& replay, int64_t endframe) {
    Verdict v;
    if (endframe > limits_.maxframes) {
        v.kind = Verdict::refused;
        v.why = "too long: " + std::to_string(endframe) +
                " frames, the hall takes games of up to " + std::to_string(limits_.maxframes);
        return v;
    }
    {
        std::unique_lock lock(mu_);
        if (!freed_.wait_for(lock, limits_.queuewait,
                             [this] { return running_ < limits_.slots; })) {
            v.kind = Verdict::busy;
            v.why = "every verification slot is busy";
            return v;
        }
        ++running_;
    }
    try {
        v = run(replay, endframe);
    } catch (...) {
        v.kind = Verdict::broken;
        v.why = "the verification could not run";
    }
    {
        std::lock_guard lock(mu_);
        --running_;
    }
    freed_.notify_one();
    return v;
}

Verdict Verifier::run(const std::string& replay, int64_t endframe) {
    Verdict v;
    uint64_t serial;
    {
        std::lock_guard lock(mu_);
        serial = ++serial_;
    }
    // The replay goes to the simulator as a file of the private folder.
    const std::string path = workdir_ + "/run" + std::to_string(serial) + ".vxr";
    {
        Fd f{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
        if (f.fd < 0) return v.why = "cannot write " + path + ": " + std::strerror(errno), v;
        for (size_t at = 0; at < replay.size();) {
            const ssize_t n = write(f.fd, replay.data() + at, replay.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return unlink(path.c_str()), v.why = "cannot write the replay", v;
            at += static_cast<size_t>(n);
        }
    }
    struct Unlink {
        const std::string& p;
        ~Unlink() { unlink(p.c_str()); }
    } unlinker{path};

    // A game's run may take the CPU time its length needs at the slowest pace
    // allowed, plus two seconds for the start; the clock on the wall four
    // times that. A run still waiting for a core when its time is up (it
    // gives way to everything else) is given more, up to the last deadline;
    // one that sleeps is killed.
    const int64_t frames = endframe > 0 ? endframe : limits_.maxframes;
    const rlim_t cpu = static_cast<rlim_t>(2 + frames / limits_.framespersecond);
    const auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::seconds(4 * cpu + 1);
    const auto last = started + std::chrono::seconds(30 * cpu + 60);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return v.why = "pipe failed", v;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return v.why = "pipe failed", v;
    }
    const char* argv[] = {sim_.c_str(), "--replay", path.c_str(), nullptr};
    const int64_t memory = limits_.memorybytes;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: only calls that are safe after fork in a threaded program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        const rlimit cpulim{cpu, cpu + 1};
        setrlimit(RLIMIT_CPU, &cpulim);
        if (memory > 0) {
            const rlimit as{static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)};
            setrlimit(RLIMIT_AS, &as);
        }
        // Reads come first: the run takes the cores only when the server's
        // workers leave them, so the table answers at once while every slot
        // verifies (a run waiting its turn is no more expensive).
        const sched_param batch{};
        sched_setscheduler(0, SCHED_BATCH, &batch);
        setpriority(PRIO_PROCESS, 0, 19);
        const rlimit nocore{0, 0}, files{1 << 20, 1 << 20};
        setrlimit(RLIMIT_CORE, &nocore);
        setrlimit(RLIMIT_FSIZE, &files);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
            chdir(workdir_.c_str()) != 0)
            _exit(127);
        // Nothing of the server (its sockets, its database) reaches the run.
        close_range(3, ~0U, 0);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Fd outfd{out[0]}, errfd{err[0]};
    if (pid < 0) return v.why = "fork failed", v;

    std::string stdout_text, stderr_text;
    bool killed = false;
    pollfd fds[2] = {{outfd.fd, POLLIN, 0}, {errfd.fd, POLLIN, 0}};
    std::string* sinks[2] = {&stdout_text, &stderr_text};
    int open_ends = 2;
    while (open_ends > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && waiting(pid) && deadline < last) {
            deadline += std::chrono::seconds(1);
            continue;
        }
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open_ends;
            } else if (sinks[i]->size() < kOutputMax) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        v.kind = Verdict::refused;
        if (killed || sig == SIGXCPU || sig == SIGKILL)
            v.why = "the game took longer to verify than its " + std::to_string(frames) +
                    " frames allow";
        else
            v.why = std::string("the verification ended with signal ") + strsignal(sig);
        return v;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    if (code == 0) {
        long long f = 0, s = 0;
        int w = 0;
        const std::string line = lastline(stdout_text, "replay ok: ");
        if (std::sscanf(line.c_str(), "replay ok: frames %lld score %lld wave %d", &f, &s, &w) != 3)
            return v.why = "the simulator gave no verdict", v;
        if (f < 1) return v.kind = Verdict::refused, v.why = "a game that never started", v;
        v.kind = Verdict::ok;
        v.frames = f;
        v.score = s;
        v.wave = w;
        return v;
    }
    if (code == 1) {
        const std::string line = lastline(stdout_text, "replay diverged");
        if (line.empty()) return v.why = "the simulator gave no verdict", v;
        v.kind = Verdict::refused;
        v.why = oneline(line.substr(7));
        return v;
    }
    if (code == 2) {
        // "vexaloid-sim: PATH:LINE: what is wrong"
        std::string line = lastline(stderr_text, "vexaloid-sim: " + path + ":");
        if (line.empty()) return v.why = oneline(lastline(stderr_text, "vexaloid-sim: ")), v;
        line = line.substr(std::strlen("vexaloid-sim: ") + path.size() + 1);
        const size_t colon = line.find(": ");
        v.kind = Verdict::refused;
        v.why = colon == std::string::npos ? oneline("malformed: " + line)
                                           : oneline("malformed at line " + line.substr(0, colon) +
                                                     ": " + line.substr(colon + 2));
        return v;
    }
    v.why = code == 127 ? "the simulator " + sim_ + " could not be started"
                        : "the simulator ended with status " + std::to_string(code);
    return v;
}

}  // namespace hall
