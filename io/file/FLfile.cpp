// Reading a whole file through a file object, so that every name form and type recognition
// apply (a compressed file is read uncompressed): a file of known size in one request of
// that size, anything else (a pipe, a command, a filtered stream) in pieces that double up
// to 128 KiB.
#include "FLfile.h"

#include "FLsystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const long kPieceMax = 0x20000;

// Reads until n bytes are in or the data ends; the bytes read, or -1 on an error.
long readFull(FLfile& f, char* buf, long n) {
    long done = 0;
    while (done < n) {
        int r = f.read(buf + done, unsigned(n - done));
        if (r < 0) return -1;
        if (r == 0) break;
        done += r;
    }
    return done;
}

char* readAll(FLfile& f, long* length) {
    long size = f.filesize();
    long piece = size >= 0 ? size : 4096, have = 0;
    if (piece >= long(INT_MAX)) {
        errno = EFBIG;
        FLsystem::setrtlerror();
        return nullptr;
    }
    char* buf = static_cast<char*>(std::malloc(size_t(piece) + 1));
    if (!buf) {
        FLsystem::setrtlerror();
        return nullptr;
    }
    for (;;) {
        long r = readFull(f, buf + have, piece);
        if (r < 0) {
            std::free(buf);
            return nullptr;
        }
        have += r;
        if (r < piece || size >= 0) break;
        if (piece < kPieceMax) piece *= 2;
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
    if (size >= 0 && have != size) {
        FLsystem::seterror(EIO, "R", "file changed size while read");
        std::free(buf);
        return nullptr;
    }
    char* shrunk = static_cast<char*>(std::realloc(buf, size_t(have) + 1));
    *length = have;
    return shrunk ? shrunk : buf;
}

} // namespace

char* FLfile::load(const char* name, int* length) {
    return loadName(name, length, false);
}

char* FLfile::loadinternal(const char* name, int* length) {
    return loadName(name, length, true);
}

char* FLfile::loadName(const char* name, int* length, bool internal) {
    if (length) *length = 0;
    if (!name) {
        errno = EINVAL;
        FLsystem::setrtlerror();
        return nullptr;
    }
    struct stat st;
    if (::stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        FLsystem::setrtlerror();
        return nullptr;
    }
    FLfile f;
    if ((internal ? f.openinternal(name, "r") : f.open(name, "r")) != 0) return nullptr;
    long n = 0;
    char* buf = readAll(f, &n);
    if (f.close() != 0) {
        std::free(buf);
        return nullptr;
    }
    if (!buf) return nullptr;
    buf[n] = 0;
    if (length) *length = int(n);
    return buf;
}
