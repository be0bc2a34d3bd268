// Compiling XL text into an expression tree (a lexer front over the text or file, the
// statement list, the check that the whole source was read), evaluating it with the scope's
// default object in force, and the notifications run at announced moments.
#include "XLexpr.h"

#include "XLsymb.h"
#include "xnode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

typedef std::lock_guard<std::recursive_mutex> Hold;

} // namespace

XLexpr::XLexpr() : m_tree(nullptr), m_scope(nullptr) {}

XLexpr::~XLexpr() {
    Hold hold(XLsymb::lock());
    delete m_tree;
}

int XLexpr::compile(const char* source, XLsymb* scope, int fromfile, int) {
    Hold hold(XLsymb::lock());
    m_scope = scope ? scope : XLsymb::globalscope();
    delete m_tree;
    m_tree = nullptr;
    xlex lex;
    lex.scope = m_scope;
    lex.includes = fromfile != 0;
    if (fromfile) {
        if (lex.load(source) != 0) return -1;
    } else {
        lex.load("expression", source);
    }
    lex.gettok();
    m_tree = xnode::body(&lex);
    // A failed statement or declaration has been reported; the tree, if any, stays.
    if (lex.failed) return -1;
    switch (lex.token.kind) {
    case XL_EOI:
        return 0;
    case ')':
        XLlex::print("%w : ) without a matching (\n", &lex.token.src);
        return -1;
    case '=':
        XLlex::print("%w : left side of assignment must be a variable\n", &lex.token.src);
        return -1;
    default:
        XLlex::print("%w : missing ;\n", &lex.token.src);
        return -1;
    }
}

float XLexpr::value() const {
    // A root of type void, string, vector or image holds an address or nothing, never a
    // float worth reading.
    int t = m_tree->vtype();
    return t == XL_FLOATT || t == XL_INTT ? m_tree->val.value.f : 0.0f;
}

float XLexpr::eval() {
    Hold hold(XLsymb::lock());
    if (!m_tree) return 0.0f;
    void* saved = xnode::default_object;
    xnode::default_object = m_scope->object;
    m_tree->eval();
    xnode::default_object = saved;
    return value();
}

int XLexpr::type() const {
    return m_tree ? m_tree->vtype() : -1;
}

double XLexpr::atof(const char* text, XLsymb* scope) {
    Hold hold(XLsymb::lock());
    XLexpr e;
    if (e.compile(text, scope, 0, 0) != 0) return -1.0;
    if (e.type() != XL_FLOATT) {
        std::fprintf(stderr, "expression doesn't evaluate to a float\n");
        return 0.0;
    }
    e.m_tree->eval();
    return e.value();
}

int XLexpr::load(const char* file, XLsymb* scope) {
    Hold hold(XLsymb::lock());
    XLexpr e;
    if (e.compile(file, scope, 1, 0) != 0) return -1;
    e.eval();
    return 0;
}

// ---- notifications ------------------------------------------------------------------------

namespace {

struct Entries {
    n_entry* first = nullptr;
    n_entry* last = nullptr;
    ~Entries() {
        while (first) {
            n_entry* next = first->next;
            delete first;
            first = next;
        }
    }
};

Entries& entries() {
    static Entries list;
    return list;
}

} // namespace

n_entry::n_entry(float m, const char* t, XLsymb* s)
    : next(nullptr), prev(nullptr), moment(int(m)), text(strdup(t)), scope(s) {}

n_entry::~n_entry() {
    std::free(text);
}

void XLnotifier::addNotify(float moment, const char* text, XLsymb* scope) {
    if (!text) return;
    Hold hold(XLsymb::lock());
    n_entry* e = new n_entry(moment, text, scope);
    Entries& list = entries();
    e->prev = list.last;
    if (list.last)
        list.last->next = e;
    else
        list.first = e;
    list.last = e;
}

void XLnotifier::notify(float moment, XLsymb* scope) {
    Hold hold(XLsymb::lock());
    for (n_entry* e = entries().first; e; e = e->next) {
        if (float(e->moment) != moment) continue;
        XLexpr x;
        if (x.compile(e->text, e->scope ? e->scope : scope, 0, 0) == 0) x.eval();
    }
}
