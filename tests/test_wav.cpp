// Reading sound files: the accepted layouts, everything else refused, and never
// a read outside the bytes given (the sanitizer build checks that part).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, then the high byte (little-endian, as RIFF stores every number); only
// the low 16 bits of v are kept.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Little-endian 32-bit value as two 16-bit halves, low half first: 0x12345678 goes out as 78 56 34
// 12.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies exactly four characters with no terminator, so t must hold at least four, as every chunk
// id does.
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

// One forged chunk placed between "fmt " and "data"; size and body are set apart so a header can
// claim more or fewer bytes than follow it.
struct Chunk {
    std::string id;
    uint32_t size;  // as written in the header
    Bytes body;     // as written in the file (pad byte included when wanted)
};

// A file built field by field; each field can be forged.
struct Wav {
    // Each field below is written as given, so a test can forge any one of them and leave the rest
    // valid.
    const char* riff = "RIFF";
    uint32_t riffsize = 0;  // 0: the true size
    const char* wave = "WAVE";
    uint32_t fmtsize = 16;
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t blockalign = 0;  // 0: the true value
    uint16_t bits = 16;
    Bytes fmtextra;             // bytes after the first 16 of "fmt "
    std::vector<Chunk> before;  // chunks between "fmt " and "data"
    bool hasdata = true;
    // 0xFFFFFFFE is the marker for "write the true size", so that exact value cannot itself be
    // forged.
    uint32_t datasize = 0xFFFFFFFF - 1;  // this value: the true size
    Bytes data;

    // Serialises the fields in RIFF order; the RIFF size is patched in last, once the total length
    // is known.
    Bytes bytes() const {
        Bytes b;
        tag(b, riff);
        // Placeholder, overwritten at the end with riffsize or the true length less the 8-byte
        // RIFF header.
        put32(b, 0);
        tag(b, wave);
        tag(b, "fmt ");
        // fmtsize is written as given, but 16 body bytes plus fmtextra always follow, so a forged
        // size disagrees with the bytes present.
        put32(b, fmtsize);
        put16(b, format);
        put16(b, channels);
        put32(b, rate);
        // The derived value is truncated to 16 bits: 65535 channels at 16 bits gives 131070,
        // stored as 65534.
        const uint16_t align = blockalign ? blockalign : uint16_t(channels * bits / 8);
        // Byte rate in 32-bit arithmetic, so it can wrap: for mono 16-bit at 22050 Hz it is 22050
        // * 2 = 44100.
        put32(b, rate * align);
        put16(b, align);
        put16(b, bits);
        b.insert(b.end(), fmtextra.begin(), fmtextra.end());
        for (const Chunk& c : before) {
            tag(b, c.id.c_str());
            put32(b, c.size);
            b.insert(b.end(), c.body.begin(), c.body.end());
        }
        if (hasdata) {
            tag(b, "data");
            put32(b, datasize == 0xFFFFFFFF - 1 ? uint32_t(data.size()) : datasize);
            b.insert(b.end(), data.begin(), data.end());
        }
        // For plain() the total is 52 bytes, so the stored size is 44.
        const uint32_t size = riffsize ? riffsize : uint32_t(b.size() - 8);
        for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(size >> (8 * i));
        return b;
    }
};

// Four 16-bit mono samples: 0, 1000, -1000, 32767.
const Bytes kFour16 = {0x00, 0x00, 0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F};

// Refused input shows up as a null pointer.
std::shared_ptr<const Pcm> read(const Bytes& b) {
    return readwav(b.data(), b.size());
}

// Mono, 16 bits, 22050 Hz, kFour16 as data: a 44-byte header plus 8 data bytes.
Wav plain() {
    Wav w;
    w.data = kFour16;
    return w;
}

// make builds the bytes only when the test runs; name labels the failure.
struct Bad {
    const char* name;
    std::function<Bytes()> make;
};

// Valid file with exactly one change, so each refusal comes from that change alone.
Bytes with(const std::function<void(Wav&)>& change) {
    Wav w = plain();
    change(w);
    return w.bytes();
}

