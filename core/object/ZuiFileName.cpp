// Sequence file names and frame ranges: the split of a name into prefix, embedded frame
// range, placeholder, frame offset and suffix; the expansion of frame-range texts; the name
// of one frame; the rewriting of the embedded range; environment references in names.
//
// A placeholder never hands a name's text to printf as a format: a printf placeholder is
// parsed into its flags, width, precision and conversion, and printed through a format built
// here from those parts, with an argument of the conversion's own type.
#include "ZuiFile.h"
#include "ZuiMath.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How a frame is printed into a placeholder.
struct FrameFormat {
    std::string flags; // of "-+ #0"
    int width = 0;
    int precision = -1; // none
    char conversion = 'd';
    bool isFloat() const { return strchr("eEfFgG", conversion) != nullptr; }
};

// The parts of a sequence file name, as offsets into its text.
struct Parts {
    bool placeholder = false;
    size_t rangeStart = 0; // the prefix ends here
    size_t placeholderStart = 0;
    size_t offsetStart = 0; // the placeholder ends here
    size_t suffixStart = 0; // the offset ends here
    FrameFormat format;
};

const unsigned maxFlags = 5, maxDigits = 3;

// Parses a printf placeholder at s[i] == '%': flags, a width and a precision of at most 3
// digits, and one of the accepted conversions. Answers the position after it, or 0 when the
// text is not such a placeholder.
size_t parsePrintf(const char* s, size_t n, size_t i, FrameFormat& f) {
    size_t j = i + 1;
    f = FrameFormat();
    while (j < n && strchr("-+ #0", s[j]) && s[j] && f.flags.size() < maxFlags) f.flags += s[j++];
    unsigned digits = 0;
    while (j < n && zuiIsDigit(s[j])) {
        if (++digits > maxDigits) return 0;
        f.width = f.width * 10 + (s[j++] - '0');
    }
    if (j < n && s[j] == '.') {
        j++;
        f.precision = 0;
        digits = 0;
        while (j < n && zuiIsDigit(s[j])) {
            if (++digits > maxDigits) return 0;
            f.precision = f.precision * 10 + (s[j++] - '0');
        }
    }
    if (j >= n || !s[j] || !strchr("diuoxXeEfFgG", s[j])) return 0;
    f.conversion = s[j];
    return j + 1;
}

Parts split(const ZuiName& name) {
    const char* s = name.text();
    const size_t n = name.length();
    Parts parts;
    parts.rangeStart = parts.placeholderStart = parts.offsetStart = parts.suffixStart = n;

    // The placeholder: the first run of '#' and '@', or the first valid printf placeholder.
    size_t P = n, end = n;
    for (size_t i = 0; i < n; i++) {
        if (s[i] == '#' || s[i] == '@') {
            size_t j = i;
            while (j < n && (s[j] == '#' || s[j] == '@')) j++;
            size_t count = j - i == 1 && s[i] == '#' ? 4 : j - i;
            if (count > 1) {
                parts.format.flags = "0";
                parts.format.width = int(count < size_t(INT_MAX) ? count : size_t(INT_MAX));
            }
            P = i;
            end = j;
            break;
        }
        if (s[i] == '%') {
            if (size_t j = parsePrintf(s, n, i, parts.format)) {
                P = i;
                end = j;
                break;
            }
            parts.format = FrameFormat();
        }
    }
    if (P == n) return parts;
    parts.placeholder = true;
    parts.placeholderStart = P;
    parts.offsetStart = end;

    // The offset: a sign, then digits with at most one '.', which is taken only before a
    // digit or at the end of the name.
    size_t k = end;
    parts.suffixStart = end;
    if (k < n && (s[k] == '+' || s[k] == '-')) {
        size_t j = k + 1;
        bool dot = false;
        while (j < n) {
            if (zuiIsDigit(s[j])) {
                j++;
            } else if (s[j] == '.' && !dot && (j + 1 == n || zuiIsDigit(s[j + 1]))) {
                dot = true;
                j++;
            } else {
                break;
            }
        }
        if (j > k + 1) parts.suffixStart = j;
    }

    // The embedded range, scanned backwards from the placeholder.
    bool dash = false, step = false;
    long dotAt = -1, stepAt = -1;
    long q = long(P) - 1;
    for (; q >= 0; q--) {
        char c = s[q];
        if (zuiIsDigit(c)) continue;
        if (q == 0) break;
        char before = s[q - 1];
        if (!zuiIsDigit(before) && before != 'x' && before != 'X') break;
        if (c == ',') continue;
        if (c == '-') {
            dash = true;
            continue;
        }
        if (c == '.') {
            if (dotAt < 0) dotAt = q;
            if (!dash && !step) continue;
            break;
        }
        if ((c == 'x' || c == 'X') && q != long(P) - 1 &&
            (zuiIsDigit(s[q + 1]) || s[q + 1] == '.')) {
            step = true;
            if (stepAt < 0) stepAt = q;
            continue;
        }
        break;
    }
    long b;
    if (!step)
        b = dotAt >= 0 ? dotAt : q;
    else if (dash)
        b = q;
    else
        b = stepAt > dotAt ? stepAt : dotAt;
    parts.rangeStart = size_t(b + 1);
    return parts;
}

