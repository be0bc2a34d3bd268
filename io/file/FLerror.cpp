// The last error of libzuio and its text.
#include "FLsystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Longest prefix and text in bytes, without the terminating zero; the arrays of Error are one byte
// larger for it.
const size_t kPrefixMax = 8;
const size_t kTextMax = 64;
static_assert(sizeof(FLsystem::Error::prefix) == kPrefixMax + 1 &&
                  sizeof(FLsystem::Error::text) == kTextMax + 1,
              "an error holds what seterror keeps");

FLsystem::Error lastError = {0, "", "no error"};
// The last error the thread recorded: a converter's thread tells by it why it failed.
thread_local FLsystem::Error threadError;

// The target needs room for max + 1 bytes. A longer text loses its tail, a null one becomes the
// empty text, and the result is terminated in each case.
void copyCut(char* to, const char* from, size_t max) {
    size_t n = from ? std::strlen(from) : 0;
    if (n > max) n = max;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

} // namespace

FLsystem::Error FLsystem::error(int code, const char* prefix, const char* text) {
    Error e;
    e.code = code;
    copyCut(e.prefix, prefix, kPrefixMax);
    copyCut(e.text, text, kTextMax);
    return e;
}

// The buffer only has to live until error() has copied the text, which keeps at most 64 bytes of
// it.
FLsystem::Error FLsystem::rtlerror(int e) {
    char buf[128];
    // The GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(e, buf, sizeof buf);
    return error(e, "R", text);
}

void FLsystem::seterror(int code, const char* prefix, const char* text) {
    seterror(error(code, prefix, text));
}

// Both copies are written: lastError is shared by all threads, so threaderror() is what still
// holds a thread's own error after another thread has failed.
void FLsystem::seterror(const Error& e) {
    lastError = e;
    threadError = e;
}

FLsystem::Error FLsystem::lasterror() {
    return lastError;
}

FLsystem::Error FLsystem::threaderror() {
    return threadError;
}

void FLsystem::setrtlerror() {
    seterror(rtlerror(errno));
}

void FLsystem::setsyserror() {
    setrtlerror();
}

int FLsystem::errorcode() {
    return lastError.code;
}

const char* FLsystem::fmterror(int code, const char* prefix, const char* text) {
    // One buffer per thread, overwritten by the next call. The longest result takes 87 bytes of
    // the 104: two brackets and a space, 8 of prefix, 11 for the number, 64 of text and the zero.
    static thread_local char buf[kPrefixMax + kTextMax + 32];
    char p[kPrefixMax + 1], t[kTextMax + 1];
    copyCut(p, prefix, kPrefixMax);
    copyCut(t, text, kTextMax);
    std::snprintf(buf, sizeof buf, "(%s%d) %s", p, code, t);
    return buf;
}

const char* FLsystem::strerror() {
    return fmterror(lastError.code, lastError.prefix, lastError.text);
}

void FLsystem::perror(const char* s) {
    std::fprintf(stderr, "%s%s%s\n", s ? s : "", s ? ": " : "", strerror());
}
