// The last error of libzuio and its text.
#include "FLsystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const size_t kPrefixMax = 8;
const size_t kTextMax = 64;

struct LastError {
    int code;
    char prefix[kPrefixMax + 1];
    char text[kTextMax + 1];
};

LastError lastError = {0, "", "no error"};

void copyCut(char* to, const char* from, size_t max) {
    size_t n = from ? std::strlen(from) : 0;
    if (n > max) n = max;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

} // namespace

void FLsystem::seterror(int code, const char* prefix, const char* text) {
    lastError.code = code;
    copyCut(lastError.prefix, prefix, kPrefixMax);
    copyCut(lastError.text, text, kTextMax);
}

void FLsystem::setrtlerror() {
    int e = errno;
    char buf[128];
    // The GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(e, buf, sizeof buf);
    seterror(e, "R", text);
}

void FLsystem::setsyserror() {
    setrtlerror();
}

int FLsystem::errorcode() {
    return lastError.code;
}

const char* FLsystem::fmterror(int code, const char* prefix, const char* text) {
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
