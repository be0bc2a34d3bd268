// Filters: a converter or a shell command put between the caller's file object and the file
// as it was opened. The caller's object is reopened on the near end of a pipe (a memory pipe
// for converters, an operating-system pipe for commands) under the name it was opened with;
// the converter, or the copying of bytes between a command and a file that is no plain
// stream, runs in a thread of its own. Writing filters are waited for at close, and a
// failed converter, command or copy makes close fail.
#include "FLconverter.h"
#include "FLfile.h"
#include "FLlinks.h"
#include "FLmpipe.h"
#include "FLsystem.h"
#include "XLexpr.h"
#include "XLsymb.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// The ring between a converter and its caller. Images cross it a strip of tiles at a time:
// 16 rows of a 2K frame of 8-bit colour are some 100 KB, 64 rows of 16-bit RGBA 1 MB. A ring
// of several strips lets the faster side run strips ahead and then sleep, so that the
// converter, which does the work, seldom waits for its caller to be scheduled again; a ring
// of about one strip had the two take turns at every strip, each waiting for the other's
// wake-up (on a loaded machine, or an idle one whose processors sleep, a wait each time).
const int kMpipeSize = 4 << 20;

struct ConvertBlock {
    FLfile* input;
    FLfile* output;
    FLconverter* converter;
    bool report; // the caller waits for the result (writing)
};

void convertThread(void* p) {
    ConvertBlock* b = static_cast<ConvertBlock*>(p);
    int failed = b->converter->convert(b->input, b->output) != 0;
    if (b->output->isopen() && b->output->close() != 0) failed = 1;
    if (b->report && failed) {
        // A writer that failed hands its cause to the caller, which waits for this thread when
        // its writes into the pipe come up short or when it closes: the error of the file it
        // wrote (a full disk), else the last error met on this thread (a temporary file of
        // the image it read).
        const FLsystem::Error cause = b->output->lasterror() != FLfile::E_NONE
                                          ? b->output->cause()
                                          : FLsystem::threaderror();
        if (cause.code != 0) FLsystem::setthreaderror(cause);
        FLsystem::setthreadstatus(1);
    }
    delete b->output;
    delete b->input;
    delete b->converter;
    delete b;
}

struct CopyBlock {
    FLfile* far;
    int fd;
    int direction; // 1: descriptor into the file, 0: file to the descriptor
    bool report;
};

void copyThread(void* p) {
    CopyBlock* b = static_cast<CopyBlock*>(p);
    char buf[FLfile::copyPiece];
    bool failed = false;
    if (b->direction == 1) {
        for (;;) {
            ssize_t r = ::read(b->fd, buf, FLfile::copyPiece);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) failed = true;
            if (r <= 0) break;
            if (b->far->write(buf, unsigned(r)) != int(r)) {
                failed = true;
                break;
            }
        }
    } else {
        for (;;) {
            int r = b->far->read(buf, FLfile::copyPiece);
            if (r < 0) failed = true;
            if (r <= 0) break;
            if (FLsystem::writens(b->fd, buf, r) != r) {
                failed = true;
                break;
            }
        }
    }
    ::close(b->fd);
    if (b->far->isopen() && b->far->close() != 0) failed = true;
    delete b->far;
    if (b->report && failed) FLsystem::setthreadstatus(1);
    delete b;
}

// The rest of a command after a leading word of n letters, blanks skipped.
const char* afterWord(const char* command, size_t n) {
    const char* p = command + n;
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

} // namespace

// --- converter registry ---------------------------------------------------------------------

// The registry, made on first use so that converters of libraries loaded early find it.
FLlinks<FLconverter>& FLconverter::registry() {
    static FLlinks<FLconverter>* list = nullptr;
    if (!list) list = new FLlinks<FLconverter>(&FLconverter::m_next, &FLconverter::m_prev);
    return *list;
}

FLconverter::FLconverter() : m_next(nullptr), m_prev(nullptr) {
    registry().append(this);
}

FLconverter::~FLconverter() {
    unregister();
}

void FLconverter::unregister() {
    registry().remove(this);
}

FLconverter* FLconverter::first() {
    return registry().head;
}

FLconverter* FLconverter::find(const char* name) {
    if (!name) return nullptr;
    for (FLconverter* c = registry().head; c; c = c->m_next) {
        if (strcasecmp(c->name(), name) != 0) continue;
        FLconverter* copy = c->dup();
        if (copy) copy->unregister();
        return copy;
    }
    return nullptr;
}

float FLconverter::get(const char* name, XLsymb* scope) {
    if (!scope) scope = XLsymb::globalscope();
    // A defined name stands for an expression: it is compiled in the scope and evaluated.
    if (name && scope->isdefined(name)) {
        XLexpr e;
        if (e.compile(name, scope, 0, 0) != 0) return 0.0f;
        return e.eval();
    }
    return scope->get(name, 0, nullptr);
}

// --- filter -----------------------------------------------------------------------------------

