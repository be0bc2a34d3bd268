// Helpers for the tests of the semantic pass: a text parsed and checked in a scope, with the
// messages it produced, and a bracketed form of checked trees that shows each node's type
// (as tree_form.h, with the short type name after a typed node: "+<float>[a<float> 1<int>]").
#pragma once

#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "capture.h"

#include <memory>
#include <sstream>
#include <string>

inline ZuiName SN(const std::string& s) {
    return ZuiName::getString(s.data(), unsigned(s.size()));
}

inline std::string typedList(const ZuiExpr* e);

inline std::string typedNode(const ZuiExpr* e) {
    std::string s(e->text.text(), e->text.length());
    if (e->type != ZuiType::null) s += "<" + std::string(e->type.getShortName().text()) + ">";
    if (e->left || e->right) s += "[" + typedList(e->left) + " " + typedList(e->right) + "]";
    return s;
}

inline std::string typedList(const ZuiExpr* e) {
    if (!e) return "_";
    if (!e->next) return typedNode(e);
    std::string s = "{";
    for (const ZuiExpr* n = e; n; n = n->next) {
        if (n != e) s += " ";
        s += typedNode(n);
    }
    return s + "}";
}

// The text a string expression made by value substitution yields, each value written as
// the variable's name in braces: "2*" + str(x) reads 2*{x}.
inline std::string substituted(const ZuiExpr* e) {
    if (!e) return "";
    switch (e->id) {
    case ZuiToken::StringConst:
        return e->symbol ? std::string(e->symbol->value.text) : "?";
    case ZuiToken::Str:
        return "{" + std::string(e->right ? e->right->text.text() : "") + "}";
    case ZuiToken::Plus:
        return substituted(e->left) + substituted(e->right);
    default:
        return "?";
    }
}

// The messages without the source lines and markers under them.
inline std::string summary(const std::string& messages) {
    std::istringstream in(messages);
    std::string line, out;
    while (std::getline(in, line))
        if (line.compare(0, 2, "  ") != 0) out += line + "\n";
    return out;
}

// A scope of its own for a text, nested in the given one.
struct Nested {
    ZuiScope* parent;
};

// A text parsed and checked by a compiler of its own, in a scope (a new one nested in the
// global scope unless given), for a plug when one is given.
struct Checked {
    ZuiScope* scope;
    bool ownScope;
    std::unique_ptr<ZuiCmplr> compiler{new ZuiCmplr};
    MessageCapture messages;
    int parsed = 0;
    int result = 0;

    explicit Checked(const std::string& text, ZuiScope* in = nullptr, ZuiPlug* plug = nullptr,
                     const char* name = "t")
        : scope(in ? in : new ZuiScope(nullptr, 0)), ownScope(!in) {
        check(text, plug, name);
    }
    Checked(const std::string& text, Nested in, ZuiPlug* plug = nullptr, const char* name = "t")
        : scope(new ZuiScope(in.parent, 0)), ownScope(true) {
        check(text, plug, name);
    }
    void check(const std::string& text, ZuiPlug* plug, const char* name) {
        compiler->setSource(SN(text), SN(name));
        parsed = compiler->parse(scope, plug);
        result = parsed == 0 ? compiler->semantic() : -1;
    }
    ~Checked() {
        compiler.reset();
        if (!ownScope) return;
        // The scope keeps the scopes of the texts it included.
        delete scope;
    }
    Checked(const Checked&) = delete;
    Checked& operator=(const Checked&) = delete;

    ZuiExpr* list() const { return compiler->getStatements(); }
    ZuiExpr* last() const { return list() ? list()->getLast() : nullptr; }
    std::string form() const { return typedList(list()); }
    std::string lastForm() const { return last() ? typedNode(last()) : "_"; }
    std::string text() const { return messages.text(); }
    std::string brief() const { return summary(messages.text()); }
    ZuiSymbol* variable(const char* name) const {
        return scope->find(ZuiName(name), ZuiScope::Variables, 1, nullptr);
    }
};