ZuiName sub(const ZuiName& name, size_t from, size_t to) {
    if (to <= from) return ZuiName::nullName;
    return ZuiName::getString(name.text() + from, unsigned(to - from));
}

// The format text of a run placeholder, or the placeholder text itself.
ZuiName formatText(const ZuiName& name, const Parts& p) {
    if (name.text()[p.placeholderStart] == '%') return sub(name, p.placeholderStart, p.offsetStart);
    if (p.format.width == 0) return ZuiName::getString("%d");
    return ZuiName::sprintf("%%0%dd", p.format.width);
}

template <class T> std::string printFrame(const FrameFormat& f, T value) {
    // The format is made here from parsed parts only.
    std::string fmt = "%" + f.flags + "*.*" + f.conversion;
    int n = snprintf(nullptr, 0, fmt.c_str(), f.width, f.precision, value);
    if (n < 0) return std::string();
    std::string out(size_t(n) + 1, '\0');
    snprintf(&out[0], out.size(), fmt.c_str(), f.width, f.precision, value);
    out.resize(size_t(n));
    return out;
}

// A number of a range text as the C library reads it, except that text that is not a finite
// number (inf, nan, overflow) reads as 0 with nothing taken, and hexadecimal forms are read
// only up to their "0". Values are clamped to what a float holds.
double readNumber(const char* s, const char** end) {
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    if (*p == '+' || *p == '-') p++;
    std::string limited;
    const char* text = s;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        limited.assign(s, size_t(p + 1 - s));
        text = limited.c_str();
    }
    char* e;
    double v = strtod(text, &e);
    if (!std::isfinite(v)) {
        *end = s;
        return 0;
    }
    *end = s + (e - text);
    if (v > FLT_MAX) v = FLT_MAX;
    if (v < -FLT_MAX) v = -FLT_MAX;
    return v;
}

const long maxFramesPerItem = 1000000;

// Appends the frames of one item: a, a-b or a-bxs.
void expandItem(ZuiIArray<float>& frames, const char* text) {
    const char* p;
    double first = readNumber(text, &p);
    double end = first, step = 1;
    if (*p == '-') {
        end = readNumber(p + 1, &p);
        if (*p == 'x' || *p == 'X') step = readNumber(p + 1, &p);
    }
    if (step == 0) step = 1;
    if (end >= first ? step < 0 : step > 0) step = -step;

    long double span = ((long double)end - first) / step;
    long count = span >= maxFramesPerItem ? maxFramesPerItem : long(std::ceil(span)) + 1;
    if (count > maxFramesPerItem) count = maxFramesPerItem;
    unsigned base = frames.getCount();
    frames.resize(base + unsigned(count));
    for (long i = 0; i < count; i++) {
        long double f = (long double)first + (long double)i * step;
        if (i == count - 1 && (step > 0 ? f > end : f < end)) {
            frames.resize(base + unsigned(i));
            break;
        }
        frames[base + unsigned(i)] = float(f);
    }
}

} // namespace

void ZuiFile::splitFileName(const ZuiName& name, ZuiName& prefix, ZuiName& suffix, ZuiName& range,
                            ZuiName& format, ZuiName& offset, ZuiName& placeholder) {
    Parts p = split(name);
    if (!p.placeholder) {
        prefix = name;
        suffix = range = format = offset = placeholder = ZuiName::nullName;
        return;
    }
    size_t n = name.length();
    prefix = sub(name, 0, p.rangeStart);
    range = sub(name, p.rangeStart, p.placeholderStart);
    placeholder = sub(name, p.placeholderStart, p.offsetStart);
    offset = sub(name, p.offsetStart, p.suffixStart);
    suffix = sub(name, p.suffixStart, n);
    format = formatText(name, p);
}

