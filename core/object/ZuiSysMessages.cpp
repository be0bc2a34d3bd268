// The message function and the exit path. Messages are formatted by the system's own
// directives: a '%' is followed by exactly one character, with no flags, widths or
// precisions. Kind directives write the kind word ("error: ", "warning: ", ...) and the error
// kinds count one error. Each message is built in memory and written with one call, so
// messages from several threads interleave only as whole texts.
//
// The error count is an atomic counter raised by any thread. The setting sys.nError mirrors
// it without ever being written by the thread that counts: reading the plug on the settings
// thread brings it up to date from the counter (and so does ZuiSys::exit), and writing it
// (a script's sys.nError = 0) sets the counter.
#include "ZuiSys.h"

#include "ZuiGlobals.h"
#include "ZuiMessageOrder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ErrorFile {
    ErrorFile* next;
    FILE* file;
};

struct AtExit {
    AtExit* next;
    void (*fn)();
};

std::atomic<ErrorFile*> errorFiles{nullptr};
std::atomic<int> nError{0};
AtExit* atExitList;
ZuiMessageHooks hooks;
// What runs before a message (ZuiMessageOrder.h).
std::atomic<void (*)()> beforeMessage{nullptr};

FILE* messageFile() {
    ErrorFile* top = errorFiles.load(std::memory_order_acquire);
    return top ? top->file : stderr;
}

void appendName(std::string& out, const ZuiName& n) {
    out.append(n.text(), n.length());
}

// "%s, line %u: " with the source's file name after its last '/' or '\'.
void appendPosition(std::string& out, const void* src) {
    ZuiName name;
    unsigned line = 0;
    if (!src || !hooks.sourcePosition || !hooks.sourcePosition(src, &name, &line)) return;
    const char* base = name.text();
    for (const char* p = base; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    char buf[32];
    snprintf(buf, sizeof buf, ", line %u: ", line);
    out += base;
    out += buf;
}

template <class T> void appendC(std::string& out, const char* conv, T v) {
    char buf[512];
    int n = snprintf(buf, sizeof buf, conv, v);
    if (n >= int(sizeof buf)) {
        std::string big(size_t(n) + 1, '\0');
        snprintf(&big[0], big.size(), conv, v);
        out.append(big.data(), size_t(n));
    } else if (n > 0) {
        out.append(buf, size_t(n));
    }
}

void flushTo(FILE* f, std::string& out) {
    if (f && !out.empty()) fwrite(out.data(), 1, out.size(), f);
    out.clear();
}

} // namespace

ZuiMessageHooks& ZuiSys::messageHooks() {
    return hooks;
}

namespace {

// Made at each use: usable before this file's static initialisation has run.
ZuiName nErrorKey() {
    return ZuiName("sys.nError");
}

void refreshErrorCount(ZuiPlug* p) {
    p->set(nError.load(std::memory_order_acquire));
}

// A number written to the setting becomes the count; an expression is not a count, and the
// next read replaces it with the count.
void storeErrorCount(ZuiPlug* p) {
    if (p->isDefined() || !p->isValid()) return;
    ZuiSys::setErrorCount(static_cast<const ZuiPlug::ZuiVPtr::Value*>(p->getStorage())->i);
}

struct ErrorCountLoader {
    ErrorCountLoader() {
        ZuiGlobals::def(nErrorKey(), 0);
        ZuiGlobals::bind(nErrorKey(), ZuiPlug::IntType, refreshErrorCount, storeErrorCount);
    }
} errorCountLoader;

} // namespace

int ZuiSys::errorCount() {
    return nError.load(std::memory_order_acquire);
}

void ZuiSys::setErrorCount(int n) {
    nError.store(n < 0 ? 0 : n, std::memory_order_release);
}

void zuiSetBeforeMessage(void (*hook)()) {
    beforeMessage.store(hook, std::memory_order_release);
}

void ZuiSys::error(const char* fmt, ...) {
    if (void (*hook)() = beforeMessage.load(std::memory_order_acquire)) hook();
    va_list args;
    va_start(args, fmt);
    vfprintf(messageFile(), fmt, args);
    va_end(args);
}

void ZuiSys::verror(const char* fmt, va_list args) {
    if (void (*hook)() = beforeMessage.load(std::memory_order_acquire)) hook();
    vfprintf(messageFile(), fmt, args);
}

