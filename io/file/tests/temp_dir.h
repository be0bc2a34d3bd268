// A temporary directory for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Makes a fresh directory with mkdtemp and removes the whole tree through the shell on
// destruction. An empty m_path marks a failed creation and turns the removal off; copying is
// deleted because two owners would remove the same tree.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six trailing X characters in place, so the template must be a
        // writable string. An empty TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zuio-test-XXXXXX";
        m_path = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~TempDir() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file under the directory; its path.
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = *this / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& path) {
        struct stat st;
        // lstat does not follow links, so a dangling one still exists.
        return ::lstat(path.c_str(), &st) == 0;
    }

private:
    std::string m_path;
};
