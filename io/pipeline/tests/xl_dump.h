// Test helper for XL: the tokens of a text, and the tree that the comma level (xnode::seq)
// or the statement list (xnode::body) builds from it, printed by kind names, with the
// messages printed meanwhile.
//
// A tree prints as kind(child, child, ...). Constants show their value (float_const 1.5,
// string_const "ab"); nodes bound to a variable show its name, found among the identifiers
// of the text in the given scopes; a call shows the function's name.
#pragma once

#include "XLsymb.h"
#include "stderr_capture.h"
#include "xnode.h"

#include <cstdio>
#include <string>
#include <vector>

// The tokens of a text through the parser's front (xlex) or the plain lexer (XLlex), up to
// and including the end of input: "kind name" or "kind name text", joined by " | ".
inline std::string xlTokens(const char* text, bool front = true) {
    xlex fl;
    XLlex plain;
    XLlex& lex = front ? static_cast<XLlex&>(fl) : plain;
    lex.load("expression", text);
    std::string out;
    for (int guard = 0; guard < 1000; guard++) {
        int k = lex.gettok();
        const char* name = XLtoken::kindname(k);
        if (!out.empty()) out += " | ";
        out += *name ? name : std::to_string(k);
        if (lex.token.text && k != XL_POWER) out += std::string(" ") + lex.token.text;
        if (k == XL_EOI) break;
    }
    return out;
}

class XLparse {
public:
    enum Level { SEQ, BODY };

    // Parses text in scope; definedepth above 0 parses as inside a define's expression.
    XLparse(const char* text, XLsymb* scope, Level level = SEQ, int definedepth = 0)
        : m_scope(scope) {
        StderrCapture capture;
        m_lex.load("expression", text);
        m_lex.scope = scope;
        m_lex.definedepth = definedepth;
        m_lex.gettok();
        m_tree = level == SEQ ? xnode::seq(&m_lex) : xnode::body(&m_lex);
        m_messages = capture.text();
        xlex names;
        names.load("expression", text);
        while (names.gettok() != XL_EOI)
            if (names.token.kind == XL_IDENT) m_names.push_back(names.token.text);
    }
    ~XLparse() { delete m_tree; }
    XLparse(const XLparse&) = delete;
    XLparse& operator=(const XLparse&) = delete;

    xnode* tree() const { return m_tree; }
    xlex& lex() { return m_lex; }
    const std::string& messages() const { return m_messages; }
    std::string dump() const { return m_tree ? dump(m_tree) : "null"; }
    std::string dump(const xnode* n) const {
        std::string s = xnode::kindname(n->kind);
        if (s.empty()) s = std::to_string(n->kind);
        char buf[64];
        switch (n->kind) {
        case float_const:
            std::snprintf(buf, sizeof buf, " %g", double(n->val.value.f));
            s += buf;
            break;
        case string_const:
            s += " \"" + std::string(static_cast<const char*>(n->val.value.p)) + "\"";
            break;
        case call:
            s += std::string(" ") + static_cast<const xfunc*>(n->val.target)->name;
            break;
        case vector_var:
            s += " " + varname(n->val.value.p);
            break;
        case float_var:
        case string_var:
        case var_addr:
        case elem_addr:
        case elem_value:
        case string_assign:
            s += " " + varname(n->val.target);
            break;
        case add_assign:
            if (n->val.target) s += " " + varname(n->val.target);
            break;
        default:
            break;
        }
        if (n->children.count()) {
            s += "(";
            for (unsigned i = 0; i < n->children.count(); i++)
                s += (i ? ", " : "") + dump(n->children[i]);
            s += ")";
        }
        return s;
    }

    // Scopes besides the compile scope and its parents whose variables names may show.
    void alsoLookIn(XLsymb* scope) { m_extra.push_back(scope); }
    // A name to show that the text does not spell (implicit arguments, parameters).
    void alsoNamed(const char* name) { m_names.push_back(name); }

private:
    std::string varname(const void* slot) const {
        std::vector<XLsymb*> scopes = m_extra;
        for (XLsymb* s = m_scope; s; s = s->getparent()) scopes.push_back(s);
        for (const std::string& name : m_names)
            for (XLsymb* s : scopes)
                if (xsymb* v = s->sptr(name.c_str(), 0))
                    if (slot == &v->values || slot == &v->string || slot == v->values.data())
                        return name;
        return "?";
    }

    XLsymb* m_scope;
    xlex m_lex;
    xnode* m_tree;
    std::string m_messages;
    std::vector<std::string> m_names;
    std::vector<XLsymb*> m_extra;
};
