// vexaloid-hall as a child process of the test, on a free loopback port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hall::test {

class HallProcess {
  public:
    // Starts the program with args after its --listen 127.0.0.1:0 and waits
    // (at most 20 s) for the line that names its port.
    explicit HallProcess(const std::vector<std::string>& args);
    ~HallProcess();
    HallProcess(const HallProcess&) = delete;
    HallProcess& operator=(const HallProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    // SIGTERM, then the exit status (-1: it had to be killed after 20 s).
    int stop();
    void kill9();
    // Sends sig without waiting for the end.
    void signal(int sig);
    // Everything it printed on stdout and stderr so far.
    std::string output();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string text_;
};

// vexaloid-hall run to its end with args; its status and its output.
struct Ran {
    int status;
    std::string output;
};
Ran runhall(const std::vector<std::string>& args);

}  // namespace hall::test
