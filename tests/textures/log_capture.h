// Captures the debugger output of the code under test through ZIGGURAT_LOG.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// Points ZIGGURAT_LOG at a fresh temporary file for the life of the object, then restores the
// variable and deletes the file. Text reads the whole file anew on each call, so a test can check
// the log between steps.
class LogCapture {
public:
    LogCapture() {
        char pattern[] = "/tmp/zg_texlog_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path_ = pattern;
        const char* old = std::getenv("ZIGGURAT_LOG");
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells an empty value from an unset one.
        if (old) previous_ = old, hadPrevious_ = true;
        setenv("ZIGGURAT_LOG", path_.c_str(), 1);
    }
    ~LogCapture() {
        if (hadPrevious_) setenv("ZIGGURAT_LOG", previous_.c_str(), 1);
        else unsetenv("ZIGGURAT_LOG");
        std::remove(path_.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged since the capture began or was last cleared.
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool Contains(const std::string& line) const { return Text().find(line) != std::string::npos; }
    void Clear() const { std::ofstream(path_, std::ios::binary | std::ios::trunc); }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};
