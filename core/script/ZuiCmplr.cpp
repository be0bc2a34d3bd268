// The compiler's driver: the token reader that the parsers use, the handling of "#include"
// lines, the include path, parse(), which turns a whole text into the statement list that
// the semantic pass checks next, and the constants of literals. Included files are read by
// nested lexers; their declarations go to a peer of the including scope, so they stay
// visible to the including text and to later compilations in that scope, and a file is
// included once per scope chain.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiFile.h"
#include "ZuiHashTable.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Symbol flag owned by the compiler: a name installed for the compiler's own use.
const unsigned symbolInternal = 0x4;

// The file of an include line (an absolute name as it is), in local form; the null name when
// there is none. A relative name written in quotes is looked for beside the file that
// includes it (`includer`, the source's name) first, then along the include path; one in
// angle brackets along the include path only. The current directory is never searched, and
// only regular files are taken (a device such as /dev/zero would never end).
ZuiName findInclude(const std::string& name, const ZuiName& includer) {
    char out[ZuiFile::maxPath];
    struct stat st;
    auto usable = [&st](const char* path) { return stat(path, &st) == 0 && S_ISREG(st.st_mode); };
    if (name.empty()) return ZuiName::nullName;
    if (name[0] == '/') {
        if (ZuiFile::localFileName(out, name.c_str()) && usable(out)) return ZuiName(out);
        return ZuiName::nullName;
    }
    if (!includer.isNull() && ZuiFile::localFileName(out, includer.text()) && usable(out)) {
        const char* slash = std::strrchr(out, '/');
        if (slash) {
            std::string candidate = std::string(out, size_t(slash - out) + 1) + name;
            if (ZuiFile::localFileName(out, candidate.c_str()) && usable(out)) return ZuiName(out);
        }
    }
    ZuiName path = ZuiCmplr::getIncludePath();
    const char* end = path.text();
    while (const char* start = ZuiFile::nextPath(end, &end)) {
        std::string candidate = std::string(start, size_t(end - start)) + "/" + name;
        if (ZuiFile::localFileName(out, candidate.c_str()) && usable(out)) return ZuiName(out);
    }
    return ZuiName::nullName;
}

} // namespace

ZuiCmplr::ZuiCmplr()
    : m_statements(nullptr), m_scope(nullptr), m_currentFunction(nullptr), m_currentLoop(nullptr),
      m_compiledPlug(nullptr), m_paramDepth(0), m_inAssignTarget(0), m_hasPending(false),
      m_nesting(0), m_abandoned(false), m_quietAtEnd(false) {
    // Every compilation sees the built-in plug types and what the start-up code declared.
    ZuiPlugType::initTypes();
    initialize();
}

ZuiCmplr::~ZuiCmplr() {
    if (m_statements) m_statements->unref();
}

int ZuiCmplr::parse(ZuiScope* scope, ZuiPlug* plug) {
    if (m_statements) m_statements->unref();
    m_statements = nullptr;
    m_scope = scope ? scope : ZuiScope::getGlobal();
    m_compiledPlug = plug;
    m_scopeStack.clear();
    m_hasPending = false;
    m_nesting = 0;
    m_abandoned = false;
    m_quietAtEnd = false;
    m_linkName = ZuiName::nullName;
    m_paramDepth = 0;
    m_inAssignTarget = 0;
    m_assignedType = ZuiType::null;
    m_addressType = ZuiType::null;

    getToken();
    // A token missing at the very start is reported at the start.
    m_lastToken = m_token;
    m_lastToken.name = ZuiName::nullName;
    m_currentFunction = nullptr;
    m_currentLoop = nullptr;

    m_statements = stmtlist();
    if (m_token.id != ZuiToken::EndOfInput) report("%LEexpected a statement\n", m_token.src);
    // Parsing may have stopped inside an include: the including scope comes back.
    if (m_scopeStack.getCount() > 0) {
        m_scope = static_cast<ZuiScope*>(m_scopeStack[0]);
        m_scopeStack.clear();
    }
    return getErrors() ? -1 : 0;
}

