// The file object's core: construction, opening by the form of the name, closing,
// reading, writing, flushing, positioning, push-back and errors.
//
// Positions and sizes are 64-bit, so files past 2 GiB read and seek correctly. A stream
// that is not a named file has no size limit.
#include "FLfile.h"

#include "FLframe.h"
#include "FLmpipe.h"
#include "FLsema.h"
#include "FLsystem.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The limit of anything without a size; read and write compare positions with it as with a real
// size.
const off_t kNoLimit = INT64_MAX;
const int kPiece = 4096;

// Every file object, newest first, and the lock that guards the list.
FLfile* files = nullptr;
// Made at the first use and never destroyed, so file objects constructed before main or destroyed
// at exit still find a working lock.
FLsema& filesLock() {
    static FLsema* lock = new FLsema;
    return *lock;
}

// The type set for the next opens of this thread: the opener sets it around its open, while
// converter threads make file objects of their own at any time.
thread_local char* explicitType = nullptr;

// Indexed by the error codes 0 to 14 of FLfile, so the order must follow that enum. E_SYS and
// E_RTL have no entry, as their text comes from errno.
const char* const kTexts[] = {"no error",
                              "bad argument",
                              "bad open mode",
                              "file not open",
                              "broken pipe",
                              "write past file limit",
                              "seek not allowed on this file",
                              "seek from end failed because of unknown file size",
                              "function not implemented",
                              "internal error",
                              "builtin converter not found",
                              "plugin not installed",
                              "seek past end of file",
                              "bad karma",
                              "unknown host"};

const char* errorText(int code) {
    if (code >= 0 && code < int(sizeof kTexts / sizeof kTexts[0])) return kTexts[code];
    return "unknown error";
}

bool startsWith(const char* s, const char* p) {
    return std::strncmp(s, p, std::strlen(p)) == 0;
}

// Whether a name has one of the forms reserved for the system's own use.
bool internalForm(const char* name) {
    return startsWith(name, "mem:") || startsWith(name, "mpipe:") || startsWith(name, "fd:");
}

// A decimal number that makes up the whole text: true with its value.
bool wholeNumber(const char* s, unsigned long long* v) {
    // strtoull would accept leading blanks and a sign, so the first character must be a digit.
    // "12" passes; "-1", "12x" and a number too large for 64 bits, which sets errno, do not.
    if (!*s || *s < '0' || *s > '9') return false;
    char* end;
    errno = 0;
    *v = std::strtoull(s, &end, 10);
    return !*end && errno == 0;
}

} // namespace

// --- construction ---------------------------------------------------------------------------

FLfile::FLfile()
    : m_next(nullptr), m_prev(nullptr), m_handle(nullptr), m_fd(-1), m_mapStream(nullptr),
      m_mapped(0), m_windowStart(0), m_windowLength(0), m_limit(kNoLimit), m_position(0),
      m_name(nullptr), m_flags(0), m_wait(nullptr), m_push(nullptr), m_pushCount(0),
      m_pushCapacity(0), m_pushOffset(0), m_deferred(nullptr),
      m_ext(explicitType ? strdup(explicitType) : nullptr), m_error(0), m_cause(),
      m_farFailed(false), m_scope(nullptr) {
    linkIn();
}

// The result of open is dropped here; a failed open leaves isopen() at 0 and the reason in
// lasterror().
FLfile::FLfile(const char* name, const char* mode) : FLfile() {
    open(name, mode, 0);
}

// The object leaves the list before its members are torn down, so nobody walking the list meets a
// half-destroyed one. close() hands over and deletes a deferred destination; the delete at the end
// is for one that remains on an object that is not open.
FLfile::~FLfile() {
    unlink();
    if (isopen()) close();
    std::free(m_name);
    std::free(m_push);
    std::free(m_wait);
    std::free(m_ext);
    delete m_deferred;
}

void FLfile::linkIn() {
    filesLock().lock();
    m_prev = nullptr;
    m_next = files;
    if (files) files->m_prev = this;
    files = this;
    filesLock().unlock();
}

// The test against the list head keeps a second call harmless: an object already taken out has
// null links and is not the head, so nothing changes.
void FLfile::unlink() {
    filesLock().lock();
    if (m_prev)
        m_prev->m_next = m_next;
    else if (files == this)
        files = m_next;
    if (m_next) m_next->m_prev = m_prev;
    m_next = m_prev = nullptr;
    filesLock().unlock();
}