const Bad kBad[] = {
    {"empty", [] { return Bytes{}; }},
    {"not RIFF", [] { return with([](Wav& w) { w.riff = "RIFX"; }); }},
    {"not WAVE", [] { return with([](Wav& w) { w.wave = "AVI "; }); }},
    {"fmt size 0", [] { return with([](Wav& w) { w.fmtsize = 0; }); }},
    {"fmt size 15", [] { return with([](Wav& w) { w.fmtsize = 15; }); }},
    {"fmt size past the end", [] { return with([](Wav& w) { w.fmtsize = 0xFFFFFFFF; }); }},
    {"fmt size 24 but 16 bytes", [] { return with([](Wav& w) { w.fmtsize = 24; }); }},
    {"format tag 3 (float)", [] { return with([](Wav& w) { w.format = 3; }); }},
    {"format tag 0xFFFE (extensible)", [] { return with([](Wav& w) { w.format = 0xFFFE; }); }},
    {"format tag 0", [] { return with([](Wav& w) { w.format = 0; }); }},
    {"zero channels", [] { return with([](Wav& w) { w.channels = 0; }); }},
    {"three channels", [] { return with([](Wav& w) { w.channels = 3; }); }},
    {"65535 channels", [] { return with([](Wav& w) { w.channels = 0xFFFF; }); }},
    {"24 bits", [] { return with([](Wav& w) { w.bits = 24; }); }},
    {"0 bits", [] { return with([](Wav& w) { w.bits = 0; }); }},
    {"32 bits", [] { return with([](Wav& w) { w.bits = 32; }); }},
    {"rate 0", [] { return with([](Wav& w) { w.rate = 0; }); }},
    {"rate past an int", [] { return with([](Wav& w) { w.rate = 0x80000000u; }); }},
    {"rate 2147483647", [] { return with([](Wav& w) { w.rate = 2147483647u; }); }},
    {"rate just under 4 kHz", [] { return with([](Wav& w) { w.rate = 3999; }); }},
    {"rate just over 192 kHz", [] { return with([](Wav& w) { w.rate = 192001; }); }},
    {"missing data",
     [] {
         // The LIST chunk takes the place of data, so chunks follow "fmt " but none is "data".
         return with([](Wav& w) {
             w.hasdata = false;
             w.before = {{"LIST", 4, {'I', 'N', 'F', 'O'}}};
         });
     }},
    {"chunk size 0xFFFFFFFF before data",
     [] { return with([](Wav& w) {
              // The header claims about 4 GB while only four body bytes follow.
              w.before = {{"LIST", 0xFFFFFFFF, {'I', 'N', 'F', 'O'}}};
          }); }},
    {"chunk size one past the end",
     [] { return with([](Wav& w) {
              // After the junk header come 4 body bytes, an 8-byte data header and 8 samples: 20
              // bytes, so 21 runs one past the end.
              w.before = {{"junk", 4 + 8 + 8 + 1, {1, 2, 3, 4}}};
          }); }},
    {"odd chunk without its pad byte",
     [] { return with([](Wav& w) {
              // The reader skips a pad byte after odd sizes, as the good case with a pad shows, so
              // here it lands one byte into the "data" header.
              w.before = {{"junk", 3, {1, 2, 3}}};
          }); }},
    {"data before fmt",
     [] {
         // Built by hand so data comes first; RIFF size 40 is WAVE (4), data with its header (12)
         // and fmt with its header (24).
         Bytes b;
         tag(b, "RIFF");
         put32(b, 4 + 8 + 4 + 8 + 16);
         tag(b, "WAVE");
         tag(b, "data");
         put32(b, 4);
         put32(b, 0);
         tag(b, "fmt ");
         put32(b, 16);
         put16(b, 1);
         put16(b, 1);
         put32(b, 22050);
         put32(b, 44100);
         put16(b, 2);
         put16(b, 16);
         return b;
     }},
    {"a chunk between WAVE and fmt",
     [] {
         // Inserting at offset 12, right after "WAVE", makes the first chunk something other than
         // "fmt ".
         Bytes b = plain().bytes();
         const Bytes junk = {'j', 'u', 'n', 'k', 2, 0, 0, 0, 0, 0};
         b.insert(b.begin() + 12, junk.begin(), junk.end());
         return b;
     }},
};

