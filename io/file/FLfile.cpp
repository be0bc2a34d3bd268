// Reading a whole file: a regular file in one request of its size, anything else (a pipe,
// a terminal, a device) in pieces that double up to 128 KiB.
#include "FLfile.h"

#include "FLsystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads until n bytes are in or the data ends; the bytes read, or -1 on an error.
long readFull(int fd, char* buf, long n) {
    long done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, buf + done, size_t(n - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            FLsystem::setrtlerror();
            return -1;
        }
        if (r == 0) break;
        done += r;
    }
    return done;
}

char* loadStream(int fd, long* length) {
    long piece = 4096, have = 0;
    char* buf = static_cast<char*>(std::malloc(size_t(piece) + 1));
    if (!buf) {
        FLsystem::setrtlerror();
        return nullptr;
    }
    for (;;) {
        long r = readFull(fd, buf + have, piece);
        if (r < 0) {
            std::free(buf);
            return nullptr;
        }
        have += r;
        if (r < piece) break;
        if (piece < 0x20000) piece *= 2;
        if (have > long(INT_MAX) - piece - 1) {
            errno = EFBIG;
            FLsystem::setrtlerror();
            std::free(buf);
            return nullptr;
        }
        char* grown = static_cast<char*>(std::realloc(buf, size_t(have + piece) + 1));
        if (!grown) {
            FLsystem::setrtlerror();
            std::free(buf);
            return nullptr;
        }
        buf = grown;
    }
    char* shrunk = static_cast<char*>(std::realloc(buf, size_t(have) + 1));
    *length = have;
    return shrunk ? shrunk : buf;
}

char* loadRegular(int fd, off_t size, long* length) {
    if (size >= off_t(INT_MAX)) {
        errno = EFBIG;
        FLsystem::setrtlerror();
        return nullptr;
    }
    char* buf = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!buf) {
        FLsystem::setrtlerror();
        return nullptr;
    }
    long r = readFull(fd, buf, long(size));
    if (r != long(size)) {
        if (r >= 0) FLsystem::seterror(EIO, "R", "file changed size while read");
        std::free(buf);
        return nullptr;
    }
    *length = r;
    return buf;
}

} // namespace

char* FLfile::load(const char* name, int* length) {
    if (length) *length = 0;
    if (!name) {
        errno = EINVAL;
        FLsystem::setrtlerror();
        return nullptr;
    }
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FLsystem::setrtlerror();
        return nullptr;
    }
    struct stat st;
    long n = 0;
    char* buf;
    if (::fstat(fd, &st) != 0) {
        FLsystem::setrtlerror();
        buf = nullptr;
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        FLsystem::setrtlerror();
        buf = nullptr;
    } else if (S_ISREG(st.st_mode)) {
        buf = loadRegular(fd, st.st_size, &n);
    } else {
        buf = loadStream(fd, &n);
    }
    ::close(fd);
    if (!buf) return nullptr;
    buf[n] = 0;
    if (length) *length = int(n);
    return buf;
}
