// Temporary files and descriptor operations of the system layer.
//
// Temporary files are made with mkostemp (exclusive create, mode 0600), so that another user
// cannot plant a file or a link under the name before it is opened.
#include "FLmpipe.h"
#include "FLsystem.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

std::atomic<int> tmpCounter{0};

// The directory of temporary files, without a trailing "/".
std::string tmpDirectory() {
    const char* names[] = {"FLTMPDIR", "TMPDIR"};
    for (const char* n : names) {
        const char* d = std::getenv(n);
        if (d && *d) {
            std::string s(d);
            while (s.size() > 1 && s.back() == '/') s.pop_back();
            return s;
        }
    }
    return "/tmp";
}

// Creates a new temporary file under a name beginning with the prefix: its descriptor
// (close-on-exec), with the name in `name`; -1 with the error recorded. When the directory
// does not take it, a name "fl<pid>.<n>" in the current directory is tried.
int makeTemporary(const char* prefix, std::string& name) {
    std::string pattern = tmpDirectory() + "/" + (prefix ? prefix : "") + "XXXXXX";
    std::string buf = pattern;
    int fd = mkostemp(&buf[0], O_CLOEXEC);
    if (fd < 0) {
        buf = "fl" + std::to_string(getpid()) + "." + std::to_string(++tmpCounter);
        fd = ::open(buf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        FLsystem::setrtlerror();
        return -1;
    }
    name = buf;
    return fd;
}

int setCloexec(int fd, bool on) {
    int f = fcntl(fd, F_GETFD);
    if (f < 0 || fcntl(fd, F_SETFD, on ? (f | FD_CLOEXEC) : (f & ~FD_CLOEXEC)) < 0) {
        FLsystem::setrtlerror();
        return -1;
    }
    return 0;
}

} // namespace

char* FLsystem::tmpname(char* buffer, const char* prefix) {
    if (!buffer) return nullptr;
    std::string name;
    int fd = makeTemporary(prefix, name);
    if (fd < 0) return nullptr;
    ::close(fd);
    if (name.size() >= TMPNAME_MAX) {
        ::unlink(name.c_str());
        errno = ENAMETOOLONG;
        setrtlerror();
        return nullptr;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return buffer;
}

int FLsystem::tmpfile(const char* prefix) {
    std::string name;
    int fd = makeTemporary(prefix, name);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

int FLsystem::readns(int fd, void* buffer, int n) {
    if (n < 1) return n;
    int done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, static_cast<char*>(buffer) + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = 0;
            setrtlerror();
            break;
        }
        done += int(r);
    }
    return done;
}

int FLsystem::writens(int fd, const void* buffer, int n) {
    if (n < 1) return n;
    int done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, static_cast<const char*>(buffer) + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            setrtlerror();
            break;
        }
        done += int(r);
    }
    return done;
}

int FLsystem::inherit(int fd, int on) {
    return setCloexec(fd, !on);
}

int FLsystem::pipe(int fds[2], int, int inheritable) {
    if (::pipe2(fds, inheritable ? 0 : O_CLOEXEC) != 0) {
        setrtlerror();
        return -1;
    }
    return 0;
}

int FLsystem::dup(int fd, int inheritable) {
    int r = fcntl(fd, inheritable ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
    if (r < 0) setrtlerror();
    return r;
}

int FLsystem::dup2(int oldfd, int newfd, int inheritable) {
    int r = oldfd == newfd ? (fcntl(oldfd, F_GETFD) < 0 ? -1 : newfd)
                           : ::dup3(oldfd, newfd, inheritable ? 0 : O_CLOEXEC);
    if (r < 0) {
        setrtlerror();
        return -1;
    }
    if (oldfd == newfd) return setCloexec(newfd, !inheritable);
    return 0;
}

int FLsystem::mpipe(FLmpipe** readEnd, FLmpipe** writeEnd, int size) {
    FLmpbuf* buf = new (std::nothrow) FLmpbuf(size);
    if (!buf || !buf->valid()) {
        delete buf;
        errno = ENOMEM;
        setrtlerror();
        return -1;
    }
    *readEnd = new FLmpipe(buf, 0);
    *writeEnd = new FLmpipe(buf, 1);
    return 0;
}