// --- errors -----------------------------------------------------------------------------------

void FLfile::seterror(int code) {
    // For E_SYS and E_RTL the text is made from errno, so the call has to come before any cleanup
    // that may change errno. E_NONE clears this file's error but leaves the process-wide last
    // error as it was.
    m_error = code;
    if (code == E_NONE) {
        m_flags &= ~F_ERROR;
        m_cause = FLsystem::Error();
        return;
    }
    m_flags |= F_ERROR;
    m_cause = code == E_SYS || code == E_RTL ? FLsystem::rtlerror(errno)
                                             : FLsystem::error(code, "FL", errorText(code));
    FLsystem::seterror(m_cause);
}

void FLfile::setcause(const FLsystem::Error& e) {
    // m_error holds only codes of this class, so a foreign error is filed as E_RTL while m_cause
    // keeps the original. An EIO with prefix "R" gives lasterror() 21, yet strerror() still prints
    // the EIO number and its text.
    m_error = std::strcmp(e.prefix, "FL") == 0 ? e.code : E_RTL;
    m_flags |= F_ERROR;
    m_cause = e;
    FLsystem::seterror(e);
}

int FLfile::lasterror() {
    return m_error;
}

// The text is in fmterror's buffer for the thread and lasts until the next call there.
const char* FLfile::strerror() {
    if (m_error == E_NONE) return FLsystem::fmterror(E_NONE, "FL", errorText(E_NONE));
    return FLsystem::fmterror(m_cause.code, m_cause.prefix, m_cause.text);
}

void FLfile::perror(const char* prefix) {
    std::fprintf(stderr, "%s%s%s\n", prefix ? prefix : "", prefix ? ": " : "", strerror());
}

// Objects copy the type when they are constructed, so a change here does not touch existing ones.
// " TI FF" is stored as "tiff"; a text of white space alone clears the type just as null does.
void FLfile::setext(const char* type) {
    std::free(explicitType);
    explicitType = nullptr;
    if (!type) return;
    std::string s;
    for (const char* p = type; *p; p++)
        if (!std::strchr(" \t\n\v\f\r", *p))
            s += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    if (!s.empty()) explicitType = strdup(s.c_str());
}

void FLfile::okmagic(int on) {
    if (on)
        m_flags &= ~F_NOMAGIC;
    else
        m_flags |= F_NOMAGIC;
}

// The list has no stored length: it is searched for its -1 end mark, and two slots beyond the
// existing handles are asked for, one for the new handle and one for the mark. After handles 7 and
// 9 it holds 7, 9, -1.
void FLfile::addwpid(long handle) {
    size_t n = 0;
    while (m_wait && m_wait[n] != -1) n++;
    long* grown = static_cast<long*>(std::realloc(m_wait, (n + 2) * sizeof(long)));
    if (!grown) return;
    grown[n] = handle;
    grown[n + 1] = -1;
    m_wait = grown;
}

void FLfile::addpathremap(const char* from, const char* to) {
    new FLpremap(from, to);
}

// --- opening ------------------------------------------------------------------------------------

int FLfile::open(const char* name, const char* mode, int raw) {
    return openName(name, mode, raw, false);
}

int FLfile::openinternal(const char* name, const char* mode, int raw) {
    return openName(name, mode, raw, true);
}

// The pointer travels as a decimal number inside a name, so that a pipe end takes the same route
// through openName as everything else; openKind turns it back. The longest name is 6 characters,
// 20 digits and a zero, well within 40.
int FLfile::open(FLmpipe* end, const char* mode, int raw) {
    char name[40];
    std::snprintf(name, sizeof name, "mpipe:%llu",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(end)));
    return openName(name, mode, raw, true);
}

