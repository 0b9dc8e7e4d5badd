#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/faults.h"

namespace zg {
namespace {

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSomethingElseThanAFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

WholeFile::~WholeFile() { Abandon(); }

bool WholeFile::Fail(const char* cause) {
    error_ = "cannot write '" + path_ + "': " + cause;
    Abandon();
    return false;
}

bool WholeFile::FailWithErrno() { return Fail(std::strerror(errno)); }

bool WholeFile::Open(const std::string& path) {
    Abandon();
    path_ = path;
    error_.clear();
    if (IsSomethingElseThanAFile(path)) {
        fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0 || FailWithErrno();
    }
    // A hidden name beside the final one, so that it is on the same file
    // system (the rename cannot fail for that) and out of the way of names
    // the program looks for.
    std::string pattern = FolderOf(path) + "." + NameOf(path) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return FailWithErrno();
    temporary_ = pattern;
    // mkstemp makes the file private; a finished file gets the usual rights.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool WholeFile::Write(const void* data, size_t bytes) {
    if (fd_ < 0) return false;
    if (ShouldFail("WholeFile::Write")) {
        errno = EIO;
        return FailWithErrno();
    }
    const char* cursor = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = write(fd_, cursor, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written == 0 ? Fail(std::strerror(ENOSPC)) : FailWithErrno();
        cursor += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

bool WholeFile::Commit() {
    if (fd_ < 0) return false;
    // The data reach the disk before the name does: after a crash the name
    // holds the old file or the whole new one.
    if (!temporary_.empty() && fsync(fd_) != 0) return FailWithErrno();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return FailWithErrno();
    if (!temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0) return FailWithErrno();
    temporary_.clear();
    return true;
}

void WholeFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t bytes, std::string* error) {
    WholeFile file;
    if (file.Open(path) && file.Write(data, bytes) && file.Commit()) return true;
    if (error) *error = file.Error();
    return false;
}

}  // namespace zg
