#include "platform/mixer.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// A full-scale volume change takes this long; stops and pauses fade over it.
constexpr double kRampSeconds = 0.004;
// mix() takes the lock for this many frames at a time.
constexpr int kChunk = 256;
// A streamed sound's first frames, read when it starts: 0.19 s at 44.1 kHz.
constexpr uint64_t kFirstFrames = 8192;

float clampvolume(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

}  // namespace

Mixer::Mixer(int rate)
    : rate_(rate > 0 ? rate : 44100), ramp_(float(1.0 / (kRampSeconds * rate_))), limiter_(rate_) {
    voices_.reserve(64);
    reaped_.reserve(64);
}

uint32_t Mixer::start(std::shared_ptr<const Pcm> pcm, float volume, bool loop, bool paused) {
    if (!pcm || pcm->rate <= 0 || pcm->channels <= 0 || pcm->frames() == 0) return 0;
    Voice v;
    v.pcm = std::move(pcm);
    v.step = double(v.pcm->rate) / double(rate_);
    v.volume = clampvolume(volume);
    // A sound starts from its own first sample: no fade in.
    v.gain = paused ? 0.0f : v.volume;
    v.loop = loop;
    v.paused = paused;
    return add(std::move(v));
}

uint32_t Mixer::stream(std::shared_ptr<PcmSource> source, float volume, bool loop, bool paused) {
    if (!source || source->rate <= 0 || source->channels <= 0 || source->frames == 0) return 0;
    Voice v;
    v.step = double(source->rate) / double(rate_);
    v.volume = clampvolume(volume);
    v.gain = paused ? 0.0f : v.volume;
    v.loop = loop;
    v.paused = paused;
    v.ring = std::make_shared<Ring>();
    v.ring->frames.resize(size_t(kRingFrames) * size_t(source->channels));
    v.ring->source = std::move(source);
    v.ring->loop = loop;
    // The first moment, so the sound starts at once; the feeder reads on.
    v.ring->fill(kFirstFrames);
    return add(std::move(v));
}

uint32_t Mixer::add(Voice v) {
    uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        reap();
        v.id = id = nextid_++;
        if (nextid_ == 0) nextid_ = 1;
        voices_.push_back(std::move(v));
    }
    // Finished sounds are freed after the lock is released.
    reaped_.clear();
    return id;
}

void Mixer::feed() {
    {
        std::lock_guard lock(mutex_);
        for (const Voice& v : voices_)
            if (v.ring && !v.done) feeding_.push_back(v.ring);
    }
    for (const auto& ring : feeding_) ring->fill(kRingFrames);
    feeding_.clear();
}

void Mixer::Ring::fill(uint64_t most) {
    const uint64_t length = source->frames;
    const size_t ch = size_t(source->channels);
    uint64_t w = written.load(std::memory_order_relaxed);
    uint64_t end = consumed.load(std::memory_order_acquire) + kRingFrames;
    if (!loop) end = std::min(end, length);
    end = std::min(end, w + most);
    while (w < end) {
        // One piece: up to the ring's wrap and the sound's end.
        const uint64_t at = w % length;
        const uint64_t n = std::min({end - w, kRingFrames - w % kRingFrames, length - at});
        source->read(at, frames.data() + size_t(w % kRingFrames) * ch, size_t(n));
        w += n;
        written.store(w, std::memory_order_release);
    }
}

void Mixer::stop(uint32_t voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) v->stopping = true;
}

void Mixer::pause(uint32_t voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) v->paused = true;
}

void Mixer::resume(uint32_t voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) v->paused = false;
}

void Mixer::setvolume(uint32_t voice, float volume) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) v->volume = clampvolume(volume);
}

size_t Mixer::voicecount() {
    size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        reap();
        n = voices_.size();
    }
    reaped_.clear();
    return n;
}

bool Mixer::playing(uint32_t voice) {
    std::lock_guard lock(mutex_);
    const Voice* v = find(voice);
    return v && !v->paused && !v->stopping;
}

