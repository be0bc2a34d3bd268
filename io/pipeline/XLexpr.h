// A compiled XL expression or program: the one entry point of the language for the rest of
// the system. It owns the tree that compile builds in a scope; the scope must outlive it.
// XLnotifier keeps XL snippets that run when a numbered moment is announced (an operator
// tree announces 3 before a frame and 4 after it).
//
// Compiling, evaluating and changing scopes are serialised by one process-wide lock
// (XLsymb::lock), so converters may use XL from threads of their own.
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
    // null), replacing any earlier tree: 0, or -1 after the messages. Only XL read from a
    // file may include modules.
    int compile(const char* source, XLsymb* scope, int fromfile, int unused);
    // The root's value as a float, with the scope's default object installed; 0.0 without a
    // tree or when the root holds no float.
    float eval();
    // The root's value type, or -1 without a tree.
    int type() const;

    // Compiles and evaluates a text: its float value; 0.0 after a message when it is not a
    // float; -1.0 when it does not compile.
    static double atof(const char* text, XLsymb* scope);
    // Compiles a file and runs it once: 0, or -1 when it does not compile.
    static int load(const char* file, XLsymb* scope);

    xnode* tree() const { return m_tree; }
    XLsymb* scope() const { return m_scope; }

private:
    float value() const;

    xnode* m_tree;
    XLsymb* m_scope;
};

// A notification: XL text run at a moment.
class n_entry {
public:
    n_entry(float moment, const char* text, XLsymb* scope);
    virtual ~n_entry();
    n_entry(const n_entry&) = delete;
    n_entry& operator=(const n_entry&) = delete;

    n_entry* next;
    n_entry* prev;
    int moment;
    char* text;
    XLsymb* scope;
};

class XLnotifier {
public:
    // Registers a copy of the text for the moment truncated toward zero; a null text
    // registers nothing.
    static void addNotify(float moment, const char* text, XLsymb* scope);
    // Runs, in order of registration, every entry whose moment equals this one.
    static void notify(float moment, XLsymb* scope);
};
