// The micro-operation tables: listing names, the check of a code and the operator mapping,
// all read from ZuiUCode.def; and ZuiExpr::getUName, the listing name of a node's code.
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
    switch (id) {
    case ZuiToken::Percent:
        return code(Mod, None);
    case ZuiToken::Amp:
        return code(And, None);
    case ZuiToken::Star:
        return code(Mul, None);
    case ZuiToken::Plus:
        return code(Add, None);
    case ZuiToken::Minus:
        return code(Sub, None);
    case ZuiToken::Slash:
        return code(Div, None);
    case ZuiToken::LessEq:
        return code(Lte, None);
    case ZuiToken::EqEq:
        return code(Eq, None);
    case ZuiToken::NotEq:
        return code(Neq, None);
    case ZuiToken::GreaterEq:
        return code(Gte, None);
    case ZuiToken::ShiftRight:
        return code(Lsr, None);
    case ZuiToken::ShiftLeft:
        return code(Lsl, None);
    case ZuiToken::Less:
        return code(Lt, None);
    case ZuiToken::Greater:
        return code(Gt, None);
    case ZuiToken::Caret:
        return code(Xor, None);
    case ZuiToken::Bar:
        return code(Or, None);
    case ZuiToken::Tilde:
        return code(Bneg, None);
    default:
        return -1;
    }
}

} // namespace ZuiU

ZuiName ZuiExpr::getUName() const {
    return ZuiU::listingName(ucode);
}
