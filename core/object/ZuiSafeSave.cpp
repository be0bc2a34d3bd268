// Saving a file under a temporary name in its directory and renaming it over the target.
#include "ZuiSafeSave.h"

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

} // namespace

mode_t ZuiSafeSave::newFileMode() {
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

ZuiSafeSave::~ZuiSafeSave() {
    discard();
}

int ZuiSafeSave::fail(int err) {
    m_error = err;
    m_reason = std::strerror(err);
    return -1;
}

int ZuiSafeSave::beginInPlace(const char* target) {
    discard();
    m_reason.clear();
    m_error = 0;
    if (!target || !*target) return fail(EINVAL);
    m_target = target;
    m_flags = 0;
    m_active = true;
    return 0;
}

int ZuiSafeSave::begin(const char* target, int flags, int newMode) {
    discard();
    m_reason.clear();
    m_error = 0;
    if (!target || !*target) return fail(EINVAL);
    m_target = target;
    m_flags = flags;
    m_newMode = newMode;
    struct stat st;
    bool exists = ::lstat(target, &st) == 0;
    if (exists && S_ISLNK(st.st_mode) && (flags & FollowLink)) {
        if (char* real = ::realpath(target, nullptr)) {
            m_target = real;
            std::free(real);
        }
        exists = ::lstat(m_target.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);

    const size_t slash = m_target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string("./") : m_target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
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

int ZuiSafeSave::write(const void* data, size_t n) {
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

int ZuiSafeSave::close() {
    if (m_fd < 0) return 0;
    const int fd = m_fd;
    m_fd = -1;
    // Linux closes the descriptor even when close reports an error; never retry.
    return ::close(fd) == 0 ? 0 : fail(errno);
}

int ZuiSafeSave::commit() {
    if (!m_active) return fail(EBADF);
    if (m_temp.empty()) {
        m_active = false;
        return close();
    }
    int err = close() != 0 ? m_error : 0;
    // The replaced file's permissions stay; a new file gets the caller's or the mask's.
    struct stat st;
    const mode_t mode = ::lstat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? st.st_mode & 07777
                        : m_newMode >= 0 ? mode_t(m_newMode)
                                         : newFileMode();
    if (!err) {
        // A writer that opened the name itself may have made the file anew under it, so the
        // file is opened again (never through a link) to flush it and set its mode.
        const int fd = ::open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ((m_flags & Durable) && ::fsync(fd) != 0) || ::fchmod(fd, mode) != 0)
            err = errno;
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

void ZuiSafeSave::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
    m_active = false;
}

int ZuiSafeSave::save(const char* target, const void* data, size_t n, int flags, int newMode) {
    if (begin(target, flags, newMode) != 0) return -1;
    if (write(data, n) != 0) {
        discard();
        return -1;
    }
    return commit();
}
