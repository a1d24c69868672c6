/*
 * Loads sound effects whole into slots and opens music tracks as streams; a file that cannot be
 * read or decoded becomes silence, with one message on standard error for each distinct problem.
 * The play and music functions add to the audio log first when it is enabled, so the trace records
 * a request even when nothing sounds. The music functions pass through to the one MusicChannel,
 * which keeps the voice number the output returned and drops it on stop. Both loaders return null
 * at once when nothing is heard, and stay silent about a missing file while the files are still
 * arriving.
 */
#include "audio/audio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/floattext.h"
#include "platform/paths.h"

namespace vx {

// Each row of the sound set becomes its slot name as a string, so kSfxNames lines up by index with
// the Sfx enum.
#define VX_SFX_NAME(slot, stem) #slot,
const char* const kSfxNames[kSfxCount] = {VX_SOUND_EFFECTS(VX_SFX_NAME)};
#undef VX_SFX_NAME
// Adjacent string literals join, so a row E(shotsnd, shot1) gives "shot1.wav".
#define VX_SOUND_FILE(name, stem) #stem ".wav",
const char* const kSfxFiles[kSfxCount] = {VX_SOUND_EFFECTS(VX_SOUND_FILE)};
const char* const kMusicFiles[kMusicTracks] = {VX_MUSIC_TRACKS(VX_SOUND_FILE)};
#undef VX_SOUND_FILE

namespace {

// Says something about a sound file once per run, however often it is loaded.
void tell(Audio& a, const char* program, const std::string& what) {
    // The whole line, program name and path included, is the key: the same problem with the same
    // file prints once, while another file or reason prints again.
    std::string line = std::string(program) + ": " + what + "; it plays as silence\n";
    auto& told = a.told;
    if (std::find(told.begin(), told.end(), line) != told.end()) return;
    told.push_back(line);
    std::fputs(line.c_str(), stderr);
}

// A sound file that is missing or not accepted plays silence.
std::shared_ptr<const Pcm> loadwav(Audio& a, const char* program, const std::string& path) {
    if (a.unheard) return nullptr;
    int error = 0;
    auto bytes = files::readall(path, kMaxSoundBytes, &error);
    if (!bytes) {
        if (error == ENOENT && a.arriving) return nullptr;
        // The limit is printed in MiB: kMaxSoundBytes is 64 << 20, and shifting it right by 20
        // gives 64.
        if (error == EFBIG)
            tell(a, program,
                 path + " is larger than " + std::to_string(kMaxSoundBytes >> 20) + " MiB");
        else
            tell(a, program,
                 std::string("cannot read ") + path + " (" +
                     (error == EISDIR ? "not a regular file" : std::strerror(error)) + ")");
        return nullptr;
    }
    const char* why = nullptr;
    std::shared_ptr<const Pcm> pcm;
    try {
        pcm = readwav(bytes->data(), bytes->size(), &why);
    } catch (const std::bad_alloc&) {
        why = "needs more memory than there is";
    }
    if (!pcm) tell(a, program, path + " " + why);
    return pcm;
}

// A music track, opened anew at every start and streamed as it plays.
std::shared_ptr<PcmSource> openmusic(Audio& a, const char* program, const std::string& path) {
    if (a.unheard) return nullptr;
    int error = 0;
    const char* why = nullptr;
    auto track = openwavstream(path, &error, &why);
    // Not made yet (the page's sound set): it starts when it arrives.
    if (!track && error == ENOENT && a.arriving) return nullptr;
    // A nonzero error means the open failed with errno's reason; zero means the header was refused
    // and the reason is in why.
    if (!track && error != 0)
        tell(a, program,
             std::string("cannot read ") + path + " (" +
                 (error == EISDIR ? "not a regular file" : std::strerror(error)) + ")");
    else if (!track)
        tell(a, program, path + " " + why);
    return track;
}

// Keeps volumes in range for the output, so 1.3 becomes 1.0 and -0.2 becomes 0.0.
float clampvolume(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void MusicChannel::play(std::shared_ptr<const Pcm> pcm, float volume) {
    // The previous channel is released without being stopped: every caller has
    // stopped it already or knows nothing plays.
    voice_ = (out_ && pcm) ? out_->start(std::move(pcm), clampvolume(volume), true, false) : 0;
    // A track that failed to load is silence, not a playing track.
    playing_ = voice_ != 0;
}

void MusicChannel::play(std::shared_ptr<PcmSource> track, float volume) {
    voice_ = (out_ && track) ? out_->stream(std::move(track), clampvolume(volume), true, false) : 0;
    // With no device attached or no track, voice 0 is kept and the channel counts as not playing.
    playing_ = voice_ != 0;
}

void MusicChannel::stop() {
    // Voice 0 stands for no voice, so a stop before any play, or a second stop, calls nothing on
    // the output.
    if (out_ && voice_) out_->stop(voice_);
    voice_ = 0;
    playing_ = false;
}

void MusicChannel::pause() {
    if (out_ && voice_) out_->pause(voice_);
}

void MusicChannel::resume() {
    if (out_ && voice_) out_->resume(voice_);
}

void MusicChannel::setvolume(float v) {
    if (out_ && voice_) out_->setvolume(voice_, clampvolume(v));
}

void loadsounds(Audio& a, const Paths& paths, const char* program) {
    // Every slot is assigned on each call, so a file that now fails replaces an effect loaded
    // earlier with silence.
    for (int i = 0; i < kSfxCount; ++i) a.slot[i] = loadwav(a, program, paths.sound(kSfxFiles[i]));
}

void playsfx(Audio& a, Sfx s, float volume) {
    if (a.log.enabled) a.log.sfx.push_back(s);
    if (a.slot[s] && a.out) a.out->start(a.slot[s], clampvolume(volume), false, false);
}

void playmusic(Audio& a, const Paths& paths, const char* program, int track, float volume) {
    // Logged before the track is opened, so a track that fails to open still appears in the trace
    // as played.
    if (a.log.enabled) a.log.music.push_back("play " + std::to_string(track));
    a.musicchan.play(openmusic(a, program, paths.sound(kMusicFiles[track])), volume);
}

void stopmusic(Audio& a) {
    if (a.log.enabled) a.log.music.emplace_back("stop");
    a.musicchan.stop();
}

void pausemusic(Audio& a) {
    if (a.log.enabled) a.log.music.emplace_back("pause");
    a.musicchan.pause();
}

void resumemusic(Audio& a) {
    if (a.log.enabled) a.log.music.emplace_back("resume");
    a.musicchan.resume();
}

void setmusicvolume(Audio& a, float v) {
    // The log holds the volume as given; only the value sent to the channel is clamped.
    if (a.log.enabled) a.log.music.push_back("volume " + floattext(v));
    a.musicchan.setvolume(v);
}

}  // namespace vx
