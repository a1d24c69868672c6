// Music tracks streamed from their files: when a track starts only its header
// is read; its samples are decoded a piece at a time, a little ahead of where
// it plays, so a track of any length starts at once and takes little memory.
#include <algorithm>

#include "audio/audio.h"
#include "platform/files.h"

namespace vx {

namespace {

// Frames decoded per read of the file.
constexpr size_t kPieceFrames = 4096;

class WavStream final : public PcmSource {
  public:
    files::InFile file;

    void setlayout(const WavLayout& w) {
        w_ = w;
        rate = w.rate;
        channels = w.channels;
        frames = w.frames;
        framebytes_ = size_t(w.channels) * size_t(w.bits / 8);
        raw_.resize(kPieceFrames * framebytes_);
    }

    void read(uint64_t at, int16_t* out, size_t count) override {
        const size_t ch = size_t(w_.channels);
        while (count > 0) {
            const size_t n = std::min(count, kPieceFrames);
            size_t whole = 0;
            if (at < w_.frames) {
                const size_t want = size_t(std::min<uint64_t>(n, w_.frames - at));
                whole = file.readat(w_.offset + at * framebytes_, raw_.data(), want * framebytes_) /
                        framebytes_;
                decodewav(w_, raw_.data(), whole, out);
            }
            // Past the end, or a file cut short while it plays: silence.
            std::fill(out + whole * ch, out + n * ch, int16_t(0));
            out += n * ch;
            at += n;
            count -= n;
        }
    }

  private:
    WavLayout w_;
    size_t framebytes_ = 0;
    std::vector<uint8_t> raw_;
};

}  // namespace

std::shared_ptr<PcmSource> openwavstream(const std::string& path, int* error, const char** why) {
    auto s = std::make_shared<WavStream>();
    if (!s->file.open(path, error)) return nullptr;
    const WavReader read = [&s](uint64_t at, uint8_t* out, size_t n) {
        return s->file.readat(at, out, n);
    };
    const auto w = readwavlayout(read, s->file.size(), why);
    if (!w) return nullptr;
    s->setlayout(*w);
    return s;
}

}  // namespace vx
