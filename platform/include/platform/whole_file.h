// Files written whole or not at all. The bytes go to a temporary file in the
// same folder, which is flushed to the disk and then renamed over the final
// name; a failure (a full disk, a read-only or missing folder, a kill) leaves
// no partial file under that name and any earlier file there as it was.
// A path that names something other than a regular file (/dev/null,
// /dev/full, a pipe) is written in place: there is nothing to replace.
#pragma once

#include <cstddef>
#include <string>

namespace zg {

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();  // abandons a file that was not committed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // False when the temporary file cannot be made; Error() says why.
    bool Open(const std::string& path);
    // False when the bytes cannot all be written; the file is then abandoned.
    bool Write(const void* data, size_t bytes);
    // Flushes, closes and renames: true when the file is in place, whole.
    bool Commit();
    // Removes the temporary file; the final name is left as it was.
    void Abandon();

    // "cannot write 'PATH': CAUSE" for the last failure.
    const std::string& Error() const { return error_; }

private:
    bool Fail(const char* cause);
    bool FailWithErrno();

    std::string path_;
    std::string temporary_;  // empty when writing in place
    int fd_ = -1;
    std::string error_;
};

// The whole of data as the file at path; false with *error set on failure.
bool WriteWholeFile(const std::string& path, const void* data, size_t bytes, std::string* error);

}  // namespace zg
