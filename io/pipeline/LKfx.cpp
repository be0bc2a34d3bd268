// The command-word registry and the words made from XL function definitions.
#include "LKfx.h"

#include "ILtree.h"
#include "XLexpr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Case-insensitive order; names equal but for case still differ when their first
// characters differ in case. n < 0 compares whole names, else the first n characters.
int compare(const char* a, const char* b, int n) {
    int c = n < 0 ? strcasecmp(a, b) : strncasecmp(a, b, size_t(n));
    if (c != 0) return c;
    return int(static_cast<signed char>(a[0])) - int(static_cast<signed char>(b[0]));
}

char* lowered(const char* s) {
    char* c = strdup(s ? s : "");
    for (char* p = c; *p; p++) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return c;
}

FLparray<LKfx*>& registry() {
    static FLparray<LKfx*>* words = new FLparray<LKfx*>;
    return *words;
}

} // namespace

bool& LKfx::sorted() {
    static bool s = true;
    return s;
}

LKfx::LKfx() {
    registry().append(this);
    sorted() = false;
}

// The registry outlives every word (it is never freed), so the words made at start-up can
// leave it as the process ends. Taking one out keeps the others in their order.
LKfx::~LKfx() {
    FLparray<LKfx*>& words = registry();
    for (unsigned i = words.count(); i-- > 0;)
        if (words[i] == this) {
            words.remove(i);
            break;
        }
}

FLparray<LKfx*>& LKfx::all() {
    FLparray<LKfx*>& words = registry();
    if (!sorted()) {
        unsigned n = words.count();
        std::vector<LKfx*> v;
        for (unsigned i = 0; i < n; i++) v.push_back(words[i]);
        std::stable_sort(v.begin(), v.end(),
                         [](LKfx* a, LKfx* b) { return compare(a->name(), b->name(), -1) < 0; });
        for (unsigned i = 0; i < n; i++) words.set(i, v[i]);
        sorted() = true;
    }
    return words;
}

LKfx* LKfx::find(const char* word, int exact) {
    FLparray<LKfx*>& words = all();
    unsigned n = words.count();
    if (!n || !word) return nullptr;
    int len = exact ? -1 : int(std::strlen(word));
    unsigned lo = 0, hi = n;
    for (;;) {
        unsigned mid = (lo + hi) / 2;
        int c = compare(word, words[mid]->name(), len);
        if (c == 0) {
            while (mid > 0 && compare(word, words[mid - 1]->name(), len) == 0) mid--;
            return words[mid];
        }
        if (c < 0) {
            if (hi == mid) return nullptr;
            hi = mid;
        } else {
            if (lo == mid) return nullptr;
            lo = mid;
        }
    }
}

void LKfx::defmacro(const char* name, const char** argnames, const char* signature,
                    int hasinput, const char* help) {
    if (find(name, 1)) return;
    new LKmacro(name, argnames, signature, hasinput, help);
}

LKmacro::LKmacro(const char* name, const char** argnames, const char* signature, int hasinput,
                 const char* help)
    : m_name(lowered(name)), m_argnames(nullptr), m_types(nullptr), m_count(0),
      m_hasinput(hasinput) {
    const char* sig = signature ? signature : "";
    if (hasinput && *sig) {
        sig++;
        if (argnames && *argnames) argnames++;
    }
    m_count = int(std::strlen(sig));
    std::string usage;
    if (m_count) {
        m_types = strdup(sig);
        m_argnames = new char*[size_t(m_count)]();
        for (int i = 0; i < m_count && argnames && argnames[i]; i++) {
            m_argnames[i] = lowered(argnames[i]);
            usage += std::string("<") + m_argnames[i] + "> ";
        }
    }
    if (help) {
        std::string h = help;
        if (!h.empty() && h.front() == '"') h.erase(0, 1);
        if (!h.empty() && h.back() == '"') h.pop_back();
        usage += h;
    }
    m_usage = strdup(usage.c_str());
}

LKmacro::~LKmacro() {
    std::free(m_name);
    std::free(m_types);
    std::free(m_usage);
    if (m_argnames)
        for (int i = 0; i < m_count; i++) std::free(m_argnames[i]);
    delete[] m_argnames;
}

namespace {

// A text between double quotes, read back by the XL lexer as the same text.
std::string quoted(const char* s) {
    std::string q = "\"";
    for (; *s; s++) {
        if (*s == '"' || *s == '\\') q += '\\';
        q += *s;
    }
    return q + "\"";
}

} // namespace

int LKmacro::build(ILtree* tree, const char** argv) {
    std::string text = std::string(m_name) + "(";
    bool first = true;
    if (m_hasinput) {
        const char* label = tree->chainend ? tree->tmplabel(tree->chainend) : "__input__";
        text += "stoi(" + quoted(label) + ")";
        first = false;
    }
    for (int i = 1; i <= m_count; i++) {
        if (!first) text += ",";
        first = false;
        const char* arg = argv[i] ? argv[i] : "";
        // A number argument is an expression the user typed; anything else is a text.
        text += m_types[i - 1] == 'f' ? "(" + std::string(arg) + ")" : quoted(arg);
    }
    text += ")";
    // The function builds its operators in the tree, which it finds as default object.
    void* saved = tree->scope.object;
    tree->scope.object = tree;
    XLexpr call;
    int rc = call.compile(text.c_str(), &tree->scope, 0, 0);
    if (rc == 0) call.eval();
    tree->scope.object = saved;
    return rc == 0 ? 0 : -1;
}
