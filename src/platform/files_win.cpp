// Files and folders on Windows. Paths are UTF-8 with "/" (Windows takes it),
// handed to the wide-character calls, so a player's name outside the ANSI code
// page still finds its files. Every file is opened in binary mode: a replay or
// a trace is the same bytes as on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

#include "platform/files.h"

namespace vx::files {

namespace {

// Converts UTF-8 to UTF-16 in two calls: the first only measures, the second fills a string of
// that length. An empty input returns at once, since a zero length would make the call fail.
std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Converts UTF-16 back to UTF-8 in the same two steps as wide, measuring first and then filling.
std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// Windows' reasons as errno's, for the messages the game already words.
int errnoof(DWORD e) {
    // Any code not listed becomes EIO. For example, ERROR_SHARING_VIOLATION (another program holds
    // the file without sharing it) reads as EACCES.
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// The Windows handle under a C runtime descriptor. The descriptor still owns it: _close closes
// both.
HANDLE handleof(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A regular file opened for reading as a C runtime descriptor; -1 with errno
// set otherwise (a folder or a device is EISDIR, as on Linux).
int openread(const std::string& path, uint64_t* size) {
    // Sharing read, write and delete lets other programs keep using or renaming the file while it
    // is read.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved before GetFileAttributesW, which overwrites the last error.
        DWORD e = GetLastError();
        // A folder cannot be opened this way.
        DWORD attrs = GetFileAttributesW(wide(path).c_str());
        errno = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR
                                                                                       : errnoof(e);
        return -1;
    }
    LARGE_INTEGER n;
    // A pipe, console or other device is not FILE_TYPE_DISK and is refused like a folder, so the
    // size taken here is one that readfile and InFile can rely on.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n)) {
        CloseHandle(h);
        errno = EISDIR;
        return -1;
    }
    // On success the descriptor owns h, so only _close may release it. On failure h is still ours,
    // hence CloseHandle. A negative size is then stored as zero.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return -1;
    }
    *size = static_cast<uint64_t>(std::max<LONGLONG>(n.QuadPart, 0));
    return fd;
}

// Reads at an offset without moving a shared file position, as pread does.
size_t readat(int fd, uint64_t offset, void* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD got = 0;
        // ReadFile counts in a DWORD, so each call asks for at most 1 GiB. A failed call or a read
        // of 0 bytes (the end of the file) stops the loop with what was read so far. For example,
        // asking 10 bytes where 4 remain gets 4, then 0, and returns 4.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
        if (!ReadFile(handleof(fd), static_cast<char*>(out) + done, want, &got, &at) || got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeall(int fd, const void* data, size_t size, DWORD* error) {
    size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        // Writes at the current position in chunks of at most 1 GiB and loops over partial writes.
        // A call that puts nothing counts as a failure, so the loop cannot spin.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!WriteFile(handleof(fd), static_cast<const char*>(data) + done, want, &put, nullptr) ||
            put == 0) {
            *error = GetLastError();
            return false;
        }
        done += put;
    }
    return true;
}

std::string reason(DWORD e) {
    // The C library's wording of the mapped errno, so any unlisted Windows error reads as EIO's
    // text.
    return std::strerror(errnoof(e));
}

bool removew(const std::string& path) {
    return DeleteFileW(wide(path).c_str()) != 0;
}

}  // namespace

std::string cwd() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    // "." when the current folder cannot be read. generic_wstring gives "/" separators, as every
    // path here uses.
    if (ec) return ".";
    return narrow(p.generic_wstring());
}

bool changedir(const std::string& path) {
    return SetCurrentDirectoryW(wide(path).c_str()) != 0;
}

