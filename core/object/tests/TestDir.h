// A scratch directory for tests: made fresh under $TMPDIR (or /tmp) and removed with
// everything in it when the object goes, by the process that made it only: a child forked
// by a death test that ends through exit() runs the destructors of the static objects it
// inherited, and must not take away a folder its parent goes on using (as the folder of a
// start-up header that the parent's first compilation reads later).
#pragma once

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
        if (!m_path.empty() && getpid() == m_owner) std::filesystem::remove_all(m_path, ec);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
    pid_t m_owner = getpid();
};
