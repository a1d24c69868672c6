// Sound effects and music: the fourteen effect slots, the music channel and
// the two play operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/soundset.h"
#include "platform/audio_out.h"

namespace vx {

struct Paths;

// The effect slots and the music tracks by number, in the order of the sound
// set's rows.
#define VX_SOUND_VALUE(name, stem) name,
enum Sfx { VX_SOUND_EFFECTS(VX_SOUND_VALUE) kSfxCount };
enum MusicTrack : int { VX_MUSIC_TRACKS(VX_SOUND_VALUE) kMusicTracks };
#undef VX_SOUND_VALUE
extern const char* const kSfxNames[kSfxCount];
// File names in the sound folder.
extern const char* const kSfxFiles[kSfxCount];
extern const char* const kMusicFiles[kMusicTracks];

// The sample rates a sound file may have.
constexpr int kMinRate = 4000, kMaxRate = 192000;

// Where a WAV file's samples lie and how: `frames` whole frames of `channels`
// samples of `bits` bits from byte `offset` on (a data chunk that claims more
// than the file holds is cut to what it holds).
struct WavLayout {
    int rate = 0, channels = 0, bits = 0;
    uint64_t offset = 0, frames = 0;
};
// Reads up to n bytes at an offset of the file into out; returns how many it read.
using WavReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;
// The layout of a RIFF WAVE file of 8- or 16-bit PCM, mono or stereo, of `size`
// bytes; nothing for anything else, with the reason (the end of a sentence
// naming the file, "is not a PCM WAV file") in *why.
std::optional<WavLayout> readwavlayout(const WavReader& read, uint64_t size,
                                       const char** why = nullptr);
// Converts `frames` frames of the layout's samples at p to signed 16 bits.
void decodewav(const WavLayout& w, const uint8_t* p, size_t frames, int16_t* out);
// Decodes a whole RIFF WAVE file held in memory; nothing for anything else.
// Never reads outside the given bytes.
std::shared_ptr<const Pcm> readwav(const uint8_t* data, size_t size, const char** why = nullptr);

// Opens a WAV file to be streamed as it plays: only its header is read now.
// Nothing when it cannot be read (errno's reason in *error) or is not a PCM
// WAV file (*error 0, the reason in *why).
std::shared_ptr<PcmSource> openwavstream(const std::string& path, int* error, const char** why);

// The one channel that music plays on.
class MusicChannel {
  public:
    void attach(AudioOut* out) { out_ = out; }
    // Replace the channel with a new track's.
    void play(std::shared_ptr<const Pcm> pcm, float volume);
    void play(std::shared_ptr<PcmSource> track, float volume);
    void stop();
    void pause();
    void resume();
    void setvolume(float v);
    bool playing() const { return playing_; }

  private:
    AudioOut* out_ = nullptr;
    uint32_t voice_ = 0;
    bool playing_ = false;
};

// What was played since the last picture, for the simulator's trace.
struct AudioLog {
    bool enabled = false;
    std::vector<Sfx> sfx;
    std::vector<std::string> music;
    void clear() {
        sfx.clear();
        music.clear();
    }
};

// The largest sound effect file read: effects are decoded whole into memory
// (music tracks are streamed, whatever their length).
constexpr size_t kMaxSoundBytes = size_t(64) << 20;

struct Audio {
    // Effects start here and the music channel plays here.
    void attach(AudioOut* device) {
        out = device;
        musicchan.attach(device);
    }

    AudioOut* out = nullptr;
    std::shared_ptr<const Pcm> slot[kSfxCount];
    MusicChannel musicchan;
    AudioLog log;
    // The messages about sound files said so far: each is said once per run.
    std::vector<std::string> told;
    // The sound files are still arriving (the web page makes its set while the
    // game runs): one not there yet is late, not missing, and nothing is said.
    bool arriving = false;
    // Nothing is heard (a replay checked without sound): no file is read.
    bool unheard = false;
};

// Loads the effect slots from the sound folder (a missing or rejected file
// plays silence, said once in a line that begins with the program's name).
void loadsounds(Audio& a, const Paths& paths, const char* program);
void playsfx(Audio& a, Sfx s, float volume);
// Streams a music track from the sound folder on the music channel.
void playmusic(Audio& a, const Paths& paths, const char* program, int track, float volume);
// Music channel operations that the screens use, recorded for the trace.
void stopmusic(Audio& a);
void pausemusic(Audio& a);
void resumemusic(Audio& a);
void setmusicvolume(Audio& a, float v);

}  // namespace vx
