// Value substitution: what a script gives a plug (an assignment to a plug, an argument for a
// plug parameter, the initial value of a plug variable, a value returned by top-level code)
// is not computed but kept as the text of its expression, which the plug compiles in its
// own node's scope and computes again whenever what it names changes. The script's own
// variables do not exist there, nor live as long as the node: their values are spliced in.
// substituteValues replaces the expression by a string expression that yields, when the
// statement runs, the source text with every such variable replaced by the text of its
// value ("str", which writes numbers so that they read back the same, negative ones in
// parentheses, and texts as escaped literals); names of plugs and nodes stay as they are.
//
// What it hands on: a checked tree of string constants, "str" nodes and "+" nodes joining
// texts, in place of the expression.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using K = ZuiToken;

// A string literal whose value is the text: the text is written as a quoted, escaped
// literal, so that the constant reads back exactly.
ZuiExpr* textNode(const std::string& text, const ZuiSrc& src) {
    ZuiName t = ZuiName::getString(text.data(), unsigned(text.size()));
    ZuiName quoted = "\"" + ZuiLex::unprocessString(t) + "\"";
    return new ZuiExpr(ZuiToken(K::StringConst, src, quoted));
}

ZuiExpr* joinNode(ZuiExpr* left, ZuiExpr* right) {
    ZuiExpr* p = new ZuiExpr(ZuiToken(K::Plus, ZuiSrc(), ZuiToken::getTokenName(K::Plus)));
    p->left = left;
    p->right = right;
    return p;
}

} // namespace

void ZuiCmplr::findLocalIds(ZuiExpr* e, ZuiPArray<ZuiExpr>* out) {
    std::vector<ZuiExpr*> stack;
    if (e) stack.push_back(e);
    while (!stack.empty()) {
        ZuiExpr* n = stack.back();
        stack.pop_back();
        if (n->next) stack.push_back(n->next);
        // Callees, assignment targets and member names are never the caller's variables.
        const bool skipLeft = (K::attributes(n->id) & K::AssignOp) || n->id == K::LParen ||
                              n->id == K::Dot || n->id == K::Arrow;
        if (n->left && !skipLeft) stack.push_back(n->left);
        if (n->flags & ZuiExpr::TypeExpr) continue;
        // Nor are names after "::", "." and "->", or the name of an environment variable.
        const bool skipRight =
            n->id == K::ColonColon || n->id == K::Dot || n->id == K::Arrow || n->id == K::Dollar;
        if (n->right && !skipRight) stack.push_back(n->right);
        if (n->id != K::Identifier) continue;
        ZuiSymbol* s = m_scope->find(n->text, ZuiScope::Variables, 0, m_compiledPlug);
        if (!s || (s->flags & (ZuiSymbol::Refers | ZuiSymbol::Temporary))) continue;
        const ZuiType& t = s->type;
        if (t.isPlug() || t.isStruct() || t.isUnion()) continue;
        if (t.isAddr() && !t.isString()) continue;
        out->append(n);
    }
}

void ZuiCmplr::substituteValues(ZuiExpr*& e, int isString) {
    ZuiSrc at;
    const ZuiName source = e->getSource(&at);
    std::string text(source.text(), source.length());
    if (isString) text = ": " + text;
    const ZuiLex* lexer = at.file.isNull() ? nullptr : ZuiLex::find(at.file);
    // Offsets in the text are source offsets: the prefix lies before the source.
    long start = lexer ? lexer->offsetOf(at) : -1;
    const bool known = start >= 0;
    if (known && isString) start -= 2;

    ZuiExpr* result = textNode(text, at);
    result->next = e->next;
    e->next = nullptr;

    // Without its source the text is kept as it is.
    if (known) {
        struct Use {
            long offset;
            ZuiExpr* id;
        };
        std::vector<Use> uses;
        ZuiPArray<ZuiExpr> ids;
        findLocalIds(e, &ids);
        const long end = start + long(text.size());
        for (ZuiExpr* id : ids) {
            if (id->src.file != at.file) continue;
            long o = lexer->offsetOf(id->src);
            if (o < start || o + long(id->text.length()) > end) continue;
            uses.push_back(Use{o, id});
        }
        std::sort(uses.begin(), uses.end(),
                  [](const Use& a, const Use& b) { return a.offset < b.offset; });

        // The slot holds the piece of text in which the next name lies.
        ZuiExpr** slot = &result;
        std::string piece = text;
        long pieceAt = start;
        long previous = -1;
        for (const Use& u : uses) {
            const long rel = u.offset - pieceAt;
            const size_t len = u.id->text.length();
            if (u.offset == previous || rel < 0 || size_t(rel) + len > piece.size()) continue;
            previous = u.offset;
            ZuiExpr* name = new ZuiExpr(ZuiToken(K::Identifier, u.id->src, u.id->text));
            ZuiExpr* value =
                new ZuiExpr(ZuiToken(K::Str, ZuiSrc(), ZuiToken::getTokenName(K::Str)));
            value->right = name;
            const std::string rest = piece.substr(size_t(rel) + len);
            ZuiExpr* old = *slot;
            ZuiExpr* replacement =
                rel == 0 ? value
                         : joinNode(textNode(piece.substr(0, size_t(rel)), old->src), value);
            replacement->next = old->next;
            old->next = nullptr;
            old->unref();
            *slot = replacement;
            if (rest.empty()) {
                piece.clear();
                pieceAt = u.offset + long(len);
                continue;
            }
            ZuiSrc after(u.id->src.file, u.id->src.line, u.id->src.column + unsigned(len));
            ZuiExpr* join = joinNode(*slot, textNode(rest, after));
            join->next = (*slot)->next;
            (*slot)->next = nullptr;
            *slot = join;
            slot = &join->right;
            piece = rest;
            pieceAt = u.offset + long(len);
        }
    }
    semcheck(result);
    e->unref();
    e = result;
}
