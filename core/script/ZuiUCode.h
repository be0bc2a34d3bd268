// Micro-operations: the instruction set that the code generator writes into expression
// nodes and the interpreter performs. A code (ZuiUCode) is an operation number times 8 plus
// an operand suffix; -1 means none. Everything here is generated from ZuiUCode.def: the
// operation enum, the listing names, the check that tells a code the interpreter performs
// from an illegal or an unknown one, and (in ZuiInterp.cpp) the interpreter's dispatch.
#pragma once

#include "ZuiName.h"
#include "ZuiToken.h"

typedef int ZuiUCode;

namespace ZuiU {

enum Op : int {
#define ZU_UOP(number, op, name, valid, illegal) op = number,
#include "ZuiUCode.def"
};

// Operand suffixes.
enum Suffix : int { None = 0, B = 1, S = 2, I = 3, F = 4, D = 5, N = 6, L = 7 };

// One bit per suffix, as the table writes its suffix sets.
enum SuffixBit : unsigned {
    S0 = 1u << None,
    Sb = 1u << B,
    Ss = 1u << S,
    Si = 1u << I,
    Sf = 1u << F,
    Sd = 1u << D,
    Sn = 1u << N,
    Sl = 1u << L,
};

// The operation numbers in table order. The table lists them in ascending order, so the last
// is the highest and per-operation tables are sized from it.
constexpr int opNumbers[] = {
#define ZU_UOP(number, op, name, valid, illegal) number,
#include "ZuiUCode.def"
};
constexpr int opNumberCount = int(sizeof(opNumbers) / sizeof(opNumbers[0]));

constexpr bool opNumbersAscend() {
    for (int i = 1; i < opNumberCount; i++)
        if (opNumbers[i] <= opNumbers[i - 1]) return false;
    return opNumbers[0] >= 0;
}
static_assert(opNumbersAscend(),
              "ZuiUCode.def lists each operation number once, in ascending order");

// The highest operation number, and the size of a table indexed by operation number.
constexpr int maxOp = opNumbers[opNumberCount - 1];
constexpr int opCount = maxOp + 1;
static_assert(maxOp == At && maxOp == 64, "the highest micro-operation is at, number 64");

// The highest code that can name an operation (at.l).
constexpr ZuiUCode maxCode = maxOp * 8 + 7;

constexpr ZuiUCode code(int op, int suffix) {
    return op * 8 + suffix;
}
// The operation and the suffix of a code; -1 gives -1 and 7.
constexpr int opOf(ZuiUCode c) {
    return c >> 3;
}
constexpr int suffixOf(ZuiUCode c) {
    return c & 7;
}

// What the interpreter makes of a code.
enum Check { Valid, Illegal, Unknown };
Check check(ZuiUCode c);

// The listing name of an operation, null for the operations listed by number and for the
// numbers without an operation.
const char* opName(int op);
// The listing text of a suffix: "" for none, ".b", ".s", ".i", ".f", ".d", ".n", ".l".
const char* suffixName(int suffix);
// The listing name of a code: the operation's name, or "u" and the operation number, then
// the suffix's text ("ld.f", "cvt.i.d", "u62.n", "u-1.l").
ZuiName listingName(ZuiUCode c);

// The operation (suffix 0) of a binary or unary operator token, -1 for any other token.
ZuiUCode fromToken(ZuiId id);

} // namespace ZuiU
