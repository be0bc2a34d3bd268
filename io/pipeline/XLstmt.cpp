// XL statements: the statement list with the declarations it handles itself (function
// definitions, define, include), and the control statements if, while, do, for and foreach.
// Declarations leave no node: a definition fills a function record in the compile scope
// (and, for an image or cli function of the global scope, makes a command word), define
// stores an expression's text under a name, include runs a module file.
#include "FLsystem.h"
#include "LKfx.h"
#include "XLsymb.h"
#include "xnode.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

xnode* keyword(xlex* lex, int kind) {
    xnode* n = new xnode;
    n->kind = kind;
    n->lazy = 1;
    n->val.vtype = XL_VOID;
    n->token = lex->token;
    lex->gettok();
    return n;
}

xnode* constant(float v) {
    xnode* n = new xnode;
    n->kind = float_const;
    n->val.vtype = XL_FLOATT;
    n->val.value.f = v;
    return n;
}

// Fails a statement: deletes it and gives null.
xnode* drop(xnode* n) {
    delete n;
    return nullptr;
}

// Requires the current token, else prints the message; advances past it.
bool expect(xlex* lex, int kind, const char* message) {
    if (lex->token.kind != kind) {
        XLlex::print(message, &lex->token.src);
        return false;
    }
    lex->gettok();
    return true;
}

// A part of a for loop: the placeholder constant when the part is empty.
bool forpart(xlex* lex, xnode* loop, int empty, float placeholder) {
    xnode* part = lex->token.kind == empty ? constant(placeholder) : xnode::seq(lex);
    if (!part) return false;
    loop->addchild(part);
    return true;
}

int definename(xlex* lex) {
    XLtoken& tok = lex->token;
    lex->gettok();
    if (!expect(lex, '(', "%w : expecting ( after define\n")) return -1;
    if (tok.kind != XL_IDENT) {
        XLlex::print("%w : expecting variable name for define()\n", &tok.src);
        return -1;
    }
    std::string name = tok.text;
    lex->gettok();
    if (!expect(lex, ',', "%w : comma expected after variable name\n")) return -1;
    int start = tok.src.offset;
    lex->definedepth++;
    xnode* e = xnode::seq(lex);
    lex->definedepth--;
    if (!e) return -1;
    delete e;
    if (tok.kind != ')') {
        XLlex::print("%w : missing ) after variable definition\n", &tok.src);
        return -1;
    }
    const char* src = lex->textstart();
    int end = tok.src.offset;
    lex->gettok();
    while (start < end && std::isspace(static_cast<unsigned char>(src[start]))) start++;
    while (end > start && std::isspace(static_cast<unsigned char>(src[end - 1]))) end--;
    lex->scope->define(name.c_str(), std::string(src + start, size_t(end - start)).c_str());
    return 0;
}

int include(xlex* lex) {
    XLtoken& tok = lex->token;
    XLsrc at = tok.src;
    lex->gettok();
    if (!lex->includes) {
        // Texts (properties, parameters, macro calls, notifications) are data: only XL read
        // from a file may load modules, which run code.
        XLlex::print("%w : include is not allowed here\n", &at);
        return -1;
    }
    bool paren = tok.kind == '(';
    if (paren) lex->gettok();
    if (tok.kind != XL_STRING) {
        XLlex::print("%w : file name expected\n", &tok.src);
        return -1;
    }
    std::string path(tok.text + 1);
    if (!path.empty()) path.pop_back();
    lex->gettok();
    if (paren && !expect(lex, ')', "%w : ) expected after file name\n")) return -1;
    int rc = FLsystem::loadmodule(path.c_str(), nullptr);
    if (rc == 0) return 0;
    if (rc == -2)
        XLlex::print("%w : %s %s\n", &tok.src, path.c_str(), FLsystem::strerror());
    else
        XLlex::print("%w : %s not loaded\n", &tok.src, path.c_str());
    return -1;
}

struct Param {
    std::string name;
    int vtype;
    int quoted;
};

