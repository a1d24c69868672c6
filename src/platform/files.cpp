/*
 * File helpers over POSIX calls. Reads open without blocking and accept only regular files.
 * Whole-file writes go to a neighbouring temporary name, are flushed and renamed over the target,
 * and then the folder is flushed. Appender writes a file under a working name and gives it its
 * final name with link, which never overwrites. The rest makes folders, lists them, links or
 * copies files and builds name stamps.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

namespace vx::files {

std::string cwd() {
    std::vector<char> buf(4096);
    // Doubles the buffer on ERANGE (4096, then 8192, and so on); any other failure yields ".".
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool changedir(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

bool exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a broken link counts as missing.
    return stat(path.c_str(), &st) == 0;
}

namespace {

// With whole, a file longer than limit fails with EFBIG; without it, the first limit bytes come
// back. A 10-byte file with limit 4 gives 4 bytes, or EFBIG. An empty file gives an empty vector,
// not nothing.
std::optional<std::vector<uint8_t>> readfile(const std::string& path, size_t limit, bool whole,
                                             int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    // Not blocking: a named pipe in the file's place must not hang the game.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Every failure leaves its errno in *error when error is given; dummy absorbs it otherwise.
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    auto fail = [&](int why) {
        close(fd);
        err = why;
        return std::nullopt;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(errno);
    // Pipes, devices and folders all report EISDIR, the code callers test for a non-regular file.
    if (!S_ISREG(st.st_mode)) return fail(EISDIR);
    // Only the size seen here is read: bytes added later are not, and a file that shrank is cut to
    // what was read.
    const auto size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    if (whole && size > limit) return fail(EFBIG);
    std::vector<uint8_t> out;
    try {
        // One block for what will be read: no doubling copies (a sound is megabytes).
        out.resize(static_cast<size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    close(fd);
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> readhead(const std::string& path, size_t limit, int* error) {
    return readfile(path, limit, false, error);
}

std::optional<std::vector<uint8_t>> readall(const std::string& path, size_t limit, int* error) {
    return readfile(path, limit, true, error);
}

InFile::~InFile() {
    if (fd_ >= 0) close(fd_);
}

bool InFile::open(const std::string& path, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    // Opening again closes the file held before, so one InFile holds at most one descriptor.
    if (fd_ >= 0) close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        err = errno;
        return false;
    }
    struct stat st;
    err = fstat(fd_, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EISDIR : 0;
    if (err != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    return true;
}

size_t InFile::readat(uint64_t offset, void* out, size_t n) const {
    size_t done = 0;
    // pread leaves the descriptor's position alone; the result falls short of n at the file's end
    // or on an error, and is 0 when nothing is open.
    while (fd_ >= 0 && done < n) {
        ssize_t got =
            pread(fd_, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// folder is the part before the last '/', or "." for a bare name: "a/b/c.dat" gives folder "a/b"
// and tmp "a/b/c.dat.tmp".
Replaced::Replaced(const std::string& path)
    : path(path),
      tmp(path + ".tmp"),
      folder(path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'))) {}

std::optional<std::string> replacefile(const std::string& path, std::span<const uint8_t> bytes) {
    return replacefile(Replaced(path), bytes);
}

std::optional<std::string> replacefile(const Replaced& file, std::span<const uint8_t> bytes) {
    const char* tmp = file.tmp.c_str();
    // A file or link left at the temporary name is removed; O_EXCL|O_NOFOLLOW then
    // make sure the file written is a new one, never a link's target.
    if (unlink(tmp) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return "cannot remove " + file.tmp + ": " + std::strerror(errno);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + file.tmp + ": " + std::strerror(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(tmp);
            return "cannot write " + file.tmp + ": " + why;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the name never points to a file whose bytes are
    // not yet on disk.
    if (fsync(fd) != 0) {
        std::string why = std::strerror(errno);
        close(fd);
        unlink(tmp);
        return "cannot flush " + file.tmp + ": " + why;
    }
    if (close(fd) != 0) {
        std::string why = std::strerror(errno);
        unlink(tmp);
        return "cannot flush " + file.tmp + ": " + why;
    }
    if (rename(tmp, file.path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        unlink(tmp);
        return "cannot replace " + file.path + ": " + why;
    }
    // Make the rename itself durable.
    int dfd = open(file.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed still counts as success, since the new file is
    // already in place.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return std::nullopt;
}

std::optional<std::string> makefolders(const std::string& path) {
    // Each prefix ending before a '/' is made in turn, and then the whole path: "a/b/c" makes "a",
    // "a/b", "a/b/c". Starting at 1 skips the root of an absolute path.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // EEXIST counts as done even when a file holds the name; the stat after the loop catches
        // that.
        if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return "cannot make " + part + ": " + std::strerror(errno);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path + " is not a folder";
    return std::nullopt;
}

Appender::~Appender() {
    discard();
}

std::optional<std::string> Appender::open(const std::string& path) {
    discard();
    // Truncates whatever is at the name; O_NONBLOCK keeps a named pipe there from hanging the
    // open, and the check below refuses it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) return "cannot create " + path + ": " + std::strerror(errno);
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return "cannot create " + path + ": not a regular file";
    }
    path_ = path;
    return std::nullopt;
}

std::optional<std::string> Appender::write(const char* data, size_t size) {
    if (fd_ < 0) return "cannot write " + path_ + ": not open";
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "cannot write " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return std::nullopt;
}

std::optional<std::string> Appender::finish(const std::string& path) {
    if (fd_ < 0) return "cannot write " + path_ + ": not open";
    // fd_ is cleared first, so the destructor's discard does nothing once finish has run, whatever
    // it returns.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        std::string why = std::strerror(errno);
        unlink(path_.c_str());
        return "cannot write " + path_ + ": " + why;
    }
    // link() never replaces a file, where rename() would. A file system without
    // hard links (FAT, the browser's) names it by rename() while the name is free.
    if (link(path_.c_str(), path.c_str()) != 0) {
        // A name already taken fails the link with EEXIST and is left as it is; the written file
        // is removed.
        const int error = errno;
        const bool nolinks =
            error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
        if (nolinks && !exists(path) && std::rename(path_.c_str(), path.c_str()) == 0)
            return std::nullopt;
        unlink(path_.c_str());
        return "cannot name " + path + ": " + std::strerror(error);
    }
    // The file now also has its final name; dropping the working name leaves only that one.
    unlink(path_.c_str());
    return std::nullopt;
}

// Closes and removes the working file, so an Appender destroyed before finish leaves nothing
// behind.
void Appender::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
}

std::vector<std::string> listfolder(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be read gives no names, and an error partway ends the list with what
    // was gathered.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

bool removefile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::optional<std::string> linkfile(const std::string& from, const std::string& to) {
    // Where no hard link can be made (across file systems, say), up to 64 MiB is copied through
    // replacefile, which replaces any file at to.
    if (link(from.c_str(), to.c_str()) == 0) return std::nullopt;
    int error = 0;
    auto bytes = readall(from, size_t(64) << 20, &error);
    if (!bytes) return from + ": " + std::strerror(error);
    return replacefile(to, *bytes);
}

std::string localstamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    // Hyphens and an underscore stand in place of colons and spaces, so the stamp can be part of a
    // file name.
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
    return buf;
}

std::string processtag() {
    return std::to_string(static_cast<long>(getpid()));
}

void binarystdout() {}

}  // namespace vx::files
