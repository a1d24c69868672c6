// The software mixer behind the audio output: any number of voices, each a
// decoded sound with its own volume, looping or not, pausable, resampled to the
// output rate and summed into interleaved stereo floats, then passed through
// the master limiter (platform/limiter.h). The real game's device and the
// simulator's sound file are both fed by mix().
//
// The game thread starts and controls voices while the audio thread calls
// mix(); a mutex guards the voice table for short stretches, and mix() neither
// allocates nor frees: finished voices are released by the next call from the
// game thread.
//
// A streamed voice plays from a ring of decoded frames that feed() keeps
// filled a few seconds ahead (the device's feeding thread, or the simulator
// before each picture); mix() never reads a file. When the ring runs dry the
// voice holds its place in silence until it is filled again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_out.h"
#include "platform/limiter.h"

namespace vx {

class Mixer final : public AudioOut {
  public:
    // rate: the output rate in frames per second.
    explicit Mixer(int rate);

    // Returns the voice's id (never 0), or 0 when there is nothing to play
    // (no sound, no frames, no rate, or no channels).
    uint32_t start(std::shared_ptr<const Pcm> pcm, float volume, bool loop, bool paused) override;
    // The first moment of the sound is read here, the rest by feed().
    uint32_t stream(std::shared_ptr<PcmSource> source, float volume, bool loop,
                    bool paused) override;
    // Reads ahead for every streamed voice, as far as its ring holds. Called
    // from one thread at a time, never the audio thread.
    void feed();
    // Unknown or finished ids are ignored. Stopping and pausing fade out over a
    // few milliseconds, volume changes glide, so nothing clicks.
    void stop(uint32_t voice) override;
    void pause(uint32_t voice) override;
    void resume(uint32_t voice) override;
    void setvolume(uint32_t voice, float volume) override;  // clamped to 0..1

    // Writes frames of interleaved stereo (left, right) at the output rate:
    // the voices' sum through the limiter, latency() frames late.
    void mix(float* out, int frames);
    // The voices' sum alone, with no master stage: each voice's own samples.
    void sum(float* out, int frames);
    int latency() const { return limiter_.latency(); }

    int rate() const { return rate_; }
    // Voices not yet finished (playing, paused or fading out).
    size_t voicecount();
    // True while the voice exists and is not paused or stopped.
    bool playing(uint32_t voice);

    // Frames a streamed voice's ring holds: about three seconds at 44.1 kHz.
    static constexpr uint64_t kRingFrames = uint64_t(1) << 17;

  private:
    // A streamed voice's ring: frames of the sound played from its start
    // (laps after the first continue the count), frame n in slot n % kRingFrames.
    // feed() writes frames [written, consumed + kRingFrames), mix() reads
    // frames [consumed, written): the two never meet.
    struct Ring {
        std::shared_ptr<PcmSource> source;
        bool loop = false;
        std::vector<int16_t> frames;
        std::atomic<uint64_t> written{0};
        std::atomic<uint64_t> consumed{0};
        // Reads up to `most` frames more (fewer when the ring is full).
        void fill(uint64_t most);
    };

    struct Voice {
        uint32_t id = 0;
        std::shared_ptr<const Pcm> pcm;
        std::shared_ptr<Ring> ring;  // instead of pcm, for a streamed sound
        uint64_t lap = 0;            // a streamed voice's frames before this lap
        double pos = 0.0;            // in source frames
        double step = 1.0;           // source frames per output frame
        float volume = 1.0f;         // what the voice is set to
        float gain = 0.0f;           // what it plays at now, gliding towards the target
        bool loop = false;
        bool paused = false;
        bool stopping = false;
        bool done = false;  // set by mix(); released on the game thread
    };

    uint32_t add(Voice v);
    Voice* find(uint32_t id);
    // Moves finished voices from the table to reaped_; the caller clears that
    // once the lock is released.
    void reap();
    void mixvoice(Voice& v, float* out, int frames);
    // Frame j of the voice's lap (j = length: the next lap's first), in
    // samples; nothing when a streamed voice's ring has not got that far.
    template <class FrameAt>
    void mixframes(Voice& v, float* out, int frames, size_t length, size_t ch, FrameAt at);

    const int rate_;
    const float ramp_;  // largest gain change per output frame
    Limiter limiter_;   // only mix() uses it, on the audio thread
    std::mutex mutex_;
    std::vector<Voice> voices_;
    uint32_t nextid_ = 1;
    std::vector<std::shared_ptr<Ring>> feeding_;  // feed()'s own list
    // Finished voices taken out by the game's thread (add, voicecount), kept
    // with their room so that starting a sound allocates nothing.
    std::vector<Voice> reaped_;
};

}  // namespace vx
