// The compiler's driver: the token reader that the parsers use, the handling of "#include"
// lines, the include path, and parse(), which turns a whole text into the statement list
// that the semantic pass checks next. Included files are read by nested lexers; their
// declarations go to a peer of the including scope, so they stay visible to the including
// text and to later compilations in that scope, and a file is included once per scope chain.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiFile.h"
#include "ZuiHashTable.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Symbol flag owned by the compiler: a name installed for the compiler's own use.
const unsigned symbolInternal = 0x4;

// The file of an include line along the include path (an absolute name as it is), in local
// form; the null name when there is none. The current directory is never searched, and only
// regular files are taken (a device such as /dev/zero would never end).
ZuiName findInclude(const std::string& name) {
    char out[ZuiFile::maxPath];
    struct stat st;
    auto usable = [&st](const char* path) { return stat(path, &st) == 0 && S_ISREG(st.st_mode); };
    if (name.empty()) return ZuiName::nullName;
    if (name[0] == '/') {
        if (ZuiFile::localFileName(out, name.c_str()) && usable(out)) return ZuiName(out);
        return ZuiName::nullName;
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
      m_compiledPlug(nullptr), m_hasPending(false), m_nesting(0), m_abandoned(false),
      m_quietAtEnd(false) {}

ZuiCmplr::~ZuiCmplr() {
    clearDefinitions();
    if (m_statements) m_statements->unref();
}

void ZuiCmplr::recordDefinition(ZuiExpr* tree, ZuiScope* scope) {
    tree->ref();
    m_definitions.push_back(Definition{tree, scope, m_linkName});
}

void ZuiCmplr::clearDefinitions() {
    for (Definition& d : m_definitions) d.tree->unref();
    m_definitions.clear();
}

int ZuiCmplr::parse(ZuiScope* scope, ZuiPlug* plug) {
    clearDefinitions();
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
    ZuiName path = findInclude(name);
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