int ZuiCmplr::getToken() {
    if (m_token.id != ZuiToken::EndOfInput) m_lastToken = m_token;
    if (m_hasPending) {
        m_token = m_pending;
        m_hasPending = false;
        return 0;
    }
    for (;;) {
        ZuiLex::getToken();
        // A text given up on is only skipped: its includes are not opened.
        if (!m_abandoned && m_token.id == ZuiToken::Comment && m_token.name.length() >= 8 &&
            memcmp(m_token.name.text(), "#include", 8) == 0) {
            if (includeLine()) return 0;
            continue;
        }
        if (m_token.id == ZuiToken::EndOfInclude && m_scopeStack.getCount() > 0) {
            unsigned last = m_scopeStack.getCount() - 1;
            m_scope = static_cast<ZuiScope*>(m_scopeStack[last]);
            m_scopeStack.removeByIndex(last);
        }
        if (m_token.id == ZuiToken::Unknown || m_token.id == ZuiToken::Comment) continue;
        return 0;
    }
}

void ZuiCmplr::rewind(const Mark& m) {
    if (m_hasPending) {
        // The parsers look one token ahead at most.
        ZuiSys::error("%Xtoken pushed back twice\n");
        incError(1);
    }
    m_pending = m_token;
    m_hasPending = true;
    m_token = m.token;
    m_lastToken = m.last;
}

bool ZuiCmplr::includeLine() {
    const ZuiToken line = m_token;
    const char* t = line.name.text();
    const char* end = t + line.name.length();
    const char* open = t + 8;
    while (open < end && *open != '<' && *open != '"') open++;
    // A line without an opening mark is taken as one whose closing '>' is missing.
    const char close = open < end && *open == '"' ? '"' : '>';
    const char* closing =
        open < end ? static_cast<const char*>(memchr(open + 1, close, size_t(end - open - 1)))
                   : nullptr;
    if (!closing) {
        ZuiSrc at = endOf(line);
        report("%LEmissing %c\n", at, close);
        return false;
    }
    std::string name(open + 1, size_t(closing - open - 1));
    ZuiName path = findInclude(name, close == '"' ? line.src.file : ZuiName::nullName);
    if (path.isNull()) {
        report("%LEunable to open file %s\n", line.src, name.c_str());
        return false;
    }

    // Once per scope chain.
    ZuiName key = ZuiName("#include <") + path + ">";
    if (m_scope->find(key, ZuiScope::Variables, 0, nullptr)) return false;
    ZuiSymbol* once = m_scope->defVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), key),
                                      ZuiType::getType(ZuiToken::Int));
    once->flags |= symbolInternal;

    // The record of the files included by this scope, as written in their lines.
    ZuiSymbol* record = m_scope->find(ZuiScope::includeName, ZuiScope::Variables, 1, nullptr);
    if (!record) {
        record = m_scope->defVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiScope::includeName),
                                 ZuiType::getType(ZuiToken::String));
        void* cell = calloc(1, sizeof(const char*));
        if (!cell) {
            ZuiSys::error("%Ememory allocation failed\n");
            ZuiSys::exit(1);
        }
        *static_cast<const char**>(cell) = ZuiName::nullName.text();
        record->value.ptr = cell;
        record->flags &= ~unsigned(ZuiSymbol::PlainVar);
        record->flags |= ZuiSymbol::Stored | ZuiSymbol::Refers | ZuiSymbol::HasStorage;
    }
    if (record->flags & ZuiSymbol::HasStorage) {
        const char** cell = static_cast<const char**>(record->value.ptr);
        *cell = (ZuiName(*cell) + ZuiName(name.c_str()) + ";").text();
    }

    m_scopeStack.append(m_scope);
    ZuiScope* peer = new ZuiScope(m_scope, 1);
    peer->setFlags(peer->getFlags() | ZuiScope::IncludeText);
    // The scope it includes into keeps it: its names live as long as that scope's, also when
    // the included text fails to parse.
    m_scope->adoptPeer(peer);
    m_scope = peer;
    include(path.text());
    m_token = line;
    m_token.id = ZuiToken::Include;
    return true;
}

ZuiName ZuiCmplr::getIncludePath() {
    static const ZuiName path = [] {
        std::string list = std::string(ZuiSys::userFilesPath().text()) + "include;" +
                           ZuiSys::installPath() + "include;";
        if (const char* extra = getenv("ZU_INCLUDE_PATH")) list += extra;
        std::string result;
        ZuiHashTable<int> seen(277);
        char out[ZuiFile::maxPath];
        const char* end = list.c_str();
        while (const char* start = ZuiFile::nextPath(end, &end)) {
            std::string dir(start, size_t(end - start));
            if (!ZuiFile::uncFileName(out, dir.c_str())) continue;
            ZuiName unc(out);
            if (seen.find(unc)) continue;
            seen.set(unc, 1);
            result += out;
            result += ';';
        }
        return ZuiName(result.c_str());
    }();
    return path;
}

