// Helpers shared by the tests of the system services: a scratch directory made fresh for a
// test and removed with everything in it afterwards, and a capture of the messages written
// through ZuiSys::error while it lives.
#pragma once

#include "ZuiSys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class TestDir {
public:
    TestDir() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zutestXXXXXX";
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~TestDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// Sends the messages to a private unlinked file while it lives.
class CapturedMessages {
public:
    CapturedMessages() {
        int fd = ZuiSys::tmpfile(nullptr, "zumsg");
        m_file = fd >= 0 ? fdopen(fd, "w+") : nullptr;
        if (m_file) ZuiSys::pushErrorFile(m_file);
    }
    ~CapturedMessages() {
        if (m_file) {
            ZuiSys::popErrorFile();
            fclose(m_file);
        }
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    // Everything written so far.
    std::string text() const {
        std::string s;
        if (!m_file) return s;
        fflush(m_file);
        rewind(m_file);
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, m_file)) > 0) s.append(buf, n);
        fseek(m_file, 0, SEEK_END);
        return s;
    }

private:
    FILE* m_file;
};