// A null pointer with a nonzero length must be refused too, not read.
TEST(ReadWav, RefusesWhatIsNotAnAcceptedLayout) {
    for (const Bad& c : kBad) {
        const Bytes b = c.make();
        EXPECT_EQ(read(b), nullptr) << c.name;
    }
    EXPECT_EQ(readwav(nullptr, 100), nullptr);
}

// The rates at the ends of the accepted range play; past them the reason names the rate.
TEST(ReadWav, SampleRatesFrom4To192KHzAreAccepted) {
    // Each edge of the range, 4000 and 192000, plus one step past each and the largest int.
    const struct {
        uint32_t rate;
        bool accepted;
    } cases[] = {
        {4000, true}, {192000, true}, {3999, false}, {192001, false}, {2147483647u, false}};
    for (const auto& c : cases) {
        const Bytes b = with([&](Wav& w) { w.rate = c.rate; });
        const char* why = nullptr;
        const auto pcm = readwav(b.data(), b.size(), &why);
        EXPECT_EQ(pcm != nullptr, c.accepted) << c.rate;
        if (!c.accepted) {
            // Refusals hand back a reason through the optional third argument.
            EXPECT_STREQ(why, "has a sample rate outside 4000 to 192000 Hz") << c.rate;
        }
    }
}

// Cut anywhere inside the header: refused. Cut inside the samples: the whole
// frames present.
TEST(ReadWav, TruncatedAtEveryByte) {
    // Two stereo frames of 4 bytes each; the data size in the header still says 8 at every cut.
    Wav w = plain();
    w.channels = 2;
    w.data = kFour16;  // two stereo frames
    const Bytes full = w.bytes();
    ASSERT_EQ(full.size(), 44u + 8u);
    for (size_t n = 0; n < full.size(); ++n) {
        const auto pcm = readwav(full.data(), n);
        // The header is 12 (RIFF, WAVE) + 24 (fmt) + 8 (data header) = 44 bytes.
        if (n < 44) {
            EXPECT_EQ(pcm, nullptr) << "cut at " << n;
        } else {
            ASSERT_NE(pcm, nullptr) << "cut at " << n;
            // Only whole frames count: a cut at 50 leaves 6 data bytes, which is one frame.
            EXPECT_EQ(pcm->frames(), (n - 44) / 4) << "cut at " << n;
            EXPECT_EQ(pcm->samples.size(), pcm->frames() * 2);
        }
    }
}

// A file that must be accepted and exactly what it decodes to, interleaved.
struct Good {
    const char* name;
    Bytes file;
    int rate, channels;
    std::vector<int16_t> samples;
};

