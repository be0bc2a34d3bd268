// The parser of the script language: recursive descent over the compiler's tokens, climbing
// the precedence table for expressions, into the trees listed in ZuiCmplr.h. What tells one
// operator from another is data: the attributes and the precedence that the token table
// (ZuiTokens.def) gives every token id.
//
// One token of lookahead suffices, except after a name (a label's ":", a scope's "::") and
// after "(" (a cast's type): there the parser reads one token more and goes back by keeping
// it for the next read, so nothing is lexed twice and an include opened by that token stays
// open.
//
// The parser reports each fault as a located message and goes on, so the faults of a text
// are counted one by one; it never stops inside a statement. Nesting is bounded: text that
// nests deeper than ZuiCmplr::maxNesting is one error and the rest of it is skipped.
//
// What it hands on: the statement list (to the driver, then the semantic pass). What later
// text depends on is installed as it is read: struct and union tags with their members,
// typedef names and function definitions (through the declaration code of the semantic
// pass, ZuiDeclare.cpp), and labels in the scope of their statements.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstring>
#include <vector>

namespace {

using K = ZuiToken;

// e with the node after the end of its list; either may be null.
ZuiExpr* append(ZuiExpr* e, ZuiExpr* after) {
    if (!e) return after;
    if (after) e->getLast()->next = after;
    return e;
}

bool isMark(ZuiId id) {
    return id == K::Star || id == K::Const || id == K::Volatile;
}

ZuiExpr* madeUp(ZuiId id, const ZuiName& text) {
    return new ZuiExpr(ZuiToken(id, ZuiSrc(), text));
}

} // namespace