// The common path of the three opens. It resets the object, turns the mode into flags, remaps the
// name, lets openKind attach the object, then finds out whether it can seek and runs recognition.
// A failure at any step before the last leaves the object closed; the last, enable_seek, gives its
// own result.
int FLfile::openName(const char* name, const char* mode, int raw, bool internal) {
    if (isopen()) close();
    // Without this a write to a command that has ended would kill the process; ignored, the signal
    // becomes a failed write that can be reported. The setting is for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    // Only the recognition switch outlives a reopening; a non-zero raw sets it and leaves it set
    // until okmagic(1).
    m_flags &= F_NOMAGIC;
    if (raw) m_flags |= F_NOMAGIC;
    m_position = 0;
    m_limit = kNoLimit;
    m_handle = nullptr;
    m_fd = -1;
    m_mapStream = nullptr;
    m_mapped = 0;
    std::free(m_name);
    m_name = nullptr;

    if (!name || !mode) {
        seterror(E_BADARG);
        return -1;
    }
    int c = mode[0];
    if (c != 'r' && c != 'w' && c != 'a') {
        seterror(E_BADMODE);
        return -1;
    }
    // The plus sign counts only directly after the letter, as in "r+" or "r+b".
    bool update = mode[1] == '+';
    if (c == 'r')
        m_flags |= F_READ;
    else if (c == 'w')
        m_flags |= F_WRITE | F_CREATE;
    else
        m_flags |= F_WRITE | F_APPEND | F_CREATE;
    if (update) m_flags |= F_READ | F_WRITE | F_UPDATE;
    // The stream is binary in each case: "r" gives "rb", "r+" gives "r+b".
    char stdioMode[4] = {char(c), update ? '+' : 'b', update ? 'b' : '\0', '\0'};

    // The reserved forms are not remapped: they name no path.
    char* remapped = internal && internalForm(name) ? strdup(name) : FLpremap::remap(name);
    if (!remapped) {
        seterror(E_RTL);
        return -1;
    }
    // Tested after the remapping, so a name remapped to "-" also means a standard stream.
    // Appending goes to stdout like writing.
    if (std::strcmp(remapped, "-") == 0) {
        std::free(remapped);
        remapped = strdup(c == 'r' ? "stdin" : "stdout");
    }
    m_name = remapped;
    if (openKind(m_name, c, update, stdioMode, internal) != 0) {
        // The error flag stays so that the caller can see it in gettype(), and F_OPEN was never
        // set, so close is not needed.
        m_flags &= F_NOMAGIC | F_ERROR;
        std::free(m_name);
        m_name = nullptr;
        return -1;
    }

    m_flags |= F_OPEN;
    // Memory kinds have no C stream to ask; openKind has set their seekability already.
    if (!(m_flags & F_MEMORY)) {
        struct stat st;
        if (::fstat(fileno(stream()), &st) != 0) {
            seterror(E_RTL);
            close();
            return -1;
        }
        // Terminals, pipes, sockets and devices behind a name or a standard stream are read
        // strictly forwards.
        if (!S_ISREG(st.st_mode)) {
            m_flags |= F_NOSEEK;
        } else if (m_flags & F_STD) {
            // A standard stream that a file of the process read before goes on where that
            // one stopped (the next image of a stream on the standard input): positions
            // count from the stream's own offset, so that a seek never goes back before it.
            const off_t at = ftello(stream());
            if (at > 0) m_position = at;
        }
    }
    // Recognition needs an open file, so it runs once F_OPEN is set and the position is known; a
    // refusal is undone through close().
    if (!(m_flags & F_NOMAGIC) && magic(mode) != 0) {
        close();
        return -1;
    }
    // Update mode has to move freely between reading and writing, which a pipe cannot do. The test
    // follows recognition because that may have put a converter or command in front of a seekable
    // file.
    if ((m_flags & F_UPDATE) && (m_flags & F_NOSEEK)) return enable_seek();
    return 0;
}

