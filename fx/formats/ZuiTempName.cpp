// Writing a file under a temporary name and renaming it over the target when it is complete.
#include "ZuiTempName.h"

#include "FLfile.h"
#include "FLframe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The base name of the temporary keeps at most this many characters of the target's, taken
// from its end, so that with the prefix it stays within a file name's length.
const size_t kMaxBase = 200;

bool startsWith(const char* s, const char* p) {
    return std::strncmp(s, p, std::strlen(p)) == 0;
}

// The mode bits a new file gets from the process's file-creation mask, read from the kernel
// (umask() would change the mask for a moment under the other threads); the strictest mask
// stands in when it cannot be read.
mode_t newFileMode() {
    mode_t mask = 077;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned m;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = mode_t(m) & 0777;
                break;
            }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

} // namespace

ZuiTempName::~ZuiTempName() {
    discard();
}

bool ZuiTempName::writesInPlace(const char* target) {
    if (!target || !*target) return false;
    if (target[0] == '|' || startsWith(target, "pipe:") || startsWith(target, "mmap:")) return true;
    if (!std::strcmp(target, "-") || !std::strcmp(target, "stdout") ||
        !std::strcmp(target, "stderr") || !std::strcmp(target, "stdin"))
        return true;
    if (FLfile::isurl(target)) return true;
    // A name the file layer remaps to another path is that path's business: a temporary
    // beside the name as written would not be where the file layer writes.
    if (char* remapped = FLpremap::remap(target)) {
        const bool moved = std::strcmp(remapped, target) != 0;
        std::free(remapped);
        if (moved) return true;
    }
    struct stat st;
    return ::lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

int ZuiTempName::fail(int err) {
    m_reason = std::strerror(err);
    return -1;
}

int ZuiTempName::begin(const char* target) {
    discard();
    m_reason.clear();
    if (!target || !*target) return fail(EINVAL);
    m_target = target;
    if (writesInPlace(target)) {
        m_active = true;
        return 0;
    }
    struct stat st;
    if (::lstat(target, &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);

    const char* slash = std::strrchr(target, '/');
    std::string dir = slash ? std::string(target, size_t(slash - target) + 1) : std::string("./");
    std::string base = slash ? slash + 1 : target;
    if (base.empty()) return fail(EISDIR);
    if (base.size() > kMaxBase) base = base.substr(base.size() - kMaxBase);
    std::string temp = dir + ".zuXXXXXX." + base;
    const int fd = ::mkostemps(&temp[0], int(base.size() + 1), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    m_temp = temp;
    m_fd = fd;
    m_active = true;
    return 0;
}

int ZuiTempName::write(const void* data, size_t n) {
    if (m_fd < 0) return fail(EBADF);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(m_fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (k == 0) return fail(ENOSPC);
        p += k;
        n -= size_t(k);
    }
    return 0;
}

int ZuiTempName::close() {
    if (m_fd < 0) return 0;
    const int fd = m_fd;
    m_fd = -1;
    // Linux closes the descriptor even when close reports an error; never retry.
    return ::close(fd) == 0 ? 0 : fail(errno);
}

int ZuiTempName::commit() {
    if (!m_active) return fail(EBADF);
    if (m_temp.empty()) {
        m_active = false;
        return close();
    }
    int err = 0;
    if (close() != 0) err = errno ? errno : EIO;

    // The replaced file's permissions stay; a new file gets the creation mask's.
    struct stat st;
    const mode_t mode = ::lstat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? st.st_mode & 07777
                            : newFileMode();
    if (!err) {
        // The writer may have made the file anew under the name, so it is opened again
        // (never through a link) to set its mode.
        const int fd = ::open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fchmod(fd, mode) != 0) err = errno;
        if (fd >= 0) ::close(fd);
    }
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        m_active = false;
        return fail(err);
    }
    m_temp.clear();
    m_active = false;
    return 0;
}

void ZuiTempName::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
    m_active = false;
}
