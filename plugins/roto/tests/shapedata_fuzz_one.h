// One input of the shape-data reader's fuzz target, shared with the test that replays the
// kept inputs. The first byte says what follows: 0, a digit text as a saved statement holds
// it; anything else, a plain shape-data payload, deflated into a digit text first, so that the
// fuzzer reaches the readers of every data version. Answers whether the text was read.
#pragma once

#include "ZuiDigits.h"
#include "ZuitpRotoShape.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace shapedatafuzz {

inline bool fuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) return false;
    std::string text;
    if (data[0] == 0) {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        ZuiDigits::Options o;
        o.lastWordLittle = true;
        if (ZuiDigits::deflateCounted(data + 1, size - 1, text, o) != ZuiDigits::Ok) return false;
    }
    ZuitpRotoShape* node = new ZuitpRotoShape;
    const bool read = node->readShapeData(text.c_str());
    delete node;
    return read;
}

} // namespace shapedatafuzz
