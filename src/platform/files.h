// Files and folders. Paths use "/"; the game's "data\x" becomes "data/x".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vx::files {

std::string cwd();
bool changedir(const std::string& path);
bool exists(const std::string& path);

// At most `limit` bytes from the start of a regular file, or nothing when it
// cannot be read; then *error holds errno's reason (ENOENT: there is no file,
// EISDIR: not a regular file, ENOMEM: no memory for it).
std::optional<std::vector<uint8_t>> readhead(const std::string& path, size_t limit,
                                             int* error = nullptr);
// The whole file when it holds at most `limit` bytes; a larger one is refused
// (EFBIG) without reading it.
std::optional<std::vector<uint8_t>> readall(const std::string& path, size_t limit,
                                            int* error = nullptr);

// A regular file kept open and read at offsets, never whole: a music track
// streamed as it plays. Opened without blocking (a named pipe in its place
// is refused, EISDIR like a folder).
class InFile {
  public:
    InFile() = default;
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    ~InFile();
    // False when it cannot be read, with errno's reason in *error.
    bool open(const std::string& path, int* error = nullptr);
    uint64_t size() const { return size_; }
    // Up to n bytes from `offset` into out; fewer at the end of the file or on
    // a read error.
    size_t readat(uint64_t offset, void* out, size_t n) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Replaces the file safely: a temporary file in the same folder, created anew
// (never through a link or into an existing file; one left by a crash is
// removed first), flushed to disk, then renamed over the old one. On failure
// the old file is untouched and the reason is returned.
std::optional<std::string> replacefile(const std::string& path, std::span<const uint8_t> bytes);

// The names a file is replaced by, made once: replacing it again (the best
// score at the end of every game that sets one) then allocates nothing but
// the words of an error.
struct Replaced {
    Replaced() = default;
    explicit Replaced(const std::string& path);
    std::string path;    // the file
    std::string tmp;     // its temporary file beside it
    std::string folder;  // the folder both are in, flushed after the rename
};
std::optional<std::string> replacefile(const Replaced& file, std::span<const uint8_t> bytes);

// Makes a folder and its missing parents (each private to the user); the
// reason when it cannot.
std::optional<std::string> makefolders(const std::string& path);

// A file written in pieces that allocates nothing once open: the replay of the
// game being played. Errors come back as the reason, with the path.
class Appender {
  public:
    Appender() = default;
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    ~Appender();
    // Creates (or empties) the file.
    std::optional<std::string> open(const std::string& path);
    bool isopen() const { return fd_ >= 0; }
    std::optional<std::string> write(const char* data, size_t size);
    // Closes the file and renames it to `path` (no file of that name may exist).
    std::optional<std::string> finish(const std::string& path);
    // Closes and deletes the file.
    void discard();

  private:
    int fd_ = -1;
    std::string path_;
};

// The names of the files in a folder (none when it cannot be read).
std::vector<std::string> listfolder(const std::string& path);
bool removefile(const std::string& path);
// A second name for a file (a hard link; a copy where links cannot be made);
// the reason when neither can.
std::optional<std::string> linkfile(const std::string& from, const std::string& to);
// The local date and time as "2026-12-11_10-42-07".
std::string localstamp();
// A name that no other running copy of the game uses ("12345").
std::string processtag();
// Standard output written byte for byte (a trace on Windows is no text file
// with its line ends changed).
void binarystdout();

}  // namespace vx::files
