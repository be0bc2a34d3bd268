// Frame names and frame lists.
//
// A frame name is rewritten one placeholder at a time until none is left. Each pass finds
// the placeholder, the arithmetic around it, evaluates that with the frame and writes the
// result in the placeholder's form. A '%' that does not begin a conversion of the accepted
// form is an ordinary character, so a file name is never used as a format.
#include "FLframe.h"

#include "FLsema.h"
#include "FLsystem.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- frame arithmetic ------------------------------------------------------------------

class Arithmetic {
public:
    // The text is not copied, so it must outlive the object.
    explicit Arithmetic(const char* text) : m_p(text), m_ok(true), m_depth(0) {}

    // Text left over after a complete sum is an error as well. Failure is reported as -1, which
    // cannot be told from an expression whose value is -1.
    double value() {
        float v = sum();
        skip();
        if (*m_p || !m_ok) return -1.0;
        return v;
    }

private:
    void skip() {
        while (*m_p == ' ' || *m_p == '\t') m_p++;
    }
    // Works from left to right, so 10-4-3 gives 3. Products are taken first, so 2+3*4 gives 14.
    float sum() {
        float v = product();
        for (;;) {
            skip();
            if (*m_p == '+') {
                m_p++;
                v += product();
            } else if (*m_p == '-') {
                m_p++;
                v -= product();
            } else {
                return v;
            }
        }
    }
    float product() {
        float v = unary();
        for (;;) {
            skip();
            if (*m_p == '*') {
                m_p++;
                v *= unary();
            } else if (*m_p == '/') {
                m_p++;
                v /= unary();
            } else {
                return v;
            }
        }
    }
    float unary() {
        skip();
        if (*m_p == '-' || *m_p == '+') {
            bool neg = *m_p++ == '-';
            // Signs and brackets both recurse, so both count towards the depth limit; otherwise a
            // long run of either in a name could exhaust the stack.
            if (++m_depth > kMaxDepth) return fail();
            float v = unary();
            m_depth--;
            return neg ? -v : v;
        }
        if (*m_p == '(') {
            m_p++;
            if (++m_depth > kMaxDepth) return fail();
            float v = sum();
            m_depth--;
            skip();
            if (*m_p != ')') return fail();
            m_p++;
            return v;
        }
        const char* start = m_p;
        while ((*m_p >= '0' && *m_p <= '9') || *m_p == '.') m_p++;
        // A number is made of digits and points only. An exponent is not read: in 1e3 the scan
        // stops at the letter, and value() then rejects the text.
        if (m_p == start || (m_p == start + 1 && *start == '.')) return fail();
        return std::strtof(std::string(start, m_p).c_str(), nullptr);
    }
    // Pointing at an empty string makes the callers' loops see the end of the text, so the
    // recursion unwinds without reading on.
    float fail() {
        m_ok = false;
        m_p = "";
        return 0;
    }

    static const int kMaxDepth = 200;
    const char* m_p;
    bool m_ok;
    int m_depth;
};

// --- placeholders -------------------------------------------------------------------------

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the printf conversion that begins at s[0] == '%', or 0 when it is not one of
// the accepted form.
size_t conversionLength(const char* s, char* letter) {
    const char* p = s + 1;
    while (*p && std::strchr("-+ #0", *p)) p++;
    // Up to three digits are read just to detect more than two: %04d is accepted with length 4,
    // %100d is refused. This keeps width and precision at 99 or less.
    int digits = 0;
    while (isDigit(*p) && digits < 3) {
        p++;
        digits++;
    }
    if (digits > 2) return 0;
    if (*p == '.') {
        p++;
        digits = 0;
        while (isDigit(*p) && digits < 3) {
            p++;
            digits++;
        }
        if (digits > 2) return 0;
    }
    // strchr also finds the terminating zero, hence the test for the end first. The accepted
    // letters take a single int or double; forms such as %s, %n or a * width, which need other
    // arguments, are refused.
    if (!*p || !std::strchr("diuoxXeEfFgG", *p)) return 0;
    *letter = *p;
    return size_t(p - s + 1);
}

