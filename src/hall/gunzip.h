// A gzipped body inflated as it arrives, never past a bound: a few kilobytes
// that would inflate into gigabytes cost the bound and no more.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

namespace hall {

class Gunzip {
  public:
    explicit Gunzip(size_t bound);
    ~Gunzip();
    Gunzip(const Gunzip&) = delete;
    Gunzip& operator=(const Gunzip&) = delete;

    // Inflates the next bytes of the stream onto out. After a fault it takes
    // nothing more (the rest of the body may still be read and dropped).
    void feed(const char* data, size_t len, std::string& out);
    // After the last bytes: true when every member of the stream ended whole.
    bool finish();

    bool toolarge() const { return fault_ == Fault::toolarge; }
    const std::string& why() const { return why_; }  // one line, once finish() is false

  private:
    enum class Fault { none, toolarge, broken };
    void fail(Fault f, std::string why);

    z_stream z_{};
    size_t bound_, inflated_ = 0;
    bool ended_ = false;  // the last member's end (and check) was read
    Fault fault_ = Fault::none;
    std::string why_;
};

}  // namespace hall
