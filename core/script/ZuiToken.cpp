// The token table (names and the parser's columns) and the message directives that print tokens and source
// positions (%k, %S and the position of %L), installed when the library is loaded.
#include "ZuiToken.h"

#include "ZuiSys.h"

namespace {

constexpr ZuiId tokenIds[] = {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop) id,
#include "ZuiTokens.def"
};

constexpr bool idsInOrder() {
    for (unsigned i = 0; i < sizeof tokenIds / sizeof tokenIds[0]; i++)
        if (tokenIds[i] != ZuiId(i)) return false;
    return true;
}
static_assert(sizeof tokenIds / sizeof tokenIds[0] == ZuiToken::nbToken, "one line per token id");
static_assert(idsInOrder(), "token lines are in id order, without gaps");

const char* const tokenTexts[] = {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop) text,
#include "ZuiTokens.def"
};

// Interned once, on first use, and kept for the life of the process.
struct TokenNames {
    ZuiName names[ZuiToken::nbToken];
    TokenNames() {
        for (ZuiId i = 0; i < ZuiToken::nbToken; i++) names[i] = ZuiName(tokenTexts[i]);
    }
};

ZuiName tokenName(int id) {
    if (id < 0 || id >= ZuiToken::nbToken) return ZuiName::getString(id);
    return ZuiToken::getTokenName(id);
}

bool sourcePosition(const void* p, ZuiName* name, unsigned* line) {
    // Line 0 is no position: nothing is printed for it.
    const ZuiSrc* src = static_cast<const ZuiSrc*>(p);
    if (src->line == 0) return false;
    *name = src->file;
    *line = src->line;
    return true;
}

struct MessageHooksRegistrar {
    MessageHooksRegistrar() {
        ZuiMessageHooks& h = ZuiSys::messageHooks();
        h.tokenName = tokenName;
        h.sourcePosition = sourcePosition;
    }
} messageHooksRegistrar;

} // namespace

// Read in the scope of ZuiToken: the columns name its attributes and ids.
const ZuiToken::Props ZuiToken::props[nbToken] = {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop)                     \
    {attributes, precedence, compound},
#include "ZuiTokens.def"
};

const ZuiName& ZuiToken::getTokenName(ZuiId id) {
    static const TokenNames table;
    return table.names[id];
}
