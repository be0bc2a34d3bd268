// Operations of the file object built on its core: a seekable temporary copy of a stream
// that cannot seek, moving and copying, memory mapping, and text input and output.
#include "FLfile.h"

#include "FLsema.h"
#include "FLsystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writable mappings move in windows of this alignment, so small writes seldom remap.
const off_t kWindow = 0x40000;

} // namespace

// --- seekable copies ----------------------------------------------------------------------------

int FLfile::enable_seek() {
    // The reading copy starts where the stream stands now, so offset 0 of the copy is the first
    // byte still unread, not the start of the original stream. The writing side copies nothing: it
    // only redirects what is written from here on.
    if (!(m_flags & F_NOSEEK)) return 0;
    int fd = FLsystem::tmpfile("fltmp");
    if (fd < 0) {
        seterror(E_RTL);
        return -1;
    }
    char tmpName[32];
    std::snprintf(tmpName, sizeof tmpName, "fd:%d", fd);
    FLfile* t = new FLfile;

    if (m_flags & F_CREATE) {
        // Writing: this object writes the temporary copy; closing it hands the copy to the
        // destination, which T now holds.
        char* name = m_name ? strdup(m_name) : nullptr;
        // T must take the open destination before openinternal gives this object the temporary
        // file. The name goes along with it, which is why it was duplicated first.
        t->move(this);
        okmagic(0);
        if (openinternal(tmpName, "w+", 1) != 0) {
            // The temporary file could not be opened, so the destination comes back from T and the
            // caller still has the file it started with.
            move(t);
            delete t;
            ::close(fd);
            std::free(m_name);
            m_name = name;
            return -1;
        }
        std::free(m_name);
        m_name = name;
        t->unlink();
        m_deferred = t;
        return 0;
    }

    // Reading: copy the rest of the stream into the temporary file and read that instead.
    t->okmagic(0);
    if (t->openinternal(tmpName, "r+", 1) != 0) {
        delete t;
        ::close(fd);
        return -1;
    }
    int copied = copy(t);
    if (copied != 0 || t->seek(0, 0) != 0) {
        // A failed seek leaves its error on T, which is about to be deleted, so the error is
        // carried over first.
        if (copied == 0) seterror(t->m_error);
        delete t;
        return -1;
    }
    char* name = m_name ? strdup(m_name) : nullptr;
    // The stream has been read to its end: close it, waiting for the command behind it.
    int ended = close();
    // The move below overwrites m_error and m_cause with those of T, so the result of the close is
    // saved before it.
    int error = m_error;
    const FLsystem::Error cause = m_cause;
    move(t);
    delete t;
    std::free(m_name);
    m_name = name;
    // The data arrived, but the stream ended badly. The copy is closed again, and the saved error
    // goes back in after that close so that the caller sees the original failure.
    if (ended != 0) {
        close();
        m_error = error;
        m_cause = cause;
        m_flags |= F_ERROR;
        return -1;
    }
    return 0;
}

// Ownership passes as a whole. The old name, wait list and pushed-back bytes are freed here, but
// the old handle is simply overwritten, so a caller must have closed or moved it beforehand.
// m_deferred is not transferred.
void FLfile::move(FLfile* other) {
    if (!other || other == this) return;
    m_handle = other->m_handle;
    m_fd = other->m_fd;
    m_mapStream = other->m_mapStream;
    m_mapped = other->m_mapped;
    m_windowStart = other->m_windowStart;
    m_windowLength = other->m_windowLength;
    m_limit = other->m_limit;
    m_position = other->m_position;
    std::free(m_name);
    m_name = other->m_name;
    m_flags = other->m_flags;
    std::free(m_wait);
    m_wait = other->m_wait;
    std::free(m_push);
    m_push = other->m_push;
    m_pushCount = other->m_pushCount;
    m_pushCapacity = other->m_pushCapacity;
    m_pushOffset = other->m_pushOffset;
    m_error = other->m_error;
    m_cause = other->m_cause;
    m_farFailed = other->m_farFailed;
    m_scope = other->m_scope;

    // The source gives up each pointer it handed over. If both objects kept them, the next move
    // into either one would free the same memory a second time.
    other->m_flags = 0;
    other->m_handle = nullptr;
    other->m_fd = -1;
    other->m_mapStream = nullptr;
    other->m_mapped = 0;
    other->m_push = nullptr;
    other->m_pushCount = other->m_pushCapacity = other->m_pushOffset = 0;
    other->m_name = nullptr;
    other->m_wait = nullptr;
    other->m_error = 0;
    other->m_cause = FLsystem::Error();
    other->m_farFailed = false;
}

// Copies from the current position and returns 0 at the end of the input, or a negative value when
// a read fails or a write comes up short. The destination stays open, and the caller closes it.
int FLfile::copy(FLfile* dest) {
    if (!dest) return -1;
    char buf[FLfile::copyPiece];
    for (;;) {
        int r = FLfile::read(buf, FLfile::copyPiece);
        if (r <= 0) return r;
        if (dest->FLfile::write(buf, unsigned(r)) != r) return -1;
    }
}

// --- memory mapping -----------------------------------------------------------------------------