Mixer::Voice* Mixer::find(uint32_t id) {
    if (id == 0) return nullptr;
    for (Voice& v : voices_)
        if (v.id == id) return v.done ? nullptr : &v;
    return nullptr;
}

void Mixer::reap() {
    size_t kept = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].done) {
            reaped_.push_back(std::move(voices_[i]));
        } else {
            if (kept != i) voices_[kept] = std::move(voices_[i]);
            ++kept;
        }
    }
    voices_.erase(voices_.begin() + std::ptrdiff_t(kept), voices_.end());
}

void Mixer::mix(float* out, int frames) {
    if (!out || frames <= 0) return;
    sum(out, frames);
    limiter_.process(out, frames);
}

void Mixer::sum(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * size_t(frames), 0.0f);
    for (int at = 0; at < frames; at += kChunk) {
        const int n = std::min(kChunk, frames - at);
        std::lock_guard lock(mutex_);
        for (Voice& v : voices_)
            if (!v.done) mixvoice(v, out + 2 * size_t(at), n);
    }
}

void Mixer::mixvoice(Voice& v, float* out, int frames) {
    if (!v.ring) {
        const Pcm& pcm = *v.pcm;
        const size_t length = pcm.frames();
        const size_t ch = size_t(pcm.channels);
        const int16_t* s = pcm.samples.data();
        mixframes(v, out, frames, length, ch,
                  [&](size_t j) { return s + (j < length ? j : 0) * ch; });
        return;
    }
    Ring& ring = *v.ring;
    const size_t length = size_t(ring.source->frames);
    const size_t ch = size_t(ring.source->channels);
    const int16_t* s = ring.frames.data();
    const uint64_t written = ring.written.load(std::memory_order_acquire);
    mixframes(v, out, frames, length, ch, [&](size_t j) -> const int16_t* {
        const uint64_t n = v.lap + j;
        return n < written ? s + size_t(n % kRingFrames) * ch : nullptr;
    });
    // The frames before this one are free for the feeder.
    ring.consumed.store(v.lap + uint64_t(v.pos), std::memory_order_release);
}

template <class FrameAt>
void Mixer::mixframes(Voice& v, float* out, int frames, size_t length, size_t ch, FrameAt at) {
    const size_t right = ch > 1 ? 1 : 0;  // mono plays on both sides
    const bool silencing = v.paused || v.stopping;
    const float target = silencing ? 0.0f : v.volume;
    constexpr float kScale = 1.0f / 32768.0f;

    for (int i = 0; i < frames; ++i) {
        const size_t i0 = size_t(v.pos);
        const int16_t* a = at(i0);
        const bool next = i0 + 1 < length || v.loop;
        const int16_t* b = next ? at(i0 + 1) : nullptr;
        if (!a || (next && !b)) {
            // The ring ran dry: the voice holds its place in silence, except a
            // stopped one, which has nothing more to say.
            if (v.stopping) v.done = true;
            return;
        }
        if (v.gain != target) {
            const float d = target - v.gain;
            v.gain = std::fabs(d) <= ramp_ ? target : v.gain + (d > 0 ? ramp_ : -ramp_);
        } else if (silencing) {
            // Faded out: a stopped voice is finished, a paused one holds its place.
            if (v.stopping) v.done = true;
            return;
        }
        const float frac = float(v.pos - double(i0));
        float l = a[0], r = a[right];
        if (frac > 0.0f) {
            // Interpolate towards the next frame: the first one again across a
            // loop point, silence after the end of a one-shot sound.
            float l1 = 0.0f, r1 = 0.0f;
            if (next) {
                l1 = b[0];
                r1 = b[right];
            }
            l += (l1 - l) * frac;
            r += (r1 - r) * frac;
        }
        const float g = v.gain * kScale;
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;

        v.pos += v.step;
        if (v.pos >= double(length)) {
            if (!v.loop) {
                v.done = true;
                return;
            }
            v.lap += uint64_t(v.pos / double(length)) * length;
            v.pos = std::fmod(v.pos, double(length));
        }
    }
}

}  // namespace vx