// Opens the object by the form of its name; the flags of the kind are added.
int FLfile::openKind(const char* name, int c, bool update, const char* stdioMode, bool internal) {
    unsigned long long number;
    // The command forms are tried first. The child runs with its output joined to us for reading
    // and its input for writing or appending; its pid goes on the wait list so that close can
    // collect its exit status.
    if (name[0] == '|' || startsWith(name, "pipe:")) {
        const char* command = name + (name[0] == '|' ? 1 : 5);
        long pid = -1;
        FILE* f = FLsystem::popen(command, c == 'r' ? "rb" : "wb", &pid);
        if (!f) {
            seterror(E_RTL);
            return -1;
        }
        m_handle = f;
        addwpid(pid);
        m_flags |= F_COMMAND | F_NOSEEK;
        return 0;
    }
    if (internal && startsWith(name, "mpipe:") && wholeNumber(name + 6, &number)) {
        m_handle = reinterpret_cast<FLmpipe*>(uintptr_t(number));
        m_flags |= F_MEMORY | F_NOSEEK;
        return 0;
    }
    // The size becomes the limit of the file. A read-only file is mapped at once, while one open
    // for writing is mapped by each read or write for the range it needs.
    if (startsWith(name, "mmap:")) {
        if (c == 'a') {
            seterror(E_BADARG);
            return -1;
        }
        int flags = c == 'w' ? O_RDWR | O_CREAT | O_TRUNC : update ? O_RDWR : O_RDONLY;
        int fd = ::open(name + 5, flags | O_CLOEXEC, 0666);
        if (fd < 0) {
            seterror(E_RTL);
            return -1;
        }
        struct stat st;
        m_fd = fd;
        m_limit = ::fstat(fd, &st) == 0 ? st.st_size : -1;
        m_flags |= F_MEMORY | F_MAPPED;
        if (!(m_flags & F_WRITE) && mmap(0, 0) != 0) {
            int e = m_error;
            ::close(fd);
            m_fd = -1;
            m_error = e;
            return -1;
        }
        return 0;
    }
    // The form is address, comma, length, both decimal: "mem:4096,100" is the 100 bytes at address
    // 4096. A missing comma, a zero address and a zero length are refused. The memory stays the
    // property of whoever made the name.
    if (internal && startsWith(name, "mem:")) {
        const char* comma = std::strchr(name + 4, ',');
        unsigned long long address, length;
        if (!comma || comma == name + 4 ||
            !wholeNumber(std::string(name + 4, comma).c_str(), &address) || address == 0 ||
            !wholeNumber(comma + 1, &length) || length == 0 || length > uint64_t(INT64_MAX)) {
            seterror(E_BADARG);
            return -1;
        }
        m_handle = reinterpret_cast<void*>(uintptr_t(address));
        m_limit = off_t(length);
        m_flags |= F_MEMORY;
        return 0;
    }
    if (std::strcmp(name, "stdin") == 0) {
        if (c != 'r') {
            seterror(E_BADMODE);
            return -1;
        }
        m_handle = stdin;
        m_flags |= F_STD;
        return 0;
    }
    if (std::strcmp(name, "stdout") == 0 || std::strcmp(name, "stderr") == 0) {
        if (c == 'r') {
            seterror(E_BADMODE);
            return -1;
        }
        // The fourth letter tells them apart: 'o' in stdout, 'e' in stderr.
        m_handle = name[3] == 'o' ? stdout : stderr;
        m_flags |= F_STD;
        return 0;
    }
    // On success the stream owns the descriptor, so closing this file closes it too. A number that
    // does not fit an int never reaches fdopen and may leave errno at 0, hence the EBADF.
    if (internal && startsWith(name, "fd:")) {
        FILE* f = wholeNumber(name + 3, &number) && number <= INT32_MAX
                      ? fdopen(int(number), stdioMode)
                      : nullptr;
        if (!f) {
            if (errno == 0) errno = EBADF;
            seterror(E_RTL);
            return -1;
        }
        m_handle = f;
        return 0;
    }

    // Any other name is a path. The descriptors are opened with O_CLOEXEC, so commands started
    // later do not inherit them and hold the files open.
    int fd;
    if (c == 'r') {
        fd = ::open(name, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    } else if (c == 'w') {
        // An old file (or link) is removed first, so the name gets a new file; when the
        // name was removed, or was free, nobody else may create it before we do. Devices
        // and named pipes are written as they are, never removed.
        struct stat old;
        int excl = 0;
        // lstat looks at a link itself, so a symbolic link is removed and its target keeps its
        // content. When the removal fails, excl stays 0 and the existing file is truncated in
        // place instead.
        if (::lstat(name, &old) != 0)
            excl = errno == ENOENT ? O_EXCL : 0;
        else if ((S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)) && ::unlink(name) == 0)
            excl = O_EXCL;
        fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | excl, 0666);
    } else {
        // With O_APPEND the system puts each write at the end of the file, wherever the stream was
        // positioned before.
        fd = ::open(name, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        seterror(E_RTL);
        return -1;
    }
    struct stat st;
    // The size at opening bounds the reads of a regular file. A device or named pipe reports no
    // useful size, often 0, which would end each read at once, so it gets no limit.
    m_limit = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    if (m_limit >= 0 && !S_ISREG(st.st_mode)) m_limit = kNoLimit;
    FILE* f = fdopen(fd, stdioMode);
    if (!f) {
        // fdopen takes the descriptor over only when it succeeds, so it is closed by hand here,
        // after seterror has read errno.
        seterror(E_RTL);
        ::close(fd);
        return -1;
    }
    m_handle = f;
    m_flags |= F_NAMED;
    return 0;
}