ZuiSymbol* ZuiCmplr::defConst(const ZuiToken& literal) {
    ZuiSymbol* s = ZuiScope::getGlobal()->defCst(literal);
    if (s->type != ZuiType::null) return s;
    const char* t = literal.name.text();
    const size_t n = literal.name.length();
    s->value.l = 0;
    ZuiType type;
    switch (literal.id) {
    case ZuiToken::CharConst: {
        ZuiName text;
        processString(text, literal);
        if (text.length() > 1)
            ZuiSys::error("%LWexcess characters in constant ignored\n", &literal.src);
        s->value.l = text.length() ? int8_t(text.text()[0]) : 0;
        type = ZuiType::getType(ZuiToken::Char);
        break;
    }
    case ZuiToken::FloatConst: {
        const char suffix = n ? t[n - 1] : 0;
        errno = 0;
        double v = strtod(t, nullptr);
        const bool single = suffix == 'f' || suffix == 'F';
        const bool longSuffix = suffix == 'l' || suffix == 'L';
        if (std::isinf(v) && errno == ERANGE)
            ZuiSys::error("%LWoverflow in %s constant\n", &literal.src, "floating point");
        else if (single && std::fabs(v) > double(FLT_MAX))
            ZuiSys::error("%LWoverflow in %s constant\n", &literal.src, "single precision");
        else if (!longSuffix && std::fabs(v) > DBL_MAX)
            ZuiSys::error("%LWoverflow in %s constant\n", &literal.src, "double precision");
        if (longSuffix) ZuiSys::error("%LWlong double constant not supported\n", &literal.src);
        if (single) {
            s->value.f = float(v);
            type = ZuiType::getType(ZuiToken::Float);
        } else {
            s->value.d = v;
            type = ZuiType::getType(ZuiToken::Double);
        }
        break;
    }
    case ZuiToken::IntConst: {
        // Read as an unsigned 32-bit value up to the suffix, wrapping with a warning.
        size_t i = 0;
        unsigned base = 10;
        const char* kind = "integer";
        if (n > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            kind = "hex";
            i = 2;
        } else if (n > 1 && t[0] == '0') {
            base = 8;
            kind = "octal";
            i = 1;
        }
        uint64_t v = 0;
        bool overflow = false;
        for (; i < n; i++) {
            char c = t[i];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (base == 16 && (map[static_cast<unsigned char>(c)] & HexDigit))
                d = unsigned((c | 0x20) - 'a' + 10);
            else
                break;
            if (d >= base) break;
            v = v * base + d;
            if (v > 0xffffffffu) {
                overflow = true;
                v &= 0xffffffffu;
            }
        }
        if (overflow) ZuiSys::error("%LWoverflow in %s constant\n", &literal.src, kind);
        bool u = false, l = false;
        for (; i < n; i++) {
            if (t[i] == 'u' || t[i] == 'U') u = true;
            if (t[i] == 'l' || t[i] == 'L') l = true;
        }
        const uint64_t largest = 2147483647u;
        ZuiId id;
        if (u && l)
            id = ZuiToken::ULong;
        else if (u)
            id = ZuiToken::UInt;
        else if (l)
            id = v <= largest ? ZuiToken::Long : ZuiToken::ULong;
        else
            id = v <= largest ? ZuiToken::Int : ZuiToken::UInt;
        s->value.l = int64_t(v);
        type = ZuiType::getType(id);
        break;
    }
    case ZuiToken::StringConst: {
        ZuiName text;
        processString(text, literal);
        s->value.text = text.text();
        type = ZuiType::getType(ZuiToken::Char).arrayOf(text.length() + 1);
        break;
    }
    default:
        ZuiSys::error("%LIunknown constant type\n", &literal.src);
        type = ZuiType::getType(ZuiToken::Int);
        break;
    }
    if (type.isAddr()) type = type.qualify(ZuiToken::Const);
    s->type = type;
    return s;
}