ZuiName ZuiFile::getRange(const ZuiName& name) {
    Parts p = split(name);
    if (!p.placeholder) return ZuiName::nullName;
    return sub(name, p.rangeStart, p.placeholderStart);
}

int ZuiFile::rangeToArray(ZuiIArray<float>& frames, const char* text) {
    frames.clear();
    // The items of the list, left to right; empty items add nothing.
    const char* p = text ? text : "";
    while (*p) {
        const char* comma = strchr(p, ',');
        std::string item = comma ? std::string(p, size_t(comma - p)) : std::string(p);
        if (!item.empty()) expandItem(frames, item.c_str());
        if (!comma) break;
        p = comma + 1;
    }
    return int(frames.getCount());
}

ZuiName ZuiFile::replaceFrameNumber(const ZuiName& name, float frame, int& valid) {
    valid = 1;
    Parts p = split(name);
    if (!p.placeholder) return name;

    if (p.suffixStart > p.offsetStart) {
        std::string offset(name.text() + p.offsetStart, p.suffixStart - p.offsetStart);
        frame = frame + float(atof(offset.c_str()));
    }

    if (p.placeholderStart > p.rangeStart) {
        std::string range(name.text() + p.rangeStart, p.placeholderStart - p.rangeStart);
        ZuiIArray<float> list;
        int n = rangeToArray(list, range.c_str());
        if (n >= 1) {
            double i = std::floor(double(frame));
            if (std::isnan(i) || i <= 0) {
                frame = list[0];
                valid = 0;
            } else if (i > n) {
                frame = list[unsigned(n - 1)];
                valid = 0;
            } else if (i == n) {
                frame = list[unsigned(n - 1)];
            } else {
                unsigned k = unsigned(i);
                frame = float(list[k - 1] + (double(frame) - i) * (list[k] - list[k - 1]));
            }
        }
    }

    const FrameFormat& f = p.format;
    std::string field;
    if (f.isFloat()) {
        field = printFrame(f, double(frame));
    } else if (f.conversion == 'd' || f.conversion == 'i') {
        field = printFrame(f, zuiFloorToInt(frame));
    } else {
        field = printFrame(f, unsigned(zuiFloorToInt(frame)));
    }
    std::string out(name.text(), p.rangeStart);
    out += field;
    out.append(name.text() + p.suffixStart, name.length() - p.suffixStart);
    return ZuiName::getString(out.data(), unsigned(out.size()));
}

void ZuiFile::normalizeFrameRange(float& first, float& last, float& step) {
    if (!std::isfinite(first)) first = 0;
    if (!std::isfinite(last)) last = 0;
    if (!std::isfinite(step)) step = 0;
    if (first == last) {
        first = last = std::ceil(first);
    } else if (last > first) {
        first = std::ceil(first);
        last = std::floor(last);
    } else {
        first = std::floor(first);
        last = std::ceil(last);
    }
    if (first < 0) first = 0;
    if (last < 0) last = 0;
    step = std::fabs(step);
}

ZuiName ZuiFile::modifyRange(const ZuiName& name, float& first, float& last, float step) {
    Parts p = split(name);
    if (!p.placeholder) return name;
    normalizeFrameRange(first, last, step);
    ZuiName range = step == 1
                        ? ZuiName::sprintf("%g-%g", double(first), double(last))
                        : ZuiName::sprintf("%g-%gx%g", double(first), double(last), double(step));
    if (range == sub(name, p.rangeStart, p.placeholderStart)) return name;
    std::string out(name.text(), p.rangeStart);
    out += range.text();
    out.append(name.text() + p.placeholderStart, name.length() - p.placeholderStart);
    return ZuiName::getString(out.data(), unsigned(out.size()));
}

ZuiName ZuiFile::replaceEnvVars(const char* text) {
    std::string out;
    const char* p = text ? text : "";
    while (*p) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        p++;
        std::string var;
        if (*p == '{') {
            const char* close = strchr(p + 1, '}');
            const char* e = close ? close : p + strlen(p);
            var.assign(p + 1, size_t(e - p - 1));
            p = close ? close + 1 : e;
        } else if (isLetter(*p) || *p == '_') {
            const char* s = p;
            while (isLetter(*p) || zuiIsDigit(*p) || *p == '_') p++;
            var.assign(s, size_t(p - s));
        }
        if (!var.empty())
            if (const char* value = getenv(var.c_str())) out += value;
    }
    return ZuiName::getString(out.data(), unsigned(out.size()));
}