// --- closing ------------------------------------------------------------------------------------

FILE* FLfile::stream() const {
    // Null for regions and memory pipes, so callers that need a stream must rule those out first.
    if (m_flags & F_MEMORY) return (m_flags & F_MAPPED) ? m_mapStream : nullptr;
    return static_cast<FILE*>(m_handle);
}

void FLfile::clearPushback() {
    std::free(m_push);
    m_push = nullptr;
    m_pushCount = m_pushCapacity = m_pushOffset = 0;
}

// The order matters: a deferred destination is filled while this file is still readable, then the
// file's own end is closed, and only then are the children awaited, since a command reading from
// us ends when it sees its input end. Later steps run even after a failure, and any failure makes
// the result -1.
int FLfile::close() {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    int result = 0;
    std::free(m_ext);
    m_ext = nullptr;
    // The file has been standing in for m_deferred, which now receives the whole content from the
    // start. The member is cleared first, so the destination is deleted just once.
    if (m_deferred) {
        FLfile* dest = m_deferred;
        m_deferred = nullptr;
        // Copies the destination's error into this object, because the destination is deleted
        // before the caller can ask it for the reason.
        auto takeError = [this](const FLfile* from) {
            m_error = from->m_error;
            m_cause = from->m_cause;
            m_flags |= F_ERROR;
        };
        if (seek(0, 0) != 0 || copy(dest) != 0) {
            result = -1;
            // A copy that the destination refused failed for the destination's reason.
            if (dest->m_error != E_NONE) takeError(dest);
        }
        if (dest->close() != 0) {
            takeError(dest);
            result = -1;
        }
        delete dest;
    }
    if (closeKind() != 0) result = -1;
    std::free(m_name);
    m_name = nullptr;
    clearPushback();
    if (waitChildren() != 0 || m_farFailed) result = -1;
    // The failure was kept from an earlier write that had already used up the wait list; it is
    // cleared so that a reopened object starts without it.
    m_farFailed = false;
    return result;
}

// Ends the kind's hold on its stream, region, pipe or mapping.
int FLfile::closeKind() {
    // The kind is read from this copy, as the open and direction flags are dropped at once. The
    // read and write flags stay in m_flags, because waitChildren still needs to know the
    // direction.
    unsigned kind = m_flags;
    m_flags &= ~(F_OPEN | F_LASTREAD | F_LASTWRITE);
    if (kind & F_MAPPED) {
        int result = unmmap();
        // A file mapped for writing ends up exactly m_limit bytes long, whatever length the
        // windows had. It is unmapped first and cut while the descriptor is still open.
        if ((kind & F_WRITE) && m_limit >= 0 && ::ftruncate(m_fd, m_limit) != 0) {
            seterror(E_RTL);
            result = -1;
        }
        // Either the stream or the bare descriptor is closed, never both.
        if (m_mapStream) {
            if (std::fclose(m_mapStream) != 0 && result == 0) {
                seterror(E_RTL);
                result = -1;
            }
        } else if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_mapStream = nullptr;
        m_fd = -1;
        m_handle = nullptr;
        return result;
    }
    // The file object owns its end of the pipe, so the end is deleted as well as closed.
    if ((kind & F_MEMORY) && (kind & F_NOSEEK)) {
        FLmpipe* end = static_cast<FLmpipe*>(m_handle);
        m_handle = nullptr;
        end->close();
        delete end;
        return 0;
    }
    // A region is only forgotten, not freed; its memory belongs to someone else.
    if (kind & F_MEMORY) {
        m_handle = nullptr;
        return 0;
    }
    if (kind & F_STD) {
        // Never closed; what was written still reaches its reader.
        if (kind & F_WRITE) std::fflush(static_cast<FILE*>(m_handle));
        m_handle = nullptr;
        return 0;
    }
    FILE* f = static_cast<FILE*>(m_handle);
    m_handle = nullptr;
    // A command's stream is closed in the same way and its exit status is left to waitChildren.
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(f) != 0) {
        seterror(E_RTL);
        return -1;
    }
    return 0;
}

