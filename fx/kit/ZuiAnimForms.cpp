// The keyframe store's saved forms. The binary form is a sequence of 4-byte words, each a
// single-precision float with its most significant byte first: the key count, the values per
// point, then per key its time, flag, value count and values (counts and flags as floats of
// their values, read back truncated toward zero). The text form is "%d;" with the values per
// point, then per key ";%.2f,%d;" with time and flag and "%.2f;" per value.
//
// Both forms arrive inside saved scripts, so the readers refuse, from the offending key on,
// what would break the store: fewer than one value per point, a value count that is negative
// or not a whole number of points, a key time that is not finite or does not follow the one
// before; nothing is allocated beyond what the form holds.
#include "ZuiAnim.h"

#include "ZuiBData.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void putWord(uint8_t* p, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

float getWord(const uint8_t* p) {
    uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// A float truncated toward zero to an int; false when it is not finite or out of range.
bool truncated(float f, int& out) {
    if (!std::isfinite(f) || f <= float(INT_MIN) || f >= float(INT_MAX)) return false;
    out = int(f);
    return true;
}

// The length of one formatted item.
int itemLength(const char* fmt, double v) {
    char text[64];
    return std::snprintf(text, sizeof text, fmt, v);
}

} // namespace

int ZuiAnim::corrupted() {
    ZuiSys::error("%Eproblem loading anim - corrupted input data\n");
    return 0;
}

// ---------------------------------------------------------------------------------------
// Binary form

int ZuiAnim::getSize() {
    long long words = 2;
    for (const ZuiAnimKey* k : m_keys) words += 3 + k->values.getCount();
    return words * 4 > INT_MAX ? INT_MAX : int(words * 4);
}

int ZuiAnim::fillBuffer(int start, int end, ZuiBuffer& buffer) {
    const long long size = ZuiAnim::getSize();
    const long long room = std::min<long long>(end, (long long)buffer.getCapacity()) - 4LL * start;
    if (start < 0 || !buffer.getData() || size > room) {
        ZuiSys::error("%Eproblem saving anim - buffer too small\n");
        return 0;
    }
    uint8_t* p = static_cast<uint8_t*>(buffer.getData()) + 4 * size_t(start);
    putWord(p, float(m_keys.getCount()));
    putWord(p + 4, float(m_valid));
    p += 8;
    for (const ZuiAnimKey* k : m_keys) {
        putWord(p, k->time);
        putWord(p + 4, float(k->flag));
        putWord(p + 8, float(k->values.getCount()));
        p += 12;
        for (float v : k->values) {
            putWord(p, v);
            p += 4;
        }
    }
    return 1;
}

int ZuiAnim::loadBuffer(int start, int count, ZuiBuffer& buffer) {
    const long long capacity = (long long)(buffer.getCapacity() / 4) - start;
    const long long words = start < 0 || !buffer.getData() ? 0 : std::min<long long>(count, capacity);
    if (words < 2) return corrupted();
    const uint8_t* p = static_cast<const uint8_t*>(buffer.getData()) + 4 * size_t(start);
    const uint8_t* end = p + 4 * words;
    int keys = 0, valid = 0;
    if (!truncated(getWord(p + 4), valid) || valid < 1) return corrupted();
    m_valid = valid;
    if (!truncated(getWord(p), keys) || keys <= 0) return corrupted();
    deleteKeys();
    changed();
    p += 8;
    for (int i = 0; i < keys && end - p >= 12; i++) {
        const float time = getWord(p);
        int flag = 0, n = 0;
        if (!std::isfinite(time) || (m_keys.getCount() && !(time > m_keys[m_keys.getCount() - 1]->time)) ||
            !truncated(getWord(p + 4), flag) || !truncated(getWord(p + 8), n) || n < 0 ||
            n % valid != 0)
            return corrupted();
        p += 12;
        // A key cut short keeps the whole points that were read.
        long long avail = (end - p) / 4;
        unsigned take = unsigned(std::min<long long>(n, avail));
        take -= take % unsigned(valid);
        ZuiAnimKey* k = new ZuiAnimKey;
        k->time = time;
        k->flag = flag;
        k->values.resize(take);
        for (unsigned j = 0; j < take; j++) k->values[j] = getWord(p + 4 * j);
        p += 4 * size_t(std::min<long long>(n, avail));
        m_keys.append(k);
        if (flag) addKey(time);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Text form

int ZuiAnim::getStringSize() {
    long long n = std::snprintf(nullptr, 0, "%d;", m_valid);
    for (const ZuiAnimKey* k : m_keys) {
        n += itemLength(";%.2f,", double(k->time)) + std::snprintf(nullptr, 0, "%d;", k->flag);
        for (float v : k->values) n += itemLength("%.2f;", double(v));
    }
    return n > INT_MAX ? INT_MAX : int(n);
}

int ZuiAnim::fillString(char* text, int size) {
    const int length = ZuiAnim::getStringSize();
    if (size < length) {
        ZuiSys::error("%Eproblem saving uncompressed anim - string too small\n");
        return 0;
    }
    // The room is the text and its NUL.
    size_t room = size_t(length) + 1;
    char* p = text;
    auto put = [&](int written) {
        p += written;
        room -= size_t(written);
    };
    put(std::snprintf(p, room, "%d;", m_valid));
    for (const ZuiAnimKey* k : m_keys) {
        put(std::snprintf(p, room, ";%.2f,%d;", double(k->time), k->flag));
        for (float v : k->values) put(std::snprintf(p, room, "%.2f;", double(v)));
    }
    return 1;
}

int ZuiAnim::loadString(char* text) {
    // White space goes first, in place.
    char* w = text;
    for (char* r = text; *r; r++)
        if (!std::isspace(static_cast<unsigned char>(*r))) *w++ = *r;
    *w = '\0';
    const char* end = w;

    char* after = nullptr;
    const long valid = std::strtol(text, &after, 10);
    if (after == text || valid < 1 || valid > INT_MAX) return corrupted();
    m_valid = int(valid);
    const char* p = std::strstr(text, ";;");
    if (!p) return 1;
    p += 2;
    changed();
    std::vector<float> values;
    while (p < end) {
        char* stop = nullptr;
        const double t = std::strtod(p, &stop);
        const float time = float(t);
        if (stop == p || !std::isfinite(time) ||
            (m_keys.getCount() && !(time > m_keys[m_keys.getCount() - 1]->time)))
            return corrupted();
        p = stop < end ? stop + 1 : end;
        const long flag = std::strtol(p, &stop, 10);
        if (flag < INT_MIN || flag > INT_MAX) return corrupted();
        p = stop;
        while (p < end && *p != ';') p++;
        if (p < end) p++;
        values.clear();
        while (p < end && *p != ';') {
            values.push_back(float(std::strtod(p, &stop)));
            p = stop < end ? stop + 1 : end;
        }
        if (p < end) p++;
        if (values.size() % size_t(valid)) return corrupted();
        ZuiAnimKey* k = new ZuiAnimKey;
        k->time = time;
        k->flag = int(flag);
        k->values.resize(unsigned(values.size()));
        std::copy(values.begin(), values.end(), k->values.begin());
        m_keys.append(k);
        if (k->flag) addKey(time);
    }
    return 1;
}
