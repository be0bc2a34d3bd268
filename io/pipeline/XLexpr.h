// A compiled XL expression or program: the one entry point of the language for the rest of
// the system. It owns the tree that compile builds in a scope; the scope must outlive it.
#pragma once

class XLsymb;
class xnode;

class XLexpr {
public:
    XLexpr();
    ~XLexpr();
    XLexpr(const XLexpr&) = delete;
    XLexpr& operator=(const XLexpr&) = delete;

    // Compiles the text (fromfile 0) or the named file in the scope (the global scope when
    // null), replacing any earlier tree: 0, or -1 after the messages.
    int compile(const char* source, XLsymb* scope, int fromfile, int unused);

    xnode* tree() const { return m_tree; }
    XLsymb* scope() const { return m_scope; }

private:
    xnode* m_tree;
    XLsymb* m_scope;
};
