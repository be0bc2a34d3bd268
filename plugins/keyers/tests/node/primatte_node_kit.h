// Shared by the Primatte node's tests and the sample-text fuzz target: the node of a script
// function's answer and one run of the sample-text reader.
#pragma once

#include "ZuiPrimatte.h"

#include <string>

inline ZuiPrimatte* primatteOf(ZuiPlug* out) {
    return out ? dynamic_cast<ZuiPrimatte*>(out->getOwner()) : nullptr;
}

// Reads a sample text (any bytes, cut at the first NUL) into the second operator of a node
// and checks what a reader must leave: a count that fits the buffer. Answers the count.
inline int primatteReadOne(ZuiPrimatte* n, const std::string& bytes) {
    const std::string text(bytes.c_str());
    n->readOpScrub(text.c_str(), 1);
    const std::vector<uint16_t>& s = n->samples(1);
    if (s.size() < 4 || s.size() < 1 + 3 * size_t(s[0])) __builtin_trap();
    return s[0];
}