// Whether s[i] belongs to a frame expression.
bool isExprChar(const std::string& s, size_t i) {
    char c = s[i];
    if (isDigit(c) || std::strchr("+-*()", c)) return true;
    // Points and slashes are also common in file names, so they count as arithmetic only with a
    // digit after them and a digit or operator before them, as in 1.5 or 10/2.
    if (c == '.' || c == '/') {
        bool digitAfter = i + 1 < s.size() && isDigit(s[i + 1]);
        bool before = i > 0 && (isDigit(s[i - 1]) || std::strchr("+-*/", s[i - 1]));
        return digitAfter && before;
    }
    return false;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf consumed the argument list, so it is started afresh for the second.
    va_start(ap, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    big.resize(size_t(n));
    return big;
}

// Converting a double outside the range of int is undefined, so such values are clamped and NaN
// becomes 0. Other values lose their fraction towards zero.
int truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// One substitution pass over `name`: false when it holds no placeholder.
bool substitute(std::string& name, float frame) {
    // The first '%' that begins a conversion.
    size_t percent = std::string::npos, convLength = 0;
    char letter = 0;
    for (size_t i = name.find('%'); i != std::string::npos; i = name.find('%', i + 1)) {
        if ((convLength = conversionLength(name.c_str() + i, &letter)) != 0) {
            percent = i;
            break;
        }
    }
    size_t hash = name.find('#');
    size_t at = name.find('@');
    size_t pos;
    enum { Printf, Hash, At } kind;
    // A conversion wins unless a '#' stands before it, so the flag in %#x is not taken for a
    // placeholder. An '@' further left does not take precedence over it; a later pass handles that
    // one.
    if (percent != std::string::npos && (hash == std::string::npos || hash > percent)) {
        kind = Printf;
        pos = percent;
    } else if (hash != std::string::npos) {
        // npos is the largest value, so a missing '@' never compares as lying before the '#'.
        kind = at < hash ? At : Hash;
        pos = at < hash ? at : hash;
    } else if (at != std::string::npos) {
        kind = At;
        pos = at;
    } else {
        return false;
    }

    std::string prefix = name.substr(0, pos);
    std::string conversion;
    int width = 0;
    size_t restStart;
    if (kind == Printf) {
        conversion = name.substr(pos, convLength);
        restStart = pos + convLength;
    } else if (kind == Hash) {
        // Each '#' is a placeholder of its own, four digits wide: frame 7 becomes 0007.
        width = 4;
        restStart = pos + 1;
    } else {
        size_t end = pos;
        while (end < name.size() && name[end] == '@') end++;
        // A run of two or more '@' pads to its own length, so @@@ turns frame 7 into 007. A single
        // '@' has width 0, which selects the unpadded form that keeps a fraction.
        width = end - pos >= 2 ? int(end - pos) : 0;
        restStart = end;
    }
    std::string rest = name.substr(restStart);

    // The arithmetic around the placeholder.
    size_t exprStart = prefix.size(); // where the expression prefix begins in `prefix`
    size_t suffixEnd = std::string::npos;
    size_t brace = prefix.rfind('{');
    if (brace != std::string::npos) {
        // Braces are blanked because the arithmetic skips blanks but would fail on a brace. For
        // a{2*#}.rgb and frame 5 the expression is 2*5.000000 between blanks, and the name becomes
        // a0010.rgb.
        prefix[brace] = ' ';
        exprStart = brace;
        size_t close = rest.find('}');
        if (close != std::string::npos) {
            rest[close] = ' ';
            suffixEnd = close + 1;
        }
    } else if (!prefix.empty() && std::strchr("+-*", prefix.back())) {
        // Without braces, text before the placeholder counts only when an operator touches it. In
        // f10+#.rgb the walk goes back over 10 and stops at the f, so frame 5 gives f0015.rgb.
        size_t i = prefix.size() - 1;
        while (i > 0 && isExprChar(prefix, i - 1)) i--;
        // The walk stops after a boundary character, or at the start of the name, whose
        // first character then belongs to the expression.
        exprStart = i;
        // In dir/.5+# the point begins the file name and is no decimal point. It stays in the
        // name, and only 5+ is calculated.
        if (i > 0 && prefix[i] == '.') exprStart++;
    }
    if (suffixEnd == std::string::npos) {
        suffixEnd = 0;
        while (suffixEnd < rest.size() && isExprChar(rest, suffixEnd)) suffixEnd++;
    }
    // The frame is written with %f because that form has no exponent, which the arithmetic could
    // not read.
    std::string expression =
        prefix.substr(exprStart) + format("%f", double(frame)) + rest.substr(0, suffixEnd);
    double v = FLframeexpr(expression.c_str());
    // What was calculated is cut from both sides, blanked braces included, so that the number
    // replaces the whole expression.
    prefix.resize(exprStart);
    rest.erase(0, suffixEnd);

    std::string number;
    if (kind == Printf) {
        // The argument's type must match the letter: the integer conversions take an int, the
        // others a double.
        if (std::strchr("diuoxX", letter))
            number = format(conversion.c_str(), truncated(v));
        else
            number = format(conversion.c_str(), v);
    } else if (width > 0) {
        number = format("%0*d", width, truncated(v));
    } else {
        number = format("%.4f", v);
        // Zeros are stripped only after a decimal point: 12.5000 becomes 12.5 and 12.0000 becomes
        // 12.
        if (number.find('.') != std::string::npos) {
            while (number.back() == '0') number.pop_back();
            if (number.back() == '.') number.pop_back();
        }
        if (!number.empty() && number[0] == '.') number.insert(0, "0");
    }
    name = prefix + number + rest;
    return true;
}

// --- frame lists ------------------------------------------------------------------------

const long kMaxFrames = 10000000;

} // namespace

