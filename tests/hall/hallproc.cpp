/*
 * Runs vexaloid-hall as a child process for the tests and reads its combined stdout and stderr
 * through one pipe. spawn forks and execs with both streams on the pipe, readuntil polls it
 * against a deadline, and waitfor reaps the child, killing it once its deadline passes.
 * HallProcess starts the hall on loopback port 0 and learns the real port from the hall's log
 * line; runhall runs one hall to its end and collects its status and output.
 */
#include "hallproc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>

namespace hall::test {
namespace {

pid_t spawn(const std::vector<std::string>& args, int& out) {
    int p[2];
    // O_CLOEXEC keeps the original pipe ends out of the exec'd program. dup2 clears the flag on
    // fds 1 and 2, so the child still writes through them.
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        dup2(p[1], 2);
        execv(argv[0], argv.data());
        // 127 is the status reported when execv fails.
        _exit(127);
    }
    // The parent drops its write end, so read sees end of file once the child's copies are closed.
    close(p[1]);
    out = p[0];
    return pid;
}

// Reads what fd has until done(text) or the deadline; false at the deadline.
template <class Done>
bool readuntil(int fd, std::string& text, std::chrono::milliseconds within, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        // A timeout or interrupted poll loops back, and the deadline check ends the loop.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        // At end of file or on a read error, the answer is whether the text already satisfies
        // done.
        if (n <= 0) return done(text);
        text.append(buf, static_cast<size_t>(n));
    }
    return true;
}

int waitfor(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
    // The exit code, or 128 plus the signal number for a child killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

HallProcess::HallProcess(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HALL_BIN, "--listen", "127.0.0.1:0", "--sim", SIM_BIN};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = spawn(all, out_);
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
    std::smatch m;
    // The return value is ignored: m, filled by the last search, decides whether the hall started.
    readuntil(out_, text_, std::chrono::seconds(20),
              [&](const std::string& t) { return std::regex_search(t, m, listening); });
    if (m.empty()) {
        kill9();
        throw std::runtime_error("the hall did not start: " + text_);
    }
    port_ = std::stoi(m[1]);
}

HallProcess::~HallProcess() {
    if (pid_ > 0) stop();
    if (out_ >= 0) close(out_);
}

int HallProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int status = waitfor(pid_, std::chrono::seconds(20));
    pid_ = -1;
    return status;
}

void HallProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitfor(pid_, std::chrono::seconds(20));
    pid_ = -1;
}

void HallProcess::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

std::string HallProcess::output() {
    // done never holds, so this drains for 50 ms or until end of file and adds to text_.
    readuntil(out_, text_, std::chrono::milliseconds(50), [](const std::string&) { return false; });
    return text_;
}

Ran runhall(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HALL_BIN};
    all.insert(all.end(), args.begin(), args.end());
    int out = -1;
    const pid_t pid = spawn(all, out);
    std::string text;
    // Reads until the child closes its output or 20 s pass, then waits up to 20 s more for its
    // exit.
    readuntil(out, text, std::chrono::seconds(20), [](const std::string&) { return false; });
    close(out);
    return {waitfor(pid, std::chrono::seconds(20)), text};
}

}  // namespace hall::test
