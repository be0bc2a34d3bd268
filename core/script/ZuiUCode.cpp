// The micro-operation tables: listing names and the check of a code, read from ZuiUCode.def;
// the operation of each operator token, read from the token table (ZuiTokens.def); and
// ZuiExpr::getUName, the listing name of a node's code.
#include "ZuiUCode.h"

#include "ZuiExpr.h"

namespace ZuiU {

namespace {

struct OpInfo {
    const char* name;
    unsigned valid;
    unsigned illegal;
    bool exists;
};

// Indexed by operation number; the numbers without an operation stay empty.
struct OpTable {
    OpInfo ops[opCount] = {};
    OpTable() {
#define ZU_UOP(number, op, name, valid, illegal) ops[number] = {name, valid, illegal, true};
#include "ZuiUCode.def"
    }
};

const OpTable& table() {
    static const OpTable t;
    return t;
}

const char* const suffixNames[8] = {"", ".b", ".s", ".i", ".f", ".d", ".n", ".l"};

// The interned listing names, made when the library is loaded: the named operations and the
// suffix texts.
struct NameTable {
    ZuiName ops[opCount];
    ZuiName suffixes[8];
    NameTable() {
        for (int op = 0; op <= maxOp; op++)
            if (const char* n = table().ops[op].name) ops[op] = ZuiName(n);
        for (int s = 1; s < 8; s++) suffixes[s] = ZuiName(suffixNames[s]);
    }
};

const NameTable& names() {
    static const NameTable t;
    return t;
}

// Built at load time, so that listings never intern the table's names themselves.
const NameTable& loadTimeNames = names();

// The micro-operation column of the token table, by token id; -1 (none) for the tokens that
// compile to no operation of their own.
constexpr int none = -1;
constexpr int tokenOps[] = {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop) uop,
#include "ZuiTokens.def"
};
static_assert(sizeof tokenOps / sizeof tokenOps[0] == ZuiToken::nbToken, "one per token id");

} // namespace

Check check(ZuiUCode c) {
    if (c < 0 || c > maxCode) return Unknown;
    const OpInfo& info = table().ops[opOf(c)];
    if (!info.exists) return Unknown;
    unsigned bit = 1u << suffixOf(c);
    if (info.valid & bit) return Valid;
    return (info.illegal & bit) ? Illegal : Unknown;
}

const char* opName(int op) {
    return op >= 0 && op <= maxOp ? table().ops[op].name : nullptr;
}

const char* suffixName(int suffix) {
    return suffixNames[suffix & 7];
}

ZuiName listingName(ZuiUCode c) {
    int op = opOf(c), suffix = suffixOf(c);
    ZuiName name = op >= 0 && op <= maxOp ? loadTimeNames.ops[op] : ZuiName::nullName;
    if (name.isNull()) name = "u" + ZuiName::getString(op);
    return suffix ? name + loadTimeNames.suffixes[suffix] : name;
}

ZuiUCode fromToken(ZuiId id) {
    if (id < 0 || id >= ZuiToken::nbToken) return -1;
    const int op = tokenOps[id];
    return op < 0 ? -1 : code(op, None);
}

} // namespace ZuiU

ZuiName ZuiExpr::getUName() const {
    return ZuiU::listingName(ucode);
}