// Waits for the children and threads started for the file, in the order they were added:
// -1 when a command or a thread ended with an error. A command that a reader left early dies of SIGPIPE, which is
// no error.
int FLfile::waitChildren() {
    int result = 0;
    bool reading = !(m_flags & F_WRITE);
    for (size_t i = 0; m_wait && m_wait[i] != -1; i++) {
        int status = 0;
        long h = m_wait[i];
        FLsystem::Error cause;
        // A handle that cannot be waited for is skipped and does not count as a failure.
        if (FLsystem::waitpid(h, &status, &cause) < 0) continue;
        bool failed = WIFEXITED(status) ? WEXITSTATUS(status) != 0 : true;
        // A shell reports a command killed by signal n as exit status 128 + n, so both forms are
        // recognised; with SIGPIPE at 13 that status is 141. When writing, the same ending is a
        // failure, since the command did not take all the data.
        bool pipeEnd = (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) ||
                       (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE);
        if (failed && !(reading && pipeEnd)) {
            // A converter's thread names what failed (a write of its file); a command
            // only that it failed.
            if (cause.code == 0) {
                FLsystem::seterror(EIO, "R", "command ended with an error");
                cause = FLsystem::lasterror();
            }
            // The loop goes on so that each child is collected; when several failed, the cause of
            // the last one stays.
            setcause(cause);
            result = -1;
        }
    }
    // The list is emptied, so a second call finds nothing to wait for and returns 0.
    std::free(m_wait);
    m_wait = nullptr;
    return result;
}

// --- reading and writing --------------------------------------------------------------------

int FLfile::readStream(char* to, long n) {
    FILE* f = stream();
    // C requires a flush or a positioning call between writing and reading the same stream; the
    // two direction flags record which came last.
    if (m_flags & F_LASTWRITE) std::fflush(f);
    m_flags = (m_flags & ~F_LASTWRITE) | F_LASTREAD;
    long done = 0;
    while (done < n) {
        size_t r = std::fread(to + done, 1, size_t(n - done), f);
        done += long(r);
        if (done >= n) break;
        if (std::ferror(f)) {
            // A signal can interrupt the read. The error mark of the stream has to be cleared
            // before fread will go on, and the bytes already in are kept.
            if (errno == EINTR) {
                std::clearerr(f);
                continue;
            }
            seterror(E_RTL);
            // Bytes that arrived before the error are returned as a short read.
            return done ? int(done) : -1;
        }
        break; // end of file
    }
    return int(done);
}

int FLfile::read(void* buffer, unsigned n) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    // The result is an int, so one request cannot exceed what an int can count; longer transfers
    // need several calls.
    if (n > unsigned(INT32_MAX)) n = unsigned(INT32_MAX);
    char* to = static_cast<char*>(buffer);
    long done = 0;
    // A region or mapped file has no use for pushed-back bytes: unread moved the position back,
    // and the same bytes are still there in memory.
    bool region = (m_flags & F_MEMORY) && !(m_flags & F_NOSEEK);
    if (!region && m_pushCount) {
        // Pushed-back bytes come first. With 4 of them and a request for 10, 4 are copied and 6
        // are asked of the source. A request they satisfy alone returns without touching the
        // source, so a pipe is not waited for.
        size_t k = m_pushCount < n ? m_pushCount : n;
        std::memcpy(to, m_push + m_pushOffset, k);
        m_pushOffset += k;
        m_pushCount -= k;
        done = long(k);
        m_position += off_t(k);
        if (done == long(n)) return int(n);
    }
    long want = long(n) - done;
    int got;
    if ((m_flags & F_MEMORY) && (m_flags & F_NOSEEK)) {
        got = static_cast<FLmpipe*>(m_handle)->read(to + done, int(want));
    } else if (region) {
        // A position before the start or past the limit leaves nothing to read, which gives 0
        // bytes and no error.
        off_t left = m_position >= 0 && m_limit > m_position ? m_limit - m_position : 0;
        long k = left < want ? long(left) : want;
        // A writable mapping follows the transfer; a read-only one is mapped again after
        // unmmap.
        if (k > 0 && (m_flags & F_MAPPED) && ((m_flags & F_WRITE) || !m_mapped) &&
            mmap(long(m_position), k) != 0)
            return done ? int(done) : -1;
        // Still no mapping after a successful call counts as the end of the data.
        if (k > 0 && (m_flags & F_MAPPED) && !m_mapped) k = 0;
        if (k > 0) {
            // m_handle points to the start of the window, not of the file: with a window starting
            // at 8192, position 8200 is its byte 8.
            const char* from = static_cast<const char*>(m_handle) + (m_position - m_windowStart);
            std::memcpy(to + done, from, size_t(k));
        }
        got = int(k);
    } else {
        off_t left = m_limit > m_position ? m_limit - m_position : 0;
        got = readStream(to + done, left < want ? long(left) : want);
    }
    // Pushed-back bytes already copied are delivered as a short read in spite of the error.
    if (got < 0) return done ? int(done) : -1;
    m_position += got;
    return int(done + got);
}

