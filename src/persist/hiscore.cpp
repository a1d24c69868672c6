#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "persist/persist.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vx {

namespace {
// The record is the file's first four bytes; nothing after them is read.
constexpr size_t kHiscoreBytes = 4;
// A record may be stored from two threads (the frame loop, and a rescue while
// it is held): one write at a time, so their temporary files never meet.
std::mutex gWriting;
}  // namespace

void hiscorefile(HiscoreFile& file, const Paths& paths, const char* program, int& hscore,
                 int save) {
    if (save == 0) {
        hscore = 0;
        file = HiscoreFile{};
        // Without a usable home there is no file: the start said so once.
        const std::string path = paths.hiscore();
        if (path.empty()) return;
        file.names = files::Replaced(path);
        int error = 0;
        if (auto bytes = files::readhead(path, kHiscoreBytes, &error)) {
            hscore = readle32(*bytes, 0);
            file.stored = hscore;
        } else if (error != ENOENT && error != ENOTDIR) {
            // It is there but cannot be read (no permission, a folder or a
            // broken link in its place): the record it may hold is kept.
            file.kept = true;
            std::fprintf(stderr,
                         "%s: cannot read %s (%s); it is left as it is and this run's best "
                         "score is not stored\n",
                         program, path.c_str(),
                         error == EISDIR ? "not a regular file" : std::strerror(error));
        }
        return;
    }
    std::lock_guard<std::mutex> lock(gWriting);
    if (file.names.path.empty()) file.names = files::Replaced(paths.hiscore());
    if (file.names.path.empty() || file.kept) return;
    // Tried once per new value: a folder that cannot be written is not retried every frame.
    file.stored = hscore;
    const auto v = static_cast<uint32_t>(hscore);
    const uint8_t bytes[kHiscoreBytes] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                          static_cast<uint8_t>(v >> 16),
                                          static_cast<uint8_t>(v >> 24)};
    // Written beside the old file and renamed over it, so a crash never loses the record.
    auto err = files::replacefile(file.names, bytes);
    if (err) {
        // The user data folder is made when it is first needed, then tried again.
        if (auto made = paths.makeuserdata())
            err = made;
        else
            err = files::replacefile(file.names, bytes);
    }
    if (err) std::fprintf(stderr, "%s: best score not saved: %s\n", program, err->c_str());
}

void storenewbest(HiscoreFile& file, const Paths& paths, const char* program, int hscore,
                  bool ended) {
    if (!ended || file.kept || hscore <= file.stored) return;
    hiscorefile(file, paths, program, hscore, 1);
}

}  // namespace vx