int definition(xlex* lex) {
    XLtoken& tok = lex->token;
    XLsrc defpos = tok.src;
    bool command = tok.kind == XL_KIMAGE || tok.kind == XL_KCLI;
    int rettype = lex->gettype();
    if (rettype < 0) return -1;
    if (!tok.text) {
        XLlex::print("%w : function name expected\n", &tok.src);
        return -1;
    }
    std::string name = tok.text;
    lex->gettok();
    if (!expect(lex, '(', "%w : ( expected after function name\n")) return -1;
    std::vector<Param> params;
    bool hasimage = false;
    while (tok.kind != ')') {
        if (tok.kind == XL_KIMAGE) {
            hasimage = true;
            if (!params.empty()) command = false;
        }
        int quoted = tok.kind == XL_KCHANNEL;
        int t = lex->gettype();
        if (t < 0) return -1;
        if (t == XL_VOID) {
            XLlex::print("%w : illegal argument type %s\n", &tok.src, XLvtypename(t));
            return -1;
        }
        if (!tok.text) {
            XLlex::print("%w : parameter name expected\n", &tok.src);
            return -1;
        }
        params.push_back({tok.text, t, quoted});
        lex->gettok();
        if (tok.kind == ',') lex->gettok();
    }
    lex->gettok();
    bool hidden = false;
    std::string help;
    bool hashelp = false;
    if (tok.kind == ':') {
        lex->gettok();
        if (tok.kind == XL_IDENT && std::strcmp(tok.text, "hide") == 0) {
            hidden = true;
        } else if (tok.kind == XL_STRING) {
            help = tok.text;
            hashelp = true;
        } else {
            XLlex::print("%w : help string expected after function arguments\n", &tok.src);
            return -1;
        }
        lex->gettok();
    }

    XLsymb* enclosing = lex->scope;
    XLsymb* fscope = new XLsymb;
    fscope->setparent(enclosing);
    lex->scope = fscope;
    FLparray<xparam*>* records = new FLparray<xparam*>;
    std::string signature;
    std::vector<const char*> names;
    for (const Param& p : params) {
        xparam* r = new xparam{strdup(p.name.c_str()), p.vtype, p.quoted, nullptr};
        const char* n = r->name;
        if (p.quoted) {
            r->slot = fscope->ptr_c(n);
            signature += 'q';
        } else if (p.vtype == XL_FLOATT) {
            r->slot = fscope->ptr(n, -1, nullptr);
            signature += 'f';
        } else if (p.vtype == XL_VECTOR) {
            xvector* v = fscope->ptr(n, -1, nullptr);
            if (v->count() < 2) v->setcount(2);
            r->slot = v;
            signature += 'v';
        } else {
            r->slot = fscope->ptr_s(n, -1, nullptr);
            if (p.vtype == XL_IMAGE) {
                fscope->sptr(n, -1)->type = XL_IMAGE;
                signature += 'I';
            } else {
                signature += 's';
            }
        }
        records->append(r);
        names.push_back(r->name);
    }
    names.push_back(nullptr);

    if (!hidden && command && !enclosing->getparent())
        LKfx::defmacro(name.c_str(), names.data(), signature.c_str(), hasimage,
                       hashelp ? help.c_str() : nullptr);

    // A redefinition leaves the earlier record to the compiled calls that use it and
    // registers a new one; the earlier comes back if this definition fails.
    xfunc* earlier = nullptr;
    xfunc* f = enclosing->deffunc(name.c_str(), signature.c_str(), rettype, 0, nullptr, nullptr,
                                  &defpos, nullptr);
    if (!f) {
        earlier = enclosing->ownfunc(name.c_str(), signature.c_str());
        if (earlier) enclosing->retirefunc(earlier);
        f = enclosing->deffunc(name.c_str(), signature.c_str(), rettype, 0, nullptr, nullptr,
                               &defpos, nullptr);
    }
    f->rettype = rettype;
    f->scope = fscope;
    f->params = records;

    int returns = lex->returns;
    xfunc* defining = lex->defining;
    void* object = fscope->object;
    lex->returns = 0;
    // Calls that need a default object compile in the body and, when they run, take the
    // current default object.
    fscope->object = XL_CONTEXT_MARKER;
    lex->defining = f;
    xnode* body = xnode::seq(lex);
    lex->defining = defining;
    fscope->object = object;
    int rc = 0;
    if (!body) {
        XLlex::print("%w : function %s doesn't have a body\n", &tok.src, name.c_str());
        rc = -1;
    } else if (lex->returns == 0 && rettype != XL_VOID) {
        XLlex::print("%w : function %s doesn't return a value\n", &tok.src, name.c_str());
        delete body;
        rc = -1;
    }
    lex->returns = returns;
    lex->scope = enclosing;
    if (rc != 0) {
        enclosing->undeffunc(f);
        if (earlier) enclosing->restorefunc(earlier);
        return -1;
    }
    f->body = body;
    return 0;
}

bool istype(int kind) {
    switch (kind) {
    case XL_KFLOAT:
    case XL_KVOID:
    case XL_KIMAGE:
    case XL_KSTRING:
    case XL_KCHANNEL:
    case XL_KCLI:
    case XL_KVECTOR:
        return true;
    default:
        return false;
    }
}

} // namespace