int FLfile::filter(const char* command, const char* mode, const char* library) {
    if (!isopen()) {
        seterror(E_NOTOPEN);
        return -1;
    }
    if (!command || !mode) {
        seterror(E_BADARG);
        return -1;
    }
    bool wasRaw = m_flags & F_NOMAGIC;
    bool reading = mode[0] == 'r';
    bool builtin = std::strncmp(command, "builtin", 7) == 0;
    bool plugin = !builtin && std::strncmp(command, "plugin", 6) == 0;
    long last = -1;         // the thread or command the writing side waits for
    long joined = -1;       // a reading side's thread, joined at close
    FLmpipe* nearPipe = nullptr;
    int nearFd = -1;
    char* name = strdup(m_name ? m_name : "");
    long* waits = m_wait;

    if (builtin || plugin) {
        const char* cname = afterWord(command, builtin ? 7 : 6);
        FLconverter* conv = FLconverter::find(cname);
        if (!conv && library && FLsystem::loaddso(library)) conv = FLconverter::find(cname);
        if (!conv) {
            std::free(name);
            seterror(builtin ? E_NOBUILTIN : E_NOPLUGIN);
            return -1;
        }
        FLmpipe *r = nullptr, *w = nullptr;
        if (FLsystem::mpipe(&r, &w, kMpipeSize) != 0) {
            delete conv;
            std::free(name);
            seterror(E_RTL);
            return -1;
        }
        FLfile* a = new FLfile;
        FLfile* b = new FLfile;
        a->okmagic(0);
        b->okmagic(0);
        if (reading) {
            a->move(this); // the source, with the opened file's wait list
            b->open(w, "w", 1);
            nearPipe = r;
        } else {
            b->move(this); // the destination
            a->open(r, "r", 1);
            nearPipe = w;
        }
        a->okmagic(0);
        b->okmagic(0);
        waits = nullptr;
        long h = FLsystem::sproc(convertThread, new ConvertBlock{a, b, conv, !reading});
        if (h == -1) {
            // The thread did not start: the pipe's ends close and the file stays lost
            // behind them; report it.
            delete b;
            delete a;
            delete conv;
            nearPipe->close();
            delete nearPipe;
            std::free(name);
            seterror(E_RTL);
            return -1;
        }
        if (reading)
            joined = h;
        else
            last = h;
    } else {
        int p1[2];
        if (FLsystem::pipe(p1, 0, 0) != 0) {
            std::free(name);
            seterror(E_RTL);
            return -1;
        }
        FILE* f = (m_flags & (F_MEMORY | F_NOSEEK)) ? nullptr : static_cast<FILE*>(m_handle);
        long pid = -1;
        if (f) {
            // A plain stream: the command works on the file's own descriptor.
            if (reading) {
                std::fseek(f, long(m_position), SEEK_SET);
                pid = FLsystem::spawnio(command, fileno(f), p1[1]);
            } else {
                std::fflush(f);
                pid = FLsystem::spawnio(command, p1[0], fileno(f));
            }
            if (reading)
                joined = pid; // waited for at close, so that it leaves no zombie
            else
                last = pid;
            if (pid != -1) {
                m_wait = nullptr; // the opened file's children are waited for with the file
                close();
                m_wait = waits;
            }
        } else {
            int p2[2];
            if (FLsystem::pipe(p2, 0, 0) != 0) {
                ::close(p1[0]);
                ::close(p1[1]);
                std::free(name);
                seterror(E_RTL);
                return -1;
            }
            pid = reading ? FLsystem::spawnio(command, p2[0], p1[1])
                          : FLsystem::spawnio(command, p1[0], p2[1]);
            ::close(reading ? p2[0] : p2[1]);
            if (pid == -1) {
                ::close(reading ? p2[1] : p2[0]);
            } else {
                FLfile* c = new FLfile;
                c->okmagic(0);
                m_wait = nullptr;
                c->move(this);
                c->okmagic(0);
                m_wait = waits;
                addwpid(pid);
                waits = m_wait;
                long h = FLsystem::sproc(copyThread, new CopyBlock{c, reading ? p2[1] : p2[0],
                                                                   reading ? 0 : 1, !reading});
                if (h == -1) {
                    ::close(reading ? p2[1] : p2[0]);
                    delete c;
                }
                if (reading)
                    joined = h;
                else
                    last = h;
            }
        }
        ::close(reading ? p1[1] : p1[0]);
        nearFd = reading ? p1[0] : p1[1];
        if (pid == -1) {
            ::close(nearFd);
            std::free(name);
            return -1;
        }
    }

    // Finish: reopen on the near end without recognition, keeping the wait list.
    m_wait = nullptr;
    int r;
    if (nearPipe) {
        r = open(nearPipe, mode, 1);
    } else {
        char fdname[32];
        std::snprintf(fdname, sizeof fdname, "fd:%d", nearFd);
        r = openinternal(fdname, mode, 1);
        if (r != 0) ::close(nearFd);
    }
    std::free(m_wait);
    m_wait = waits;
    if (!wasRaw) m_flags &= ~F_NOMAGIC;
    // The explicit type applied to this recognition only.
    std::free(m_ext);
    m_ext = nullptr;
    if (mode[0] == 'w' && last != -1) addwpid(last);
    // Appending leaves the writer off the wait list; it is still waited for at the end.
    if (mode[0] == 'a' && last != -1) FLsystem::register_wproc(last);
    if (joined != -1) addwpid(joined);
    if (r != 0) {
        std::free(name);
        return -1;
    }
    std::free(m_name);
    m_name = name;
    return 0;
}
