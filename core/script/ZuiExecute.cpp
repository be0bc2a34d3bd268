// Running whole texts: the compile-and-run pipeline of the compiler (parse, semantic pass,
// conversion of the result, code generation, evaluation), and the start-up code that every
// process runs once before its first compilation: the prelude header, then every shared
// library and every header found in the "startup" directory of each include directory. The
// start-up text runs in the global scope, so what it declares is seen by every later
// compilation.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiFile.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The process-wide state of the start-up code, written once, on the main thread.
struct Startup {
    bool done = false;
    ZuiCmplr* compiler = nullptr; // kept for the life of the process
    ZuiName text;
    std::vector<std::string> headers;
    std::vector<std::string> libraries;
};

// The files of one directory as the scan sorts them.
struct Scan {
    std::vector<std::string> headers;
    std::vector<std::string> libraries;
};

Startup& startup() {
    static Startup* s = new Startup;
    return *s;
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Sorts a directory entry into the headers (".h" or ".H") and the shared libraries
// (".so"). Hidden entries (".", "..", editors' files) and anything but regular files
// (directories, devices, pipes that would block the read) are passed over. A header goes
// into the start-up text as an include line, which ends at '>' or a line break: a name
// holding one could not be read back, and would break the start-up of every script, so it
// is skipped with a warning.
int scanEntry(void* arg, const char* path) {
    Scan* s = static_cast<Scan*>(arg);
    std::string p(path);
    size_t slash = p.rfind('/');
    const char* name = p.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (name[0] == '.') return 0;
    const bool header = endsWith(p, ".h") || endsWith(p, ".H");
    if (!header && !endsWith(p, ".so")) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (!header) {
        s->libraries.push_back(p);
    } else if (p.find_first_of(">\n\r") != std::string::npos) {
        // Named escaped, so that the warning stays one line.
        ZuiName shown = ZuiLex::unprocessString(ZuiName::getString(path));
        ZuiSys::error("%Wstartup header \"%s\" skipped: its name cannot be included\n",
                      shown.text());
    } else {
        s->headers.push_back(p);
    }
    return 0;
}

} // namespace

int ZuiCmplr::execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value) {
    if (parse(scope, nullptr) != 0) return int(getErrors());
    if (!m_statements) return 0;
    if (semantic() != 0) return int(getErrors());
    ZuiId want = type.getId();
    if (want != ZuiToken::Invalid && want != ZuiToken::Void) {
        ZuiExpr** last = &m_statements;
        while ((*last)->next) last = &(*last)->next;
        if ((*last)->getType() != type) castto(last, type, 1);
    }
    if (getErrors()) return int(getErrors());
    if (ucode() != 0) return int(getErrors());
    value = m_statements->eval(nullptr);
    return int(getErrors());
}

int ZuiCmplr::execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value, const ZuiName& text,
                      const ZuiName& name) {
    setSource(text, name);
    return execute(scope, type, value);
}

int ZuiCmplr::execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value, const char* fileName) {
    setSource(fileName);
    return execute(scope, type, value);
}

void ZuiCmplr::initialize() {
    Startup& s = startup();
    if (s.done) return;
    s.done = true;
    s.compiler = new ZuiCmplr;

    ZuiName path = getIncludePath();
    const char* end = path.text();
    while (const char* start = ZuiFile::nextPath(end, &end)) {
        std::string dir = std::string(start, size_t(end - start)) + "/startup";
        scanStartupDirectory(dir.c_str(), s.headers, s.libraries);
    }
    // Every library of every directory is loaded before the first header is read.
    std::string text = "#include <velar.h>\n";
    for (const std::string& lib : s.libraries) {
        // Paths are spliced into script text escaped, so that any name reads back as is.
        ZuiName escaped = ZuiLex::unprocessString(ZuiName::getString(lib.c_str()));
        text += std::string("loadPlugin(\"") + escaped.text() + "\");\n";
    }
    for (const std::string& h : s.headers) text += "#include <" + h + ">\n";
    s.text = ZuiName::getString(text.c_str());

    ZuiValue v;
    if (s.compiler->execute(ZuiScope::getGlobal(), ZuiType::null, v, s.text, ZuiName("init")) !=
        0) {
        ZuiSys::error("%Xunable to execute startup code\n");
        ZuiSys::exit(1);
    }
}

void ZuiCmplr::scanStartupDirectory(const char* dir, std::vector<std::string>& headers,
                                    std::vector<std::string>& libraries) {
    Scan scan;
    ZuiFile::enumDirectory(dir, scanEntry, &scan, 0);
    // The system lists a directory in no particular order; the start-up code runs in name
    // order, the same on every machine.
    std::sort(scan.headers.begin(), scan.headers.end());
    std::sort(scan.libraries.begin(), scan.libraries.end());
    headers.insert(headers.end(), scan.headers.begin(), scan.headers.end());
    libraries.insert(libraries.end(), scan.libraries.begin(), scan.libraries.end());
}

ZuiName ZuiCmplr::getStartupText() {
    return startup().text;
}