std::vector<Good> goodcases() {
    std::vector<Good> v;
    const std::vector<int16_t> four = {0, 1000, -1000, 32767};
    v.push_back({"16-bit mono", plain().bytes(), 22050, 1, four});
    v.push_back({"16-bit stereo", with([](Wav& w) {
                     w.channels = 2;
                     w.rate = 44100;
                 }),
                 44100, 2, four});
    // 8-bit samples are unsigned and widened as (v - 128) * 256: 0 gives -32768, 255 gives 32512,
    // 129 gives 256.
    v.push_back({"8-bit mono",
                 with([](Wav& w) {
                     w.bits = 8;
                     w.data = {0, 128, 255, 129};
                 }),
                 22050,
                 1,
                 {-32768, 0, 32512, 256}});
    v.push_back({"8-bit stereo",
                 with([](Wav& w) {
                     w.bits = 8;
                     w.channels = 2;
                     w.rate = 11025;
                     w.data = {0, 255, 128, 127};
                 }),
                 11025,
                 2,
                 {-32768, 32512, 0, -256}});
    // A size of 18 says two bytes follow the 16 standard ones; the reader must skip them.
    v.push_back({"fmt with 2 extra bytes", with([](Wav& w) {
                     w.fmtsize = 18;
                     w.fmtextra = {0, 0};
                 }),
                 22050, 1, four});
    // The fmt body is 17 bytes (7 is the 17th) and the 0 is the pad that the odd size calls for.
    v.push_back({"fmt odd size with pad", with([](Wav& w) {
                     w.fmtsize = 17;
                     w.fmtextra = {7, 0};
                 }),
                 22050, 1, four});
    v.push_back({"LIST chunk before data", with([](Wav& w) {
                     w.before = {{"LIST", 4, {'I', 'N', 'F', 'O'}}};
                 }),
                 22050, 1, four});
    // The 0 after {1, 2, 3} is the pad; the reader must step over it to find "fact" and then
    // "data".
    v.push_back({"odd chunk with pad, then another", with([](Wav& w) {
                     w.before = {{"junk", 3, {1, 2, 3, 0}}, {"fact", 4, {4, 0, 0, 0}}};
                 }),
                 22050, 1, four});
    v.push_back({"data size past the end is cut to the bytes present",
                 with([](Wav& w) { w.datasize = 0xFFFFFFFF; }), 22050, 1, four});
    v.push_back({"data size 2 GB", with([](Wav& w) { w.datasize = 0x80000000u; }), 22050, 1, four});
    // 8 + 3 = 11 data bytes at 4 bytes a frame: two frames, and the 3 left over are dropped.
    v.push_back({"trailing half frame dropped", with([](Wav& w) {
                     w.channels = 2;
                     w.data.push_back(5);
                     w.data.push_back(6);
                     w.data.push_back(7);
                 }),
                 22050, 2, four});
    // The header says 3, yet the expected samples show frames are sized from channels and bits,
    // not from block align.
    v.push_back(
        {"block align disagreeing", with([](Wav& w) { w.blockalign = 3; }), 22050, 1, four});
    v.push_back(
        {"RIFF size forged", with([](Wav& w) { w.riffsize = 0xFFFFFFFF; }), 22050, 1, four});
    // Only the first 4 bytes count as samples even though 8 follow.
    v.push_back({"data size smaller than the bytes",
                 with([](Wav& w) { w.datasize = 4; }),
                 22050,
                 1,
                 {0, 1000}});
    v.push_back({"empty data", with([](Wav& w) { w.data.clear(); }), 22050, 1, {}});
    return v;
}

// Each file must decode to its exact rate, channel count and samples.
TEST(ReadWav, AcceptsTheFourFormatsAndSkipsWhatItMay) {
    for (const Good& c : goodcases()) {
        const auto pcm = read(c.file);
        ASSERT_NE(pcm, nullptr) << c.name;
        EXPECT_EQ(pcm->rate, c.rate) << c.name;
        EXPECT_EQ(pcm->channels, c.channels) << c.name;
        EXPECT_EQ(pcm->samples, c.samples) << c.name;
    }
}

// A file streamed from disk decodes to exactly what the whole file decodes
// to, read in pieces of any size, with silence past its end.
TEST(WavStream, DecodesWhatTheWholeFileDecodes) {
    // One path reused for every case, overwritten each time and removed at the end.
    const std::string path = testing::TempDir() + "/vexaloid-wavstream.wav";
    for (const Good& c : goodcases()) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before openwavstream opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        // -1 is a marker, so the test can see that error was left untouched on success.
        int error = -1;
        const char* why = nullptr;
        const auto s = openwavstream(path, &error, &why);
        ASSERT_NE(s, nullptr) << why;
        EXPECT_EQ(s->rate, c.rate);
        EXPECT_EQ(s->channels, c.channels);
        ASSERT_EQ(s->frames * uint64_t(c.channels), c.samples.size());
        std::vector<int16_t> got;
        // Pieces of 1, 3, 7, 15... frames, starting where the previous ended and running past the
        // end: for two frames, reads start at 0, 1 and 4.
        for (uint64_t at = 0, piece = 1; at < s->frames + 3; at += piece, piece = piece * 2 + 1) {
            // Prefilled with 77, so any frame the stream does not write shows up instead of
            // passing as silence.
            std::vector<int16_t> out(size_t(piece) * size_t(c.channels), 77);
            s->read(at, out.data(), size_t(piece));
            got.insert(got.end(), out.begin(), out.end());
        }
        // Keeps the samples plus three frames past the end, which the stream must have filled with
        // zeros.
        got.resize(c.samples.size() + 3 * size_t(c.channels), 0);
        std::vector<int16_t> want = c.samples;
        want.resize(got.size(), 0);
        EXPECT_EQ(got, want);
    }
    std::remove(path.c_str());
}