xnode* xnode::control(xlex* lex) {
    XLtoken& tok = lex->token;
    switch (tok.kind) {
    case XL_KIF: {
        xnode* n = keyword(lex, if_stmt);
        xnode* part = seq(lex);
        if (!part) return drop(n);
        n->addchild(part);
        if (!(part = statement(lex))) return drop(n);
        n->addchild(part);
        if (tok.kind == XL_KELSE) {
            lex->gettok();
            if (!(part = statement(lex))) return drop(n);
            n->addchild(part);
        }
        return n;
    }
    case XL_KWHILE: {
        xnode* n = keyword(lex, while_loop);
        xnode* part = seq(lex);
        if (!part) return drop(n);
        n->addchild(part);
        if (!(part = statement(lex))) return drop(n);
        n->addchild(part);
        return n;
    }
    case XL_KDO: {
        xnode* n = keyword(lex, do_loop);
        xnode* part = statement(lex);
        if (!part) return drop(n);
        n->addchild(part);
        if (!expect(lex, XL_KWHILE, "%w : while expected\n")) return drop(n);
        if (!(part = statement(lex))) return drop(n);
        n->addchild(part);
        return n;
    }
    case XL_KFOR: {
        xnode* n = keyword(lex, for_loop);
        if (!expect(lex, '(', "%w : ( expected after for\n")) return drop(n);
        if (!forpart(lex, n, ';', 0.0f)) return drop(n);
        if (!expect(lex, ';', "%w : ; expected after init statement\n")) return drop(n);
        if (!forpart(lex, n, ';', 1.0f)) return drop(n);
        if (!expect(lex, ';', "%w : ; expected after condition statement\n")) return drop(n);
        if (!forpart(lex, n, ')', 0.0f)) return drop(n);
        if (!expect(lex, ')', "%w : ) expected\n")) return drop(n);
        if (tok.kind == ';') {
            lex->gettok();
            return n;
        }
        xnode* part = seq(lex);
        if (!part) return drop(n);
        n->addchild(part);
        return n;
    }
    default: { // foreach
        xnode* n = keyword(lex, foreach_loop);
        if (tok.kind != XL_IDENT) {
            XLlex::print("%w : variable name expected after foreach\n", &tok.src);
            return drop(n);
        }
        n->val.target = lex->scope->ptr_s(tok.text, -1, nullptr);
        lex->gettok();
        if (tok.kind != XL_IDENT || std::strcmp(tok.text, "in") != 0) {
            XLlex::print("%w : 'in' expected after foreach\n", &tok.src);
            return drop(n);
        }
        lex->gettok();
        xnode* list = seq(lex);
        if (!list) return drop(n);
        if (list->vtype() != XL_STRINGT) {
            XLlex::print("%w : foreach list must be a string\n", &tok.src);
            delete list;
            return drop(n);
        }
        n->addchild(list);
        if (tok.kind == ';') {
            lex->gettok();
            return n;
        }
        xnode* part = statement(lex);
        if (!part) return drop(n);
        n->addchild(part);
        return n;
    }
    }
}

// The statement list. Statements are collected in order and chained at the end into
// right-nested sequence nodes, each carrying the first token of its second element. Two
// statements need a ";" between them unless the first ended with a block or a ";" of its
// own; otherwise the list stops there and the caller reports what stopped it. A statement
// that fails at the end of the text leaves the statements before it standing (its message
// has been printed); one that fails elsewhere, or a failed declaration, fails the whole list.
xnode* xnode::body(xlex* lex) {
    std::vector<xnode*> stmts;
    std::vector<XLtoken> starts; // first token of every statement after the first
    bool separated = true;
    for (;;) {
        int k = lex->token.kind;
        if (k == ';') {
            lex->gettok();
            separated = true;
            continue;
        }
        if (k == ')' || k == '}' || k == XL_EOI) break;
        int rc = 1;
        if (istype(k)) {
            rc = definition(lex);
        } else if (k == XL_KFUNCTION) {
            lex->gettok();
            rc = definition(lex);
        } else if (k == XL_KDEFINE) {
            rc = definename(lex);
        } else if (k == XL_KINCLUDE) {
            rc = include(lex);
        }
        if (rc == 0) {
            separated = true;
            continue;
        }
        if (rc < 0) {
            lex->failed = 1;
            for (xnode* n : stmts) delete n;
            return nullptr;
        }
        if (!separated) break;
        XLtoken start = lex->token;
        xnode* s = seq(lex);
        if (!s) {
            lex->failed = 1;
            if (stmts.empty() || lex->token.kind != XL_EOI) {
                for (xnode* n : stmts) delete n;
                stmts.clear();
            }
            break;
        }
        if (!stmts.empty()) starts.push_back(start);
        stmts.push_back(s);
        separated = lex->last == '}' || lex->last == ';';
    }
    return stmts.empty() ? nullptr : chain(sequence, stmts, starts);
}
