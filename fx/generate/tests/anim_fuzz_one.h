// One run of the keyframe store's readers over arbitrary bytes, shared by the fuzz targets
// and by the unit test that replays their kept inputs: the bytes are read as the binary form
// or as the text form; a store that loads is written back in both forms and read again, and
// must come back the same. Any input must end in a loaded or refused store, never in a
// crash, an out-of-bounds access or a leak. Answers the reader's result.
#pragma once

#include "ZuiAnim.h"
#include "ZuiBData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace animfuzz {

inline std::string binaryOf(ZuiAnim& a) {
    ZuiBuffer buffer;
    buffer.allocate(size_t(a.getSize()));
    if (!a.fillBuffer(0, a.getSize(), buffer)) std::abort();
    return std::string(static_cast<const char*>(buffer.getData()), size_t(a.getSize()));
}

inline std::string textOf(ZuiAnim& a) {
    std::string s(size_t(a.getStringSize()) + 1, '\0');
    if (!a.fillString(&s[0], a.getStringSize())) std::abort();
    s.pop_back();
    return s;
}

// The store's two forms survive a reading of each.
inline void checkRoundTrip(ZuiAnim& a) {
    const std::string bytes = binaryOf(a);
    ZuiBuffer buffer;
    buffer.allocate(bytes.size());
    std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    ZuiAnim b;
    if (a.numTimes() && (!b.loadBuffer(0, int(bytes.size() / 4), buffer) || binaryOf(b) != bytes))
        std::abort();
    std::string text = textOf(a);
    // The text keeps two decimals: keys closer than that print the same time, and the text
    // reader refuses a time that does not follow the one before. Such a store has no text
    // form that reads back, which is not a fault of the reader.
    float last = 0;
    for (int i = 0; i < a.numTimes(); i++) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.2f", double(a.getKey(i)->time));
        const float now = float(std::strtod(printed, nullptr));
        if (i && !(now > last)) return;
        last = now;
    }
    ZuiAnim c;
    std::string copy = text;
    if (!c.loadString(&copy[0])) std::abort();
    std::string again = textOf(c);
    if (again != text) std::abort();
}

inline int fuzzBinary(const uint8_t* data, size_t size) {
    ZuiBuffer buffer;
    buffer.allocate(size ? size : 1);
    if (size) std::memcpy(buffer.getData(), data, size);
    ZuiAnim a;
    const int r = a.loadBuffer(0, int(size / 4), buffer);
    if (r) checkRoundTrip(a);
    return r;
}

inline int fuzzText(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the form ends at its first NUL
    ZuiAnim a;
    const int r = a.loadString(&text[0]);
    if (r) checkRoundTrip(a);
    return r;
}

} // namespace animfuzz