int FLfile::write(const void* buffer, unsigned n) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    if (!(m_flags & F_WRITE)) {
        seterror(E_BADMODE);
        return -1;
    }
    if (n > unsigned(INT32_MAX)) n = unsigned(INT32_MAX);
    const char* from = static_cast<const char*>(buffer);
    long count;
    if ((m_flags & F_MEMORY) && (m_flags & F_NOSEEK)) {
        count = static_cast<FLmpipe*>(m_handle)->write(from, int(n));
        // Short only when the far end is gone: a converter that stopped reading has ended,
        // or is ending; its end says why (the error of the file it wrote), and the close
        // fails with it too.
        if (count < long(n)) {
            // waitChildren empties the wait list, so its failure is kept in m_farFailed for close,
            // which would otherwise find nothing to wait for and report success. E_PIPE is
            // recorded only when no child gave a reason of its own.
            if (m_farFailed || waitChildren() != 0)
                m_farFailed = true;
            else
                seterror(E_PIPE);
        }
    } else if (m_flags & F_MAPPED) {
        if (n == 0) return 0;
        // The window is moved to cover the whole transfer before anything is copied, so a mapped
        // write is done in full or not at all.
        if (mmap(long(m_position), long(n)) != 0) return -1;
        std::memcpy(static_cast<char*>(m_handle) + (m_position - m_windowStart), from, n);
        count = long(n);
    } else if (m_flags & F_MEMORY) {
        off_t left = m_position >= 0 && m_limit > m_position ? m_limit - m_position : 0;
        count = long(n);
        // A region cannot grow. Writing 20 bytes at position 90 of 100 stores 10, records E_LIMIT
        // and returns 10, so the caller sees the error as a short count.
        if (off_t(n) > left) {
            seterror(E_LIMIT);
            count = long(left);
        }
        std::memcpy(static_cast<char*>(m_handle) + m_position, from, size_t(count));
    } else {
        FILE* f = stream();
        if ((m_flags & F_LASTREAD) && !(m_flags & F_NOSEEK))
            fseeko(f, 0, SEEK_CUR); // a stream switches from reading to writing at a seek
        else if (m_flags & F_LASTREAD)
            std::fflush(f);
        m_flags = (m_flags & ~F_LASTREAD) | F_LASTWRITE;
        count = 0;
        while (count < long(n)) {
            size_t w = std::fwrite(from + count, 1, size_t(long(n) - count), f);
            count += long(w);
            if (count >= long(n)) break;
            if (std::ferror(f) && errno == EINTR) {
                std::clearerr(f);
                continue;
            }
            // An error after some bytes went out is recorded, but the count is returned so that
            // the position stays true; only a write that moved nothing gives -1.
            seterror(E_RTL);
            if (count == 0) return -1;
            break;
        }
        // Writes through the stream raise the size limit, so that what was written can be
        // read back.
        if (m_limit != kNoLimit && m_position + count > m_limit) m_limit = m_position + count;
    }
    if (count < 0) return -1;
    m_position += count;
    return int(count);
}

