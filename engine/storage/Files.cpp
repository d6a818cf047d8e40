/*
 * Reads whole files and replaces them so that readers see either the old content or the new. A
 * write first clears leftovers of dead processes, then fills a uniquely named temporary beside the
 * target, flushes and closes it, renames it over the target and flushes the folder; that order is
 * what makes the replacement durable. The text functions add or strip the UTF-8 signature around
 * the byte functions. System failures become filesystem_error carrying errno.
 */
#include "engine/storage/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace engine {

namespace {

// One hook per thread, so setting it leaves writes on other threads alone.
thread_local AtomicWriteHook tAtomicWriteHook;

// Shared by all threads, so two of them writing the same target at once get different temporary
// names; the process id separates processes.
std::atomic<unsigned> gTemporaryCounter{0};

[[noreturn]] void ThrowError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Reads errno before anything else can change it.
[[noreturn]] void ThrowLastError(const char* what, const std::filesystem::path& path) {
    ThrowError(what, path, errno);
}

// Closes on every path out of a scope; Close() reports the error of an
// explicit close, which can be the first sign of a failed write.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    int Get() const { return mFd; }
    // Forgets the descriptor even when the close fails, so the destructor cannot close a number
    // that may since have been reused.
    int Close() {
        const int result = ::close(mFd);
        mFd = -1;
        return result;
    }

private:
    int mFd;
};

// One write may take only part of the bytes, so the loop goes on from where it stopped: of 10
// bytes, if 4 are taken, the next call offers 6 from offset 4. An interrupted call is repeated
// with `done` unchanged. Empty input writes nothing.
void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError("cannot write temporary file", path);
        }
        done += static_cast<std::size_t>(written);
    }
}

// A unique name beside the target. The leading dot and the suffix keep it out
// of listings by extension such as "*.bytes".
std::string TemporaryNamePrefix(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    if (name.size() > 200) {
        name.resize(200);  // room for the suffix within the 255-byte name limit
    }
    // At most 1 + 200 + 5 = 206 bytes, which leaves 49 for the process id, a dash and the counter.
    return "." + name + ".tmp-";
}

std::filesystem::path TemporaryPath(const std::filesystem::path& file) {
    return file.parent_path() / (TemporaryNamePrefix(file) + std::to_string(::getpid()) + "-" +
                                 std::to_string(gTemporaryCounter.fetch_add(1)));
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporaries of this target that a writer killed mid-write left
// behind. Only those of processes that are gone: a live one may be writing
// its own (another process, or another thread of this one). Best effort: a
// folder that cannot be listed leaves them for a later write.
void RemoveStaleTemporaries(const std::filesystem::path& file, const std::filesystem::path& folder) {
    // Must be built as TemporaryPath builds it, or leftovers would no longer be recognised.
    const std::string prefix = TemporaryNamePrefix(file);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    const std::string self = std::to_string(::getpid());
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            return;
        }
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        // For target a.txt, the name .a.txt.tmp-1234-7 leaves 1234-7 here, which splits into
        // process 1234 and counter 7.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos) {
            continue;
        }
        const std::string pid(rest.substr(0, dash));
        // Anything not of the form digits, dash, digits is some other file and is left alone.
        if (!AllDigits(pid) || !AllDigits(rest.substr(dash + 1)) || pid == self) {
            continue;
        }
        // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves
        // it gone; EPERM means it lives under another user.
        if (::kill(static_cast<pid_t>(std::stoll(pid)), 0) != 0 && errno == ESRCH) {
            ::unlink(entries->path().c_str());
        }
    }
}

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        ThrowLastError("cannot open file", file);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowLastError("cannot stat file", file);
    }
    // A folder can be opened for reading, so it is turned away here, before the first read.
    if (!S_ISREG(info.st_mode)) {
        ThrowError("not a regular file", file, EISDIR);
    }
    std::vector<std::uint8_t> bytes;
    // The size is only a hint for the allocation: reading runs until end of file, so a file that
    // grows or shrinks meanwhile is still read to its end.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError("cannot read file", file);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::string ReadFileText(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    return std::string(StripUtf8Bom(text));
}

void WriteFileAtomic(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, mode_t mode) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    RemoveStaleTemporaries(file, folder);
    std::filesystem::path temporary;
    int rawFd = -1;
    // O_EXCL refuses a name that exists, so another writer's file is never opened. Each attempt
    // draws a new counter value; any error but EEXIST ends the loop at once.
    for (unsigned attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        temporary = TemporaryPath(file);
        rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (rawFd < 0 && errno != EEXIST) {
            ThrowLastError("cannot create temporary file", temporary);
        }
    }
    if (rawFd < 0) {
        ThrowError("cannot create temporary file", temporary, EEXIST);
    }
    FileDescriptor fd(rawFd);

    try {
        WriteAll(fd.Get(), bytes, temporary);
        // Flushed before the rename, since otherwise a crash could leave the target's name on
        // incomplete data.
        if (::fsync(fd.Get()) != 0) {
            ThrowLastError("cannot flush temporary file", temporary);
        }
        if (fd.Close() != 0) {
            ThrowLastError("cannot close temporary file", temporary);
        }
        if (tAtomicWriteHook) {
            tAtomicWriteHook(temporary);
        }
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            ThrowLastError("cannot replace file", file);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        // The descriptor is closed by its destructor, and the target still holds its old content.
        throw;
    }

    // Without this the rename itself may not survive a power cut.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is already done, so an exception from here on leaves the new content in place.
    if (dir.Get() < 0) {
        ThrowLastError("cannot open folder to flush it", folder);
    }
    if (::fsync(dir.Get()) != 0) {
        ThrowLastError("cannot flush folder", folder);
    }
}

void WriteFileTextAtomic(const std::filesystem::path& file, std::string_view text, Bom bom, mode_t mode) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() + Utf8Bom.size());
    if (bom == Bom::With) {
        bytes.insert(bytes.end(), Utf8Bom.begin(), Utf8Bom.end());
    }
    // The signature, when asked for, has to come first, so the text is appended after it.
    bytes.insert(bytes.end(), text.begin(), text.end());
    WriteFileAtomic(file, bytes, mode);
}

void SetAtomicWriteHookForThisThread(AtomicWriteHook hook) {
    tAtomicWriteHook = std::move(hook);
}

}  // namespace engine