TEST(WavStream, SaysWhyItCannotOpen) {
    const std::string dir = testing::TempDir();
    const std::string path = dir + "/vexaloid-notwav.wav";
    std::ofstream(path, std::ios::binary) << "RIFF----WAVEjunk";
    const struct {
        std::string path;
        int error;
    } table[] = {{dir + "/vexaloid-no-such-file.wav", ENOENT}, {dir, EISDIR}, {path, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.path);
        int error = -1;
        const char* why = nullptr;
        EXPECT_EQ(openwavstream(row.path, &error, &why), nullptr);
        EXPECT_EQ(error, row.error);
        if (row.error == 0) {
            EXPECT_STREQ(why, "is not a PCM WAV file");
        }
    }
    std::remove(path.c_str());
}

// The sound set written by the build: every file accepted, 16-bit 44.1 kHz,
// peaks at or below -1 dBFS, effects starting from silence, music tracks of
// 30 to 60 seconds that loop without a jump.
TEST(ReadWav, EveryGeneratedSoundIsAccepted) {
    // Joined with the macro at compile time, so VEXALOID_BINARY_DIR must be a string literal.
    const std::string dir = VEXALOID_BINARY_DIR "/data/";
    std::vector<std::string> files(std::begin(kSfxFiles), std::end(kSfxFiles));
    files.insert(files.end(), std::begin(kMusicFiles), std::end(kMusicFiles));
    // -1 dBFS as a sample value: 32767 * 0.891 is about 29203.
    const int peakmax = int(32767 * std::pow(10.0, -1.0 / 20.0));
    for (size_t k = 0; k < files.size(); ++k) {
        // Effects come first in files, so indexes from kSfxCount on are music, given kSfxFiles
        // holds kSfxCount names.
        const bool music = k >= size_t(kSfxCount);
        std::ifstream in(dir + files[k], std::ios::binary);
        const Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto pcm = read(b);
        ASSERT_NE(pcm, nullptr) << files[k];
        EXPECT_EQ(pcm->rate, 44100) << files[k];
        EXPECT_EQ(pcm->channels, music ? 2 : 1) << files[k];
        const double seconds = double(pcm->frames()) / pcm->rate;
        if (music) {
            EXPECT_GE(seconds, 30.0) << files[k];
            EXPECT_LE(seconds, 60.0) << files[k];
        } else {
            EXPECT_GT(seconds, 0.05) << files[k];
            EXPECT_LT(seconds, 3.0) << files[k];
        }
        int peak = 0;
        for (int16_t s : pcm->samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_LE(peak, peakmax) << files[k];
        // Not silent; the levels themselves are checked in test_soundset.cpp
        // (the music peaks near -13 dBFS, under the effects).
        EXPECT_GT(peak, peakmax / 10) << files[k];

        const int ch = pcm->channels;
        const size_t n = pcm->samples.size();
        for (int c = 0; c < ch; ++c) {
            // Samples are interleaved, so the last frame starts at n - ch.
            const int first = pcm->samples[c], last = pcm->samples[n - ch + c];
            if (music) {
                // A music track repeats, so its last frame must lead back to its first without a
                // large step.
                EXPECT_LT(std::abs(first - last), 1000) << files[k] << " loop seam";
            } else {
                // Effects must start and end near zero, or playing them would click.
                EXPECT_LT(std::abs(first), 100) << files[k] << " starts with a click";
                EXPECT_LT(std::abs(last), 100) << files[k] << " ends with a click";
            }
        }
    }
}

}  // namespace
}  // namespace vx
