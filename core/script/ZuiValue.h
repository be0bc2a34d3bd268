// The value slot of the script interpreter: eight bytes holding one value of any operand
// kind. A value sits in the first bytes of its slot (char 1, short 2, int and float 4, long,
// double, addresses, texts and plug or node handles 8). The interpreter keeps every slot it
// writes fully defined: integers are sign-extended to 64 bits and a float's upper four
// bytes are zero, so that a slot can be handed on whole (to a C call, or tested as one word).
#pragma once

#include <cstdint>

union ZuiValue {
    int8_t b;
    int16_t s;
    int32_t i;
    int64_t l;
    float f;
    double d;
    void* p;
    const char* n; // the characters of an interned name
    uint64_t bits;
};

static_assert(sizeof(ZuiValue) == 8, "a value slot is eight bytes");