int FLfile::mmap(long offset, long length) {
    if (!(m_flags & F_MAPPED)) {
        FILE* f = stream();
        if (!isopen() || !f || (m_flags & F_NOSEEK)) {
            seterror(E_BADARG);
            return -1;
        }
        // Bytes still in the stdio buffer are unknown to the descriptor, so they are flushed
        // before its size is taken and its pages are mapped.
        std::fflush(f);
        // From here on m_handle holds the address of the mapping, so the stream is kept
        // separately.
        m_mapStream = f;
        m_fd = fileno(f);
        m_handle = nullptr;
        m_mapped = 0;
        struct stat st;
        m_limit = ::fstat(m_fd, &st) == 0 ? st.st_size : -1;
        m_flags &= ~(F_NAMED | F_LASTREAD | F_LASTWRITE);
        m_flags |= F_MEMORY | F_MAPPED;
    }
    if (m_flags & F_WRITE) {
        if (offset < 0) {
            seterror(E_BADARG);
            return -1;
        }
        if (length < 1) length = 1;
        off_t end = off_t(offset) + length;
        if (end > m_limit) m_limit = end;
        // With 0x40000 (262144) byte windows, offset 300000 and length 10 give end 300010, start
        // 262144 and stop 524288. The masks work only while kWindow is a power of two, and the
        // aligned start also meets the page alignment that the system's mmap demands.
        off_t start = off_t(offset) & ~(kWindow - 1);
        off_t stop = (end + kWindow - 1) & ~(kWindow - 1);
        if (m_mapped && start >= m_windowStart && stop <= m_windowStart + m_windowLength) return 0;
        // Moving the window makes addresses obtained earlier from base() invalid.
        if (unmmap() != 0) return -1;
        // Stores past the end of the file would fault: the file covers the window first.
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || (st.st_size < stop && ::ftruncate(m_fd, stop) != 0)) {
            seterror(E_SYS);
            return -1;
        }
        int prot = PROT_WRITE | ((m_flags & F_READ) ? PROT_READ : 0);
        void* p = ::mmap(nullptr, size_t(stop - start), prot, MAP_SHARED, m_fd, start);
        if (p == MAP_FAILED) {
            seterror(E_SYS);
            return -1;
        }
        m_handle = p;
        m_mapped = 1;
        m_windowStart = start;
        m_windowLength = stop - start;
        return 0;
    }
    // For reading, the whole file is mapped once, and offset and length play no part. The system
    // refuses a mapping of zero bytes, so an empty file succeeds with nothing mapped and base()
    // returns null.
    if (!m_mapped) {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            seterror(E_SYS);
            return -1;
        }
        m_windowStart = 0;
        m_windowLength = st.st_size;
        m_limit = st.st_size;
        if (st.st_size > 0) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
            if (p == MAP_FAILED) {
                m_windowLength = 0;
                seterror(E_SYS);
                return -1;
            }
            m_handle = p;
            m_mapped = 1;
        }
    }
    return 0;
}

int FLfile::unmmap() {
    if (m_mapped && ::munmap(m_handle, size_t(m_windowLength)) != 0) {
        seterror(E_RTL);
        return -1;
    }
    m_mapped = 0;
    m_handle = nullptr;
    return 0;
}

// This is the address of the window's start, not of the offset asked for: after mapping offset
// 300000 for writing, that byte lies at base() + 37856.
void* FLfile::base() {
    return isopen() && m_mapped ? m_handle : nullptr;
}

// --- text ---------------------------------------------------------------------------------------

char* FLfile::gets(char* buffer, int size) {
    if (!buffer || size < 1) return nullptr;
    int n = 0;
    // One place is kept for the terminator. The newline is stored too, and a last line without one
    // is still returned; null comes only when no byte could be read.
    while (n < size - 1) {
        char c;
        if (read(&c, 1) != 1) {
            if (n == 0) return nullptr;
            break;
        }
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}

int FLfile::puts(const char* text) {
    return write(text, unsigned(std::strlen(text)));
}

int FLfile::vprintf(const char* format, va_list args) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    if (!(m_flags & F_MEMORY)) {
        FILE* f = stream();
        // C requires a positioning call between reading and writing on one stream, and a seek by
        // zero bytes serves as one.
        if ((m_flags & F_LASTREAD) && !(m_flags & F_NOSEEK)) fseeko(f, 0, SEEK_CUR);
        m_flags = (m_flags & ~F_LASTREAD) | F_LASTWRITE;
        int n = std::vfprintf(f, format, args);
        if (n < 0)
            seterror(E_RTL);
        else
            m_position += n;
        return n;
    }
    // The first formatting uses up args, so the second attempt needs its own copy, made
    // beforehand.
    va_list again;
    va_copy(again, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        seterror(E_RTL);
        return -1;
    }
    int result;
    // The count leaves out the terminator: 511 characters still fit in the small buffer, while 512
    // need the large one.
    if (size_t(n) < sizeof small) {
        result = write(small, unsigned(n));
    } else {
        std::string big(size_t(n) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, again);
        result = write(big.data(), unsigned(n));
    }
    va_end(again);
    return result;
}

int FLfile::printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vprintf(format, ap);
    va_end(ap);
    return n;
}

int FLfile::isatty() {
    FILE* f = isopen() ? stream() : nullptr;
    return f && ::isatty(fileno(f)) ? 1 : 0;
}

int FLfile::isatty(const char* name) {
    FLfile f;
    if (f.open(name, "r", 1) != 0) return 0;
    return f.isatty();
}