// Counts the depth of the recursive constructs; past the bound the text is abandoned.
class ZuiCmplr::Nest {
public:
    // counts 0: a level that does not nest (nothing is counted).
    explicit Nest(ZuiCmplr& c, bool counts = true)
        : m_c(c), m_step(counts ? 1 : 0),
          m_ok((c.m_nesting += m_step) <= maxNesting || c.tooDeep()) {}
    ~Nest() { m_c.m_nesting -= m_step; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    explicit operator bool() const { return m_ok; }

private:
    ZuiCmplr& m_c;
    int m_step;
    bool m_ok;
};

bool ZuiCmplr::tooDeep() {
    if (!m_abandoned) {
        report("%LEnesting deeper than %d levels\n", m_token.src, maxNesting);
        // Every construct still open then meets the end of the text and closes without a
        // further message.
        m_abandoned = true;
        while (m_token.id != ZuiToken::EndOfInput) getToken();
    }
    return false;
}

ZuiExpr* ZuiCmplr::take() {
    ZuiExpr* e = new ZuiExpr(m_token);
    getToken();
    return e;
}

int ZuiCmplr::skipto(ZuiId id, ZuiExpr** node) {
    if (m_token.id != id) {
        const ZuiName& name = ZuiToken::getTokenName(id);
        const char* article = strchr("aeiou", name.text()[0]) ? "an" : "a";
        report("%LEexpected %s %s\n", endOf(m_lastToken), article, name.text());
        while (m_token.id != id && m_token.id != ZuiToken::EndOfInput) getToken();
    }
    const bool found = m_token.id == id;
    // Skipped to the end: what is still open there is part of this fault.
    if (!found) m_quietAtEnd = true;
    if (node) *node = found ? take() : nullptr;
    return found;
}

void ZuiCmplr::expect_rhs(ZuiExpr* e) {
    if (e && !e->right)
        report("%LEexpected an expression after %s\n", endOf(ZuiToken(e->id, e->src, e->text)),
               e->text.text());
}

bool ZuiCmplr::isType(const ZuiToken& token) const {
    if (K::attributes(token.id) & K::TypeWord) return true;
    return token.id == ZuiToken::Identifier && m_scope && m_scope->findType(token.name);
}

// ---------------------------------------------------------------------------------------
// Expressions

ZuiExpr* ZuiCmplr::expression() {
    return binary(0);
}

ZuiExpr* ZuiCmplr::pexpression() {
    // The parenthesised expression alone: what follows its ")" belongs to the statement, so
    // that if (p) *p = 0; assigns rather than multiplies the condition.
    if (!skipto(ZuiToken::LParen, nullptr)) return nullptr;
    ZuiExpr* lp = take();
    ZuiExpr* e = expression();
    if (!e) expect_rhs(lp);
    ZuiExpr* rp = nullptr;
    skipto(ZuiToken::RParen, &rp);
    if (e)
        lp->right = append(e, rp);
    else if (rp)
        rp->unref();
    return lp;
}

ZuiExpr* ZuiCmplr::binary(unsigned char precedence) {
    ZuiExpr* left = castexp();
    if (!left) left = declaration(1);
    if (!left) return nullptr;
    while ((K::attributes(m_token.id) & K::Binary) && K::precedence(m_token.id) > precedence) {
        ZuiExpr* op = take();
        op->left = left;
        left = op;
        const int q = K::precedence(op->id);
        // Right operands of the same precedence (assignments, conditionals) nest; the
        // other operators only loop.
        const bool right = op->id == ZuiToken::Question || (K::attributes(op->id) & K::AssignOp);
        Nest nest(*this, right);
        if (!nest) break;
        if (op->id == ZuiToken::Question) {
            ZuiExpr* middle = binary(0);
            if (!middle) expect_rhs(op);
            ZuiExpr* colon = nullptr;
            if (skipto(ZuiToken::Colon, &colon)) {
                colon->left = middle;
                colon->right = binary(q - 1);
                expect_rhs(colon);
                op->right = colon;
            } else {
                op->right = middle;
            }
            if (!op->right) break;
            continue;
        }
        // Assignments group to the right; every other operator, "@" and "@@" among them,
        // to the left.
        op->right = binary((K::attributes(op->id) & K::AssignOp) ? q - 1 : q);
        if (!op->right) {
            expect_rhs(op);
            break;
        }
    }
    return left;
}

ZuiExpr* ZuiCmplr::castexp() {
    Nest nest(*this);
    if (!nest) return nullptr;
    if (ZuiExpr* c = cast()) {
        c->right = castexp();
        if (!c->right) report("%LEcast expression has no operand\n", endOf(m_lastToken));
        return c;
    }
    return unary();
}

ZuiExpr* ZuiCmplr::cast() {
    if (m_token.id != ZuiToken::LParen) return nullptr;
    const Mark at = mark();
    getToken();
    ZuiExpr* t = type();
    if (!t) {
        // A parenthesised expression, read again as a primary.
        rewind(at);
        return nullptr;
    }
    ZuiExpr* lp = new ZuiExpr(at.token);
    ZuiExpr** tail = &lp->left;
    while (isMark(m_token.id)) {
        ZuiExpr* m = take();
        *tail = m;
        tail = &m->left;
    }
    t->right = lp;
    ZuiExpr* rp = nullptr;
    if (!skipto(ZuiToken::RParen, &rp))
        rp = madeUp(ZuiToken::RParen, ZuiToken::getTokenName(ZuiToken::RParen));
    rp->left = t;
    return rp;
}

ZuiExpr* ZuiCmplr::unary() {
    if (!(K::attributes(m_token.id) & K::Prefix)) return postfix();
    ZuiExpr* op = take();
    switch (op->id) {
    case ZuiToken::Incr:
    case ZuiToken::Decr: {
        Nest nest(*this);
        if (nest) op->right = unary();
        break;
    }
    case ZuiToken::Sizeof:
    case ZuiToken::Alignof:
    case ZuiToken::Typeof:
    case ZuiToken::Typename: {
        Nest nest(*this);
        if (nest) {
            op->right = cast();
            if (!op->right) op->right = unary();
        }
        break;
    }
    default:
        op->right = castexp();
        break;
    }
    expect_rhs(op);
    return op;
}

ZuiExpr* ZuiCmplr::postfix() {
    ZuiExpr* e = primary();
    if (!e) return nullptr;
    while (K::attributes(m_token.id) & K::Postfix) {
        ZuiExpr* op = take();
        op->left = e;
        e = op;
        switch (op->id) {
        case ZuiToken::LParen:
        case ZuiToken::LBracket: {
            ZuiExpr* inside = binary(0);
            ZuiExpr* close = nullptr;
            skipto(op->id == ZuiToken::LParen ? ZuiToken::RParen : ZuiToken::RBracket, &close);
            op->right = append(inside, close);
            break;
        }
        case ZuiToken::Dot:
        case ZuiToken::Arrow:
            skipto(ZuiToken::Identifier, &op->right);
            break;
        default: // "++" and "--" take nothing more
            break;
        }
    }
    return e;
}

ZuiExpr* ZuiCmplr::primary() {
    if (!(K::attributes(m_token.id) & K::Primary) || isType(m_token)) return nullptr;
    ZuiExpr* n = take();
    switch (n->id) {
    case ZuiToken::LParen:
    case ZuiToken::LBracket: {
        ZuiExpr* e = binary(0);
        if (!e) expect_rhs(n);
        ZuiExpr* close = nullptr;
        skipto(n->id == ZuiToken::LParen ? ZuiToken::RParen : ZuiToken::RBracket, &close);
        if (e)
            n->right = append(e, close);
        else if (close)
            close->unref();
        break;
    }
    case ZuiToken::ColonColon:
    case ZuiToken::Dollar:
        skipto(ZuiToken::Identifier, &n->right);
        break;
    case ZuiToken::OpenBlock: {
        n->scope = new ZuiScope(m_scope, 0);
        ZuiScope* outer = m_scope;
        m_scope = n->scope;
        n->left = stmtlist();
        m_scope = outer;
        skipto(ZuiToken::CloseBlock, &n->right);
        break;
    }
    default: // constants and identifiers are leaves
        break;
    }
    return n;
}

ZuiExpr* ZuiCmplr::type() {
    Nest nest(*this);
    if (!nest) return nullptr;
    ZuiExpr* chain = nullptr;
    // Once the chain names its type, a type name that follows is the declarator's name:
    // typedef int T; declares T again even where T is a type.
    bool named = false;
    for (;;) {
        while (isType(m_token) && !(named && m_token.id == ZuiToken::Identifier)) {
            ZuiExpr* w = take();
            w->left = chain;
            chain = w;
            if (w->id == ZuiToken::Struct || w->id == ZuiToken::Union) chain = aggregate(w);
            switch (w->id) {
            case ZuiToken::Short:
            case ZuiToken::Long:
            case ZuiToken::Signed:
            case ZuiToken::Unsigned:
            case ZuiToken::Const:
            case ZuiToken::Volatile:
            case ZuiToken::Implicit:
            case ZuiToken::Curve:
                break;
            default:
                named = true;
                break;
            }
        }
        if (!chain) return nullptr;
        if (m_token.id == ZuiToken::ColonColon) {
            ZuiExpr* cc = take();
            cc->left = chain;
            chain = cc;
            named = false;
            continue;
        }
        if (m_token.id == ZuiToken::Identifier) {
            // A scope name before "::" belongs to the type; any other name is the first
            // declarator's.
            const Mark at = mark();
            getToken();
            if (m_token.id == ZuiToken::ColonColon) {
                ZuiExpr* name = new ZuiExpr(at.token);
                name->left = chain;
                ZuiExpr* cc = take();
                cc->left = name;
                chain = cc;
                named = false;
                continue;
            }
            rewind(at);
        }
        break;
    }
    chain->flags |= ZuiExpr::TypeExpr;
    return chain;
}

ZuiExpr* ZuiCmplr::aggregate(ZuiExpr* keyword) {
    ZuiExpr* tag = nullptr;
    if (!skipto(ZuiToken::Identifier, &tag)) return keyword;
    if (m_token.id != ZuiToken::LBrace) {
        tag->left = keyword;
        return tag;
    }
    // A definition: the keyword heads, the tag below it holds the members.
    tag->left = keyword->left;
    keyword->left = tag;
    if (const ZuiType* old = m_scope->findType(tag->text)) {
        report("%LEtype %T already defined\n", tag->src, old);
        // The body is passed over up to its closing brace.
        int depth = 0;
        do {
            if (m_token.id == ZuiToken::LBrace)
                depth++;
            else if (m_token.id == ZuiToken::RBrace)
                depth--;
            getToken();
        } while (depth > 0 && m_token.id != ZuiToken::EndOfInput);
        return keyword;
    }
    ZuiType t = m_scope->defAggregate(tag->text, keyword->id);
    tag->symbol = t.getSymbol();
    getToken();
    // The members are read in the aggregate's own scope; the semantic pass adds them.
    ZuiScope* outer = m_scope;
    m_scope = t.getScope();
    ZuiExpr* members = nullptr;
    ZuiExpr** tail = &members;
    while (m_token.id != ZuiToken::RBrace && m_token.id != ZuiToken::EndOfInput) {
        ZuiExpr* d = declaration(0);
        if (!d) break;
        *tail = d;
        tail = &d->getLast()->next;
    }
    if (!members) report("%LEempty declaration\n", m_token.src);
    // Each member declaration adds its fields, so that the type is complete where it ends.
    for (ZuiExpr* d = members; d; d = d->next)
        if (d->flags & ZuiExpr::TypeExpr) declareOp(d, &t, 0, 0, 0);
    m_scope = outer;
    ZuiExpr* close = nullptr;
    skipto(ZuiToken::RBrace, &close);
    *tail = close;
    tag->right = members;
    return keyword;
}

// ---------------------------------------------------------------------------------------
// Declarations

ZuiExpr* ZuiCmplr::declaration(int mode) {
    ZuiExpr* storage = nullptr;
    if (mode == 0 && (K::attributes(m_token.id) & K::Storage)) storage = take();
    ZuiExpr* t = type();
    ZuiExpr* tree = t;
    ZuiScope* scope = m_scope;
    if (t && m_token.id == ZuiToken::Semicolon) {
        if (mode == 0) getToken();
    } else if (t) {
        bool needSemicolon = mode == 0;
        ZuiExpr* previous = nullptr;
        for (;;) {
            ZuiExpr* marks = nullptr;
            ZuiExpr** tail = &marks;
            while (isMark(m_token.id) || m_token.id == ZuiToken::Implicit) {
                ZuiExpr* m = take();
                *tail = m;
                tail = &m->left;
            }
            ZuiExpr* id = nullptr;
            if (m_token.id == ZuiToken::Identifier) {
                id = take();
            } else if (mode == 1) {
                id = madeUp(ZuiToken::Identifier, ZuiToken::getTokenName(ZuiToken::Identifier));
            } else if (!skipto(ZuiToken::Identifier, &id)) {
                // The end of the text: nothing to demand after it.
                if (marks) marks->unref();
                needSemicolon = false;
                break;
            }
            id->left = marks;
            if (previous)
                previous->next = id;
            else
                t->right = id;
            previous = id;

            if (m_token.id == ZuiToken::LParen) {
                if (mode == 1) break; // an argument of function type is not read
                ZuiExpr* lp = take();
                id->right = lp;
                lp->right = arglist();
                if (skipto(ZuiToken::RParen, nullptr)) getToken();
                ZuiExpr* outerFunction = m_currentFunction;
                m_currentFunction = id;
                ZuiExpr* body = compound(0);
                m_currentFunction = outerFunction;
                if (body) {
                    tree = define(t, id, body, scope);
                    needSemicolon = false;
                    break;
                }
            } else {
                while (m_token.id == ZuiToken::LBracket) {
                    ZuiExpr* dim = take();
                    dim->right = binary(0);
                    if (skipto(ZuiToken::RBracket, nullptr)) getToken();
                    dim->left = id->left;
                    id->left = dim;
                }
                id->right = initializer();
            }
            if (mode == 1 || m_token.id != ZuiToken::Comma) break;
            getToken();
        }
        if (needSemicolon && skipto(ZuiToken::Semicolon, nullptr)) getToken();
    }
    if (!storage) return tree;
    storage->right = tree;
    // Typedef names are types of the text that follows.
    if (storage->id == ZuiToken::Typedef && tree && (tree->flags & ZuiExpr::TypeExpr)) {
        ZuiScope* current = m_scope;
        m_scope = scope;
        declareOp(tree, nullptr, 0, 1, 0);
        m_scope = current;
    }
    return storage;
}

ZuiExpr* ZuiCmplr::define(ZuiExpr* t, ZuiExpr* id, ZuiExpr* body, ZuiScope* scope) {
    // A definition stands alone: declarators before it are an error and are dropped.
    if (t->right != id) {
        report("%LEa function definition must be declared alone\n", id->src);
        ZuiExpr* p = t->right;
        while (p->next != id) p = p->next;
        p->next = nullptr;
        t->right->unref();
    }
    t->right = nullptr;
    // The return type: the declarator's marks, then the type chain.
    ZuiExpr** end = &id->left;
    while (*end) end = &(*end)->left;
    *end = t;
    body->left = id->right;
    id->right = body;
    // The function is known to the text that follows; the body sees its arguments.
    ZuiScope* current = m_scope;
    deffunc(scope, id);
    m_scope = current;
    definitionBody(id, body);
    return id;
}

ZuiExpr* ZuiCmplr::arglist() {
    ZuiExpr* first = declaration(1);
    if (!first) {
        ZuiExpr* none = madeUp(ZuiToken::Void, ZuiToken::getTokenName(ZuiToken::Void));
        none->flags |= ZuiExpr::TypeExpr;
        return none;
    }
    // Built in a loop, not by recursion: an argument list may be long.
    ZuiExpr* last = first;
    for (;;) {
        if (m_token.id == ZuiToken::Comma)
            getToken();
        else if (m_token.id == ZuiToken::RParen)
            return first;
        else
            report("%LEexpected a , between function arguments\n", m_token.src);
        if (m_token.id == ZuiToken::RParen) return first; // a trailing comma is allowed
        if (m_token.id == ZuiToken::Ellipsis || m_token.id == ZuiToken::CntEllipsis) {
            last->next = take();
            return first;
        }
        ZuiExpr* a = declaration(1);
        if (!a) {
            report("%LEargument declaration expected\n", m_token.src);
            return first;
        }
        last->next = a;
        last = a;
    }
}

ZuiExpr* ZuiCmplr::initializer() {
    if (m_token.id != ZuiToken::Assign) return nullptr;
    ZuiExpr* eq = take();
    // No assignment, "@", "@@" or comma at the value's top level.
    eq->right = binary(K::precedence(K::Assign));
    if (!eq->right) report("%LEmissing initializer\n", m_token.src);
    return eq;
}

ZuiExpr* ZuiCmplr::cExprToArgList(ZuiExpr* e) {
    if (!e) return nullptr;
    auto closing = [](const ZuiExpr* n) {
        return n && n->id == ZuiToken::RParen && !n->left && !n->right;
    };
    // A call without arguments has only its closing mark.
    if (closing(e)) return e;
    auto dropClosing = [&closing](ZuiExpr* n) {
        if (!closing(n->next)) return;
        ZuiExpr* m = n->next;
        n->next = m->next;
        m->next = nullptr;
        m->unref();
    };
    dropClosing(e);
    if (e->id != ZuiToken::Comma) return e;
    ZuiExpr* rest = e->next;
    e->next = nullptr;
    // The comma nodes are dissolved from the top, left operands before right ones.
    ZuiExpr* first = nullptr;
    ZuiExpr** link = &first;
    std::vector<ZuiExpr*> stack{e};
    while (!stack.empty()) {
        ZuiExpr* n = stack.back();
        stack.pop_back();
        if (n->id != ZuiToken::Comma) {
            *link = n;
            link = &n->getLast()->next;
            continue;
        }
        dropClosing(n);
        ZuiExpr* l = n->left;
        ZuiExpr* r = n->right;
        n->left = n->right = nullptr;
        n->unref();
        if (r) stack.push_back(r);
        if (l) stack.push_back(l);
    }
    *link = rest;
    return first;
}

// ---------------------------------------------------------------------------------------
// Statements

ZuiExpr* ZuiCmplr::stmtlist() {
    ZuiExpr* first = nullptr;
    ZuiExpr* last = nullptr;
    while (ZuiExpr* s = optstatement()) {
        if (last)
            last->next = s;
        else
            first = s;
        last = s->getLast();
    }
    return first;
}

ZuiExpr* ZuiCmplr::optstatement() {
    Nest nest(*this);
    if (!nest) return nullptr;
    if (ZuiExpr* s = preprocess()) return s;
    if (ZuiExpr* s = linkstatement()) return s;
    if (ZuiExpr* s = declaration(0)) return s;
    if (ZuiExpr* s = labeled()) return s;
    if (ZuiExpr* s = exprstmt()) return s;
    if (ZuiExpr* s = compound(0)) return s;
    if (ZuiExpr* s = conditional()) return s;
    if (ZuiExpr* s = iteration()) return s;
    return jump();
}

ZuiExpr* ZuiCmplr::statement() {
    ZuiExpr* s = optstatement();
    if (!s) report("%LEmissing statement\n", m_token.src);
    return s;
}

ZuiExpr* ZuiCmplr::preprocess() {
    if (m_token.id != ZuiToken::Include) return nullptr;
    // The current scope is the include's: the node refers to it without owning it.
    ZuiExpr* node = new ZuiExpr(m_token);
    node->scope = m_scope;
    node->flags |= ZuiExpr::KeepScope;
    getToken();
    node->right = stmtlist();
    if (skipto(ZuiToken::EndOfInclude, nullptr)) getToken();
    return node;
}

ZuiExpr* ZuiCmplr::linkstatement() {
    if (m_token.id != ZuiToken::Extern) return nullptr;
    ZuiExpr* node = take();
    if (m_token.id == ZuiToken::StringConst)
        node->left = take();
    else
        node->left = madeUp(ZuiToken::StringConst, ZuiName("C"));
    const ZuiName outer = m_linkName;
    ZuiLex::processString(m_linkName, ZuiToken(node->left->id, node->left->src, node->left->text));
    node->right = m_token.id == ZuiToken::LBrace ? compound(1) : optstatement();
    m_linkName = outer;
    return node;
}

ZuiExpr* ZuiCmplr::labeled() {
    switch (m_token.id) {
    case ZuiToken::Identifier: {
        const Mark at = mark();
        getToken();
        if (m_token.id != ZuiToken::Colon) {
            rewind(at);
            return nullptr;
        }
        ZuiExpr* colon = take();
        ZuiExpr* label = new ZuiExpr(at.token);
        colon->left = label;
        label->next = statement();
        // A text given up on defines nothing more.
        if (m_abandoned) return colon;
        const bool known = m_scope->find(at.token.name, ZuiScope::Labels, 0, nullptr);
        ZuiSymbol* s = m_scope->defLab(at.token);
        if (!known && label->next) s->setExpr(label->next);
        return colon;
    }
    case ZuiToken::Case: {
        ZuiExpr* node = take();
        if (!m_currentLoop || m_currentLoop->id != ZuiToken::Switch)
            report("%LEcase outside of a switch statement\n", m_token.src);
        node->left = binary(0);
        if (!node->left) report("%LEmissing constant expression after case\n", m_token.src);
        if (skipto(ZuiToken::Colon, nullptr)) getToken();
        node->right = statement();
        return node;
    }
    case ZuiToken::Default: {
        ZuiExpr* node = take();
        if (skipto(ZuiToken::Colon, nullptr)) getToken();
        node->right = statement();
        return node;
    }
    default:
        return nullptr;
    }
}

ZuiExpr* ZuiCmplr::exprstmt() {
    ZuiExpr* e = expression();
    if (m_token.id == ZuiToken::Semicolon) {
        if (!e) e = new ZuiExpr(m_token);
        getToken();
        return e;
    }
    // The last statement before the end of a block or of the text needs no ";".
    if (e && m_token.id != ZuiToken::EndOfInput && m_token.id != ZuiToken::RBrace &&
        m_token.id != ZuiToken::CloseBlock)
        report("%LEmissing ;\n", endOf(m_lastToken));
    return e;
}

ZuiExpr* ZuiCmplr::compound(int noScope) {
    if (m_token.id != ZuiToken::LBrace) return nullptr;
    ZuiExpr* node = take();
    ZuiScope* outer = m_scope;
    if (!noScope) {
        node->scope = new ZuiScope(m_scope, 0);
        m_scope = node->scope;
    }
    node->right = stmtlist();
    m_scope = outer;
    if (skipto(ZuiToken::RBrace, nullptr)) getToken();
    return node;
}

ZuiExpr* ZuiCmplr::conditional() {
    ZuiExpr* node = nullptr;
    if (m_token.id == ZuiToken::If) {
        node = take();
        node->left = pexpression();
        node->right = statement();
    }
    if (m_token.id == ZuiToken::Else) {
        if (node) {
            // The nearest "if" takes the "else".
            ZuiExpr* e = take();
            e->left = node->right;
            node->right = e;
            e->right = statement();
        } else {
            report("%LEelse without if\n", m_token.src);
            getToken();
        }
    }
    return node;
}

ZuiExpr* ZuiCmplr::iteration() {
    if (!(K::attributes(m_token.id) & K::Loop)) return nullptr;
    ZuiExpr* node = take();
    ZuiExpr* outerLoop = m_currentLoop;
    m_currentLoop = node;
    switch (node->id) {
    case ZuiToken::Do: {
        node->left = statement();
        ZuiExpr* w = nullptr;
        if (skipto(ZuiToken::While, &w)) {
            node->right = w;
            w->right = pexpression();
            if (skipto(ZuiToken::Semicolon, nullptr)) getToken();
        }
        break;
    }
    case ZuiToken::For: {
        if (skipto(ZuiToken::LParen, nullptr)) getToken();
        ZuiExpr* init = declaration(0);
        if (!init) init = exprstmt();
        if (init) {
            ZuiExpr* cond = expression();
            init->next = cond;
            if (skipto(ZuiToken::Semicolon, nullptr)) {
                ZuiExpr* semi = take();
                semi->left = cond;
                semi->right = expression();
                init->next = semi;
            }
        }
        node->left = init;
        if (skipto(ZuiToken::RParen, nullptr)) getToken();
        node->right = statement();
        break;
    }
    default: // "while" and "switch"
        node->left = pexpression();
        node->right = statement();
        break;
    }
    m_currentLoop = outerLoop;
    return node;
}

ZuiExpr* ZuiCmplr::jump() {
    if (!(K::attributes(m_token.id) & K::Jump)) return nullptr;
    ZuiExpr* node = take();
    ZuiExpr* semi = nullptr;
    switch (node->id) {
    case ZuiToken::Break:
    case ZuiToken::Continue:
        // A switch counts as a loop for both.
        if (!m_currentLoop) report("%LE%s outside of loop\n", node->src, node->text.text());
        if (skipto(ZuiToken::Semicolon, nullptr)) node->right = semi = new ZuiExpr(m_token);
        break;
    case ZuiToken::Goto:
        if (!skipto(ZuiToken::Identifier, nullptr)) return node;
        node->right = take();
        if (skipto(ZuiToken::Semicolon, nullptr)) node->right->next = semi = new ZuiExpr(m_token);
        break;
    default: { // "return"
        ZuiExpr* value = binary(0);
        if (skipto(ZuiToken::Semicolon, nullptr)) semi = new ZuiExpr(m_token);
        node->right = append(value, semi);
        break;
    }
    }
    if (semi) getToken();
    return node;
}