// Format checking of the two conversions above is done by hand: they come from a name.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

double FLframeexpr(const char* text) {
    if (!text) return -1.0;
    return Arithmetic(text).value();
}

// The result is allocated with malloc and belongs to the caller. A null name is treated as an
// empty one, and null is returned only when memory runs out.
char* FLreplaceframe(const char* name, float frame) {
    std::string s = name ? name : "";
    // Every pass replaces one placeholder and adds none; the bound is only a safeguard.
    for (size_t passes = 0; passes <= s.size() + 1 && substitute(s, frame); passes++) {
    }
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Items are separated by commas, blanks or slashes, and 1-10x3 stands for 1, 4, 7, 10. The caller
// owns the list, or may pass null to get just the count. A return of 0 means either no frames or a
// failure, for which the error is set.
int FLsequence(const char* text, float** list) {
    if (list) *list = nullptr;
    if (!text) return 0;
    std::vector<float> frames;
    std::string all(text);
    size_t i = 0;
    while (i < all.size()) {
        size_t end = all.find_first_of(", /", i);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(i, end - i);
        i = end + 1;
        if (item.empty()) continue;
        float step = 1;
        size_t x = item.rfind('x');
        if (x != std::string::npos) {
            step = std::strtof(item.c_str() + x + 1, nullptr);
            item.resize(x);
        }
        float start, last;
        // The search starts at the second character so that a leading minus remains a sign: -5-3
        // runs from -5 to 3.
        size_t dash = item.size() > 1 ? item.find('-', 1) : std::string::npos;
        if (dash != std::string::npos) {
            start = std::strtof(item.substr(0, dash).c_str(), nullptr);
            last = std::strtof(item.c_str() + dash + 1, nullptr);
        } else {
            start = last = std::strtof(item.c_str(), nullptr);
        }
        if (!std::isfinite(start) || !std::isfinite(last) || !std::isfinite(step)) continue;
        // The step takes its sign from the direction of the range, so 10-1x3 gives 10, 7, 4, 1
        // although the step is written without a minus.
        if ((start <= last && step < 0) || (last < start && step > 0)) step = -step;
        // A zero step cannot be divided by; the range then contributes its last frame alone.
        if (step == 0) {
            frames.push_back(last);
        } else {
            // The factor keeps exact quotients such as 1 / 0.1 from truncating one short; on
            // long ranges it would add frames past the end, which the second count stops.
            float q = (last - start) / step * 1.0000009536743164f;
            double exact = (double(last) - double(start)) / double(step);
            // Tested before the conversion to long, which is undefined for values out of range.
            // The negated comparison also rejects a NaN.
            if (!(q < float(kMaxFrames - long(frames.size())))) {
                FLsystem::seterror(E2BIG, "R", "frame list too long");
                return 0;
            }
            long count = long(std::floor(q)) + 1;
            // For 1-3000000 the factor raises the first count to 3000002, and this one brings it
            // back to 3000000. It rounds to nearest, so it serves only as an upper limit: 1-10x5
            // counts 2 frames here by the first formula and would count 3 by this one.
            long within = long(std::floor(exact + 0.5)) + 1;
            if (count > within) count = within;
            // Each frame is calculated from the start instead of from the one before, so rounding
            // errors do not add up.
            for (long k = 0; k < count; k++) frames.push_back(start + float(k) * step);
        }
        // A range has already been checked against the limit above; this catches the single frames
        // added for a zero step.
        if (long(frames.size()) > kMaxFrames) {
            FLsystem::seterror(E2BIG, "R", "frame list too long");
            return 0;
        }
    }
    int n = int(frames.size());
    if (list && n) {
        *list = static_cast<float*>(std::malloc(frames.size() * sizeof(float)));
        if (!*list) {
            FLsystem::setrtlerror();
            return 0;
        }
        std::memcpy(*list, frames.data(), frames.size() * sizeof(float));
    }
    return n;
}

// Releases what FLreplaceframe, FLsequence and FLpremap::remap return, so that the memory goes
// back to the allocator it came from.
void FLfree(void* p) {
    std::free(p);
}

// --- prefix remapping ---------------------------------------------------------------------

namespace {

FLpremap* remapFirst = nullptr;
FLpremap* remapLast = nullptr;

// The lock is made on first use and never deleted, so mappings that are static objects can use it
// during program start and exit.
FLsema& remapLock() {
    static FLsema* lock = new FLsema;
    return *lock;
}

char* copyText(const char* s) {
    return s ? strdup(s) : nullptr;
}

} // namespace

// The list links the object itself, which must therefore stay at its address until it is
// destroyed. Mappings are searched in the order of their construction.
FLpremap::FLpremap(const char* from, const char* to)
    : m_next(nullptr), m_prev(nullptr), m_from(copyText(from)), m_to(copyText(to)),
      m_fromLength(m_from ? int(std::strlen(m_from)) : 0),
      m_toLength(m_to ? int(std::strlen(m_to)) : 0) {
    remapLock().lock();
    m_prev = remapLast;
    if (remapLast)
        remapLast->m_next = this;
    else
        remapFirst = this;
    remapLast = this;
    remapLock().unlock();
}

// The entry leaves the list under the lock before its texts are freed, because remap() reads them
// while holding the same lock.
FLpremap::~FLpremap() {
    remapLock().lock();
    if (m_prev)
        m_prev->m_next = m_next;
    else
        remapFirst = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    else
        remapLast = m_prev;
    remapLock().unlock();
    std::free(m_from);
    std::free(m_to);
}

char* FLpremap::remap(const char* name) {
    if (!name) return nullptr;
    std::string out = name;
    remapLock().lock();
    for (FLpremap* r = remapFirst; r; r = r->m_next) {
        // The comparison is by characters, not by path components: a mapping from /old to /new
        // also turns /older/x into /newer/x. An empty prefix matches every name, a null one none.
        if (r->m_from && std::strncmp(name, r->m_from, size_t(r->m_fromLength)) == 0) {
            // Only the first match applies, and its result is not mapped again. A null replacement
            // just removes the prefix. The text is copied while the lock is held, since the entry
            // may be destroyed afterwards.
            out = std::string(r->m_to ? r->m_to : "", size_t(r->m_toLength)) +
                  (name + r->m_fromLength);
            break;
        }
    }
    remapLock().unlock();
    return strdup(out.c_str());
}