// Memory kinds have nothing buffered here and succeed at once. With both direction flags cleared,
// the next read or write needs no switch of its own.
int FLfile::flush() {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    FILE* f = stream();
    if ((m_flags & F_MEMORY) || !f) return 0;
    m_flags &= ~(F_LASTREAD | F_LASTWRITE);
    if (std::fflush(f) != 0) {
        seterror(E_RTL);
        return -1;
    }
    return 0;
}

// The value is m_limit, which writes through a stream raise, so it includes data still in the
// stream's buffer.
long FLfile::filesize() const {
    if (!isopen() || (m_flags & F_NOSEEK)) return -1;
    return long(m_limit);
}

// --- positioning and push-back ------------------------------------------------------------

int FLfile::seek(long offset, int whence) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    bool memory = (m_flags & F_MEMORY) != 0;
    off_t target;
    if (whence == 0) {
        target = offset;
    } else if (whence == 1) {
        target = m_position + offset;
    } else if (whence == 2) {
        if (m_flags & F_NOSEEK) {
            seterror(E_SEEKEND);
            return -1;
        }
        if (memory) {
            // The offset counts backwards from the end: 10 in a file of 100 bytes leads to 90.
            target = m_limit - offset;
        } else {
            // Buffered output must be in the file first, or fstat would report a size that lacks
            // it.
            if (flush() != 0) return -1;
            struct stat st;
            target = (::fstat(fileno(stream()), &st) == 0 ? st.st_size : -1) - offset;
        }
    } else {
        seterror(E_BADARG);
        return -1;
    }
    // A seek to the current position succeeds on a pipe too, and leaves pushed-back bytes in
    // place.
    if (target == m_position) return 0;
    if (target < m_position && (m_flags & F_NOSEEK)) {
        seterror(E_NOSEEK);
        return -1;
    }
    if (!(m_flags & F_NOSEEK) && (memory || !pending() || target < m_position)) {
        // Pushed-back bytes do not survive a move backwards.
        m_pushCount = m_pushOffset = 0;
        if (target < 0) {
            seterror(E_BADARG);
            return -1;
        }
        if (!memory) {
            // fseeko itself counts as the step between reading and writing, so no switch is
            // pending afterwards.
            m_flags &= ~(F_LASTREAD | F_LASTWRITE);
            if (fseeko(stream(), target, SEEK_SET) != 0) {
                seterror(E_RTL);
                return -1;
            }
        }
        m_position = target;
        return 0;
    }
    // The forward move by reading: from 100 to 9000 on a pipe takes reads of 4096, 4096 and 708
    // bytes. A read that comes up short means the data ended first; the position then stays where
    // the data ran out.
    char scratch[kPiece];
    while (m_position < target) {
        off_t left = target - m_position;
        unsigned k = left < kPiece ? unsigned(left) : unsigned(kPiece);
        int r = read(scratch, k);
        if (r != int(k)) {
            seterror(E_PASTEND);
            return -1;
        }
    }
    return 0;
}

int FLfile::unread(const void* buffer, unsigned n) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    if (n > unsigned(INT32_MAX)) {
        seterror(E_BADARG);
        return -1;
    }
    if (m_pushCapacity < m_pushCount + n) {
        // The size needed is that of the waiting bytes plus the new ones; growing keeps the old
        // content at its offset, from where it is moved below.
        char* grown = static_cast<char*>(std::realloc(m_push, m_pushCount + n));
        if (!grown) {
            seterror(E_RTL);
            return -1;
        }
        m_push = grown;
        m_pushCapacity = m_pushCount + n;
    }
    // Bytes already consumed leave a gap in front of the waiting ones. With 6 consumed and 4
    // waiting, pushing back 5 fits into the gap, at offset 1; pushing back 7 does not, so the 4
    // move to offset 7 and the new bytes start at 0.
    if (m_pushCount && n <= m_pushOffset) {
        m_pushOffset -= n;
    } else {
        std::memmove(m_push + n, m_push + m_pushOffset, m_pushCount);
        m_pushOffset = 0;
    }
    std::memcpy(m_push + m_pushOffset, buffer, n);
    m_pushCount += n;
    // The position goes back with the bytes, so tell() agrees with what the next read returns; it
    // turns negative when more is pushed back than was read.
    m_position -= n;
    return int(n);
}