bool exists(const std::string& path) {
    // True for folders as well as files. False also when the attributes cannot be read.
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Shared by readhead (whole false: cuts the file at limit) and readall (whole true: refuses a
// larger file). For a 100-byte file and a limit of 40, readhead gets 40 bytes and readall fails
// with EFBIG.
std::optional<std::vector<uint8_t>> readfile(const std::string& path, size_t limit, bool whole,
                                             int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    uint64_t size = 0;
    int fd = openread(path, &size);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    if (whole && size > limit) {
        _close(fd);
        err = EFBIG;
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    try {
        // Sized from the opened file's size capped at limit. A failed allocation becomes ENOMEM
        // rather than an exception.
        out.resize(static_cast<size_t>(std::min<uint64_t>(size, limit)));
    } catch (const std::bad_alloc&) {
        _close(fd);
        err = ENOMEM;
        return std::nullopt;
    }
    // Shrunk to the bytes actually read, so a file that shrank after opening gives fewer bytes.
    out.resize(readat(fd, 0, out.data(), out.size()));
    _close(fd);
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
    if (fd_ >= 0) _close(fd_);
}

bool InFile::open(const std::string& path, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    // Opening again closes the previous file first. After a failure fd_ is -1 and readat returns
    // 0.
    if (fd_ >= 0) _close(fd_);
    fd_ = openread(path, &size_);
    err = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

size_t InFile::readat(uint64_t offset, void* out, size_t n) const {
    return fd_ < 0 ? 0 : files::readat(fd_, offset, out, n);
}

// For "save/best.dat": tmp is "save/best.dat.tmp" and folder is "save". A path without "/" has "."
// as its folder. Backslashes are not looked for.
Replaced::Replaced(const std::string& path)
    : path(path),
      tmp(path + ".tmp"),
      folder(path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'))) {}

// Makes the names anew on every call. Callers that replace often keep a Replaced instead.
std::optional<std::string> replacefile(const std::string& path, std::span<const uint8_t> bytes) {
    return replacefile(Replaced(path), bytes);
}

std::optional<std::string> replacefile(const Replaced& file, std::span<const uint8_t> bytes) {
    // A file left at the temporary name by a crash is removed; CREATE_NEW then
    // makes sure the file written is a new one.
    const std::wstring tmp = wide(file.tmp);
    // Only a missing file or folder counts as nothing to remove. Any other failure, such as access
    // denied, stops before anything is written.
    if (!DeleteFileW(tmp.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
        return "cannot remove " + file.tmp + ": " + reason(GetLastError());
    // Share mode 0: nobody else can open the temporary file while it is written.
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "cannot create " + file.tmp + ": " + reason(GetLastError());
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(tmp.c_str());
        return "cannot create " + file.tmp + ": too many open files";
    }
    DWORD e = 0;
    // Each failure from here on closes and deletes the temporary file, so the old file stays and
    // nothing is left beside it.
    if (!writeall(fd, bytes.data(), bytes.size(), &e)) {
        _close(fd);
        DeleteFileW(tmp.c_str());
        return "cannot write " + file.tmp + ": " + reason(e);
    }
    if (!FlushFileBuffers(h)) {
        e = GetLastError();
        _close(fd);
        DeleteFileW(tmp.c_str());
        return "cannot flush " + file.tmp + ": " + reason(e);
    }
    _close(fd);
    // Written through: the rename is on disk when the call returns.
    if (!MoveFileExW(tmp.c_str(), wide(file.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The old file is still in place. Only the temporary file is removed.
        e = GetLastError();
        DeleteFileW(tmp.c_str());
        return "cannot replace " + file.path + ": " + reason(e);
    }
    return std::nullopt;
}

std::optional<std::string> makefolders(const std::string& path) {
    // A drive ("C:") or a share ("//host/share") is where making starts.
    size_t start = 1;
    if (path.size() >= 2 && path[1] == ':') start = 3;
    if (path.rfind("//", 0) == 0) start = path.find('/', path.find('/', 2) + 1);
    // Each "/" or "\" and the end of the path close a prefix to make. An existing one is passed
    // over. A share without a path after it gives npos, and the loop does nothing.
    for (size_t at = start; at != std::string::npos && at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
        std::string part = path.substr(0, at);
        if (CreateDirectoryW(wide(part).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            continue;
        return "cannot make " + part + ": " + reason(GetLastError());
    }
    // ERROR_ALREADY_EXISTS is also returned for a file, so this catches a file standing where the
    // folder should be.
    DWORD attrs = GetFileAttributesW(wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
        return path + " is not a folder";
    return std::nullopt;
}

Appender::~Appender() {
    // An Appender never finished leaves no file behind.
    discard();
}

std::optional<std::string> Appender::open(const std::string& path) {
    discard();
    // CREATE_ALWAYS empties an existing file. Sharing read and delete lets the replay be read
    // while it is written.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "cannot create " + path + ": " + reason(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return "cannot create " + path + ": not a regular file";
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(h);
        return "cannot create " + path + ": too many open files";
    }
    // Set only on success and kept after finish or discard, so a later write names that path in
    // its "not open" message.
    path_ = path;
    return std::nullopt;
}

std::optional<std::string> Appender::write(const char* data, size_t size) {
    if (fd_ < 0) return "cannot write " + path_ + ": not open";
    DWORD e = 0;
    if (!writeall(fd_, data, size, &e)) return "cannot write " + path_ + ": " + reason(e);
    return std::nullopt;
}

std::optional<std::string> Appender::finish(const std::string& path) {
    if (fd_ < 0) return "cannot write " + path_ + ": not open";
    _close(fd_);
    // Cleared before the rename, so a failed finish leaves nothing open for discard.
    fd_ = -1;
    // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced.
    if (!MoveFileExW(wide(path_).c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        DWORD e = GetLastError();
        // On failure the written file is deleted, so a replay whose name is taken is lost.
        removew(path_);
        return "cannot name " + path + ": " + reason(e);
    }
    return std::nullopt;
}

void Appender::discard() {
    // Does nothing when no file is open.
    if (fd_ < 0) return;
    _close(fd_);
    fd_ = -1;
    removew(path_);
}

std::vector<std::string> listfolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // Every entry is listed, folders included. An error, even partway through, ends the list with
    // the names found so far.
    for (std::filesystem::directory_iterator it(wide(path), ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(narrow(it->path().filename().wstring()));
    return names;
}

bool removefile(const std::string& path) {
    return removew(path);
}

std::optional<std::string> linkfile(const std::string& from, const std::string& to) {
    // Any link failure falls back to a copy, not only on file systems without links. The copy
    // refuses files over 64 MiB (EFBIG) and goes through replacefile, so it replaces an existing
    // `to` that made the link fail.
    if (CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr)) return std::nullopt;
    // FAT32 and network folders have no links: a copy.
    int error = 0;
    auto bytes = readall(from, size_t(64) << 20, &error);
    if (!bytes) return from + ": " + std::strerror(error);
    return replacefile(to, *bytes);
}

std::string localstamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char buf[32];
    // The 19 characters and the terminator fit in 32 bytes. localstamp is zeroed first, so a
    // failed localtime_s still formats.
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
    return buf;
}

std::string processtag() {
    // Process ids are unique among running processes.
    return std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
}

void binarystdout() {
    // Stops the C runtime turning "\n" into "\r\n" on standard output.
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace vx::files