void ZuiSys::vfprintf(FILE* f, const char* fmt, va_list args) {
    va_list ap;
    va_copy(ap, args);
    std::string out;
    void* lexer = nullptr;
    const void* lexerSrc = nullptr;
    for (const char* p = fmt; *p; p++) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        char d = *++p;
        switch (d) {
        case '\0': // a lone '%' at the end is written as it is
            out.push_back('%');
            p--;
            break;
        case '%':
            out.push_back('%');
            break;
        case 'c':
            out.push_back(char(va_arg(ap, int)));
            break;
        case 'd':
            appendC(out, "%d", va_arg(ap, int));
            break;
        case 'i':
            appendC(out, "%i", va_arg(ap, int));
            break;
        case 'o':
            appendC(out, "%o", va_arg(ap, int));
            break;
        case 'x':
            appendC(out, "%x", va_arg(ap, int));
            break;
        case 'f':
            appendC(out, "%f", va_arg(ap, double));
            break;
        case 'g':
            appendC(out, "%g", va_arg(ap, double));
            break;
        case 's':
            if (const char* s = va_arg(ap, const char*)) out += s;
            break;
        case 'k': {
            int id = va_arg(ap, int);
            if (hooks.tokenName) appendName(out, hooks.tokenName(id));
            break;
        }
        case 'N': {
            const void* node = va_arg(ap, const void*);
            if (node && hooks.nodeName) appendName(out, hooks.nodeName(node));
            break;
        }
        case 'P': {
            const void* plug = va_arg(ap, const void*);
            if (plug && hooks.plugPath) appendName(out, hooks.plugPath(plug));
            break;
        }
        case 't': {
            const void* type = va_arg(ap, const void*);
            if (type && hooks.typeName) appendName(out, hooks.typeName(type));
            break;
        }
        case 'T': {
            const void* type = va_arg(ap, const void*);
            if (type && hooks.typeShortName) appendName(out, hooks.typeShortName(type));
            break;
        }
        case 'S':
            appendPosition(out, va_arg(ap, const void*));
            break;
        case 'D':
            out += "debug: ";
            break;
        case 'I':
            out += "info: ";
            break;
        case 'R':
            out += "remark: ";
            break;
        case 'W':
            out += "warning: ";
            break;
        case 'E':
            out += "error: ";
            nError.fetch_add(1, std::memory_order_acq_rel);
            break;
        case 'X':
            out += "internal error: ";
            nError.fetch_add(1, std::memory_order_acq_rel);
            break;
        case 'L': {
            char kind = p[1];
            if (kind == '\0') { // "%L" with no kind letter: written as it is
                out += "%L";
                break;
            }
            p++;
            const void* src = va_arg(ap, const void*);
            // The kind word and the position go to the current message file, before the text.
            flushTo(f, out);
            const char prefix[] = {'%', kind, '%', 'S', '\0'};
            error(prefix, src);
            if (!lexer && src && hooks.findLexer) {
                lexer = hooks.findLexer(src);
                lexerSrc = src;
                if (lexer && hooks.countInLexer) hooks.countInLexer(lexer, kind);
            }
            break;
        }
        default:
            out.push_back('%');
            out.push_back(d);
            break;
        }
    }
    va_end(ap);
    flushTo(f, out);
    if (f) {
        if (lexer && hooks.errorLine) hooks.errorLine(lexer, lexerSrc, f);
        fflush(f);
    }
}

void ZuiSys::pushErrorFile(FILE* f) {
    ErrorFile* e = static_cast<ErrorFile*>(malloc(sizeof(ErrorFile)));
    if (!e) return;
    e->file = f;
    e->next = errorFiles.load(std::memory_order_relaxed);
    errorFiles.store(e, std::memory_order_release);
}

void ZuiSys::popErrorFile() {
    ErrorFile* e = errorFiles.load(std::memory_order_relaxed);
    if (!e) {
        error("%Xtoo many calls to ZuiSys::popErrorFile()\n");
        return;
    }
    errorFiles.store(e->next, std::memory_order_release);
    free(e);
}

int ZuiSys::atexit(void (*fn)()) {
    AtExit* e = static_cast<AtExit*>(malloc(sizeof(AtExit)));
    if (!e) return -1;
    e->fn = fn;
    e->next = atExitList;
    atExitList = e;
    return 0;
}

void ZuiSys::exit(int code) {
    // The at-exit functions see the final count in the setting.
    if (ZuiGlobals::onSettingsThread())
        if (ZuiPlug* p = ZuiGlobals::ref(nErrorKey(), ZuiPlug::IntType, 0)) p->asVoid();
    // Each record is taken off before its function runs, so a callback that exits again runs
    // only the callbacks left.
    while (AtExit* e = atExitList) {
        atExitList = e->next;
        void (*fn)() = e->fn;
        free(e);
        fn();
    }
    if (code == 0 && errorCount() != 0) code = 1;
    fflush(nullptr);
    std::exit(code);
}

extern "C" void zuExit(int code) {
    ZuiSys::exit(code);
}
