// Compiling XL text into an expression tree: a lexer front over the text or file, the
// statement list, and the check that the whole source was read.
#include "XLexpr.h"

#include "XLsymb.h"
#include "xnode.h"

XLexpr::XLexpr() : m_tree(nullptr), m_scope(nullptr) {}

XLexpr::~XLexpr() {
    delete m_tree;
}

int XLexpr::compile(const char* source, XLsymb* scope, int fromfile, int) {
    m_scope = scope ? scope : XLsymb::globalscope();
    delete m_tree;
    m_tree = nullptr;
    xlex lex;
    lex.scope = m_scope;
    if (fromfile) {
        if (lex.load(source) != 0) return -1;
    } else {
        lex.load("expression", source);
    }
    lex.gettok();
    m_tree = xnode::body(&lex);
    int kind = lex.token.kind;
    if (!m_tree) return kind == XL_EOI ? 0 : -1;
    switch (kind) {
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
