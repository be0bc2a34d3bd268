// Expression nodes: construction, deep copies and the reference-counted lifetime of trees,
// walks by source position, source texts, call signatures and the parse listing. Every walk
// keeps an explicit stack, so that a deep tree costs heap, not call stack.
#include "ZuiExpr.h"

#include "ZuiLex.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

ZUI_DEFINE_POOL(ZuiExpr, 64, 0);
// A script keeps several expression nodes per statement: the 32-bit members pair up so that
// no 8-byte slot is half padding.
static_assert(sizeof(void*) != 8 || sizeof(ZuiExpr) == 96, "an expression node fits 96 bytes");

namespace {

// Symbol flag owned by the compiler: the symbol is used.
const unsigned symbolUsed = 0x20;

// Source positions in reading order: line, then column.
bool before(const ZuiSrc& a, const ZuiSrc& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// Calls visit on every node of the tree, each node after its left, right and next.
template <class F> void postOrder(const ZuiExpr* root, F visit) {
    struct Frame {
        const ZuiExpr* node;
        int stage;
    };
    std::vector<Frame> stack;
    if (root) stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const ZuiExpr* n = f.node;
        const ZuiExpr* child = nullptr;
        switch (f.stage++) {
        case 0:
            child = n->left;
            break;
        case 1:
            child = n->right;
            break;
        case 2:
            child = n->next;
            break;
        default:
            stack.pop_back();
            visit(n);
            continue;
        }
        if (child) stack.push_back({child, 0});
    }
}

// Appends left, the node, right, then next (when withNext), for the node and below. The
// nodes gather in a vector, which grows by doubling: a pool array grows by a fixed step past
// its size classes, which the address-sanitizer build's realloc (a copy at every step) makes
// quadratic on trees of hundreds of thousands of nodes.
void inOrder(const ZuiExpr* root, bool withNext, std::vector<const ZuiExpr*>& out) {
    struct Frame {
        const ZuiExpr* node;
        int stage;
    };
    std::vector<Frame> stack;
    if (root) stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const ZuiExpr* n = f.node;
        const ZuiExpr* child = nullptr;
        switch (f.stage++) {
        case 0:
            child = n->left;
            break;
        case 1:
            out.push_back(n);
            child = n->right;
            break;
        case 2:
            // The root's own list is left out when asked.
            if (withNext || stack.size() > 1) child = n->next;
            break;
        default:
            stack.pop_back();
            continue;
        }
        if (child) stack.push_back({child, 0});
    }
}

} // namespace

ZuiExpr::ZuiExpr(const ZuiToken& token)
    : id(token.id), flags(0), src(token.src), text(token.name), left(nullptr), right(nullptr),
      next(nullptr), symbol(nullptr), scope(nullptr), ucode(-1), genWord(0), uhead(this) {}

ZuiExpr* ZuiExpr::shallowCopy(const ZuiExpr& from) {
    ZuiExpr* e = new ZuiExpr(ZuiToken(from.id, from.src, from.text));
    e->flags = from.flags & (TypeExpr | Addressable);
    return e;
}

ZuiExpr::ZuiExpr(const ZuiExpr& from, int withNext)
    : ZuiExpr(ZuiToken(from.id, from.src, from.text)) {
    flags = from.flags & (TypeExpr | Addressable);
    // Each job copies the operands of a node into its copy; chains are copied in a loop.
    struct Job {
        const ZuiExpr* from;
        ZuiExpr* to;
    };
    std::vector<Job> jobs;
    auto copyChain = [&jobs](const ZuiExpr* f, ZuiExpr** slot) {
        for (; f; f = f->next) {
            ZuiExpr* c = shallowCopy(*f);
            *slot = c;
            slot = &c->next;
            jobs.push_back({f, c});
        }
    };
    jobs.push_back({&from, this});
    if (withNext) copyChain(from.next, &next);
    while (!jobs.empty()) {
        Job j = jobs.back();
        jobs.pop_back();
        copyChain(j.from->left, &j.to->left);
        copyChain(j.from->right, &j.to->right);
    }
}

ZuiExpr::~ZuiExpr() {
    releaseChildren();
    if (scope && !(flags & KeepScope)) delete scope;
}

void ZuiExpr::releaseChildren() {
    // The nodes to delete are stacked through their uhead fields, which nothing reads once a
    // node is going; a node still referenced elsewhere only loses one reference.
    //
    // Nodes are deleted as a recursive destruction would delete them: every node after the
    // nodes below it. A node's scope encloses the scopes of the nodes below it, and its type
    // records (struct tags, functions) are freed once their symbols go with it, so it must
    // outlive the inner scopes whose symbols are typed with those records. The stack yields
    // the nodes parents first; each one popped is put at the head of a second list, through
    // the same field, which therefore holds them children first.
    ZuiExpr* stack = nullptr;
    ZuiExpr* doomed = nullptr;
    auto drop = [&stack](ZuiExpr*& slot) {
        ZuiExpr* n = slot;
        slot = nullptr;
        if (!n) return;
        unsigned refs = n->getRefs();
        if (refs > 0) {
            if (refs != maxRefs) n->setRefs(refs - 1);
            return;
        }
        n->uhead = stack;
        stack = n;
    };
    drop(next);
    drop(right);
    drop(left);
    while (ZuiExpr* n = stack) {
        stack = n->uhead;
        drop(n->next);
        drop(n->right);
        drop(n->left);
        n->uhead = doomed;
        doomed = n;
    }
    while (ZuiExpr* n = doomed) {
        doomed = n->uhead;
        n->uhead = n;
        delete n; // its operands are gone: only its scope is left to delete
    }
}

void ZuiExpr::ref() {
    unsigned refs = getRefs();
    if (refs != maxRefs) setRefs(refs + 1);
}

void ZuiExpr::unref() {
    unsigned refs = getRefs();
    if (refs == 0) {
        delete this;
        return;
    }
    if (refs != maxRefs) setRefs(refs - 1);
}

ZuiExpr* ZuiExpr::getLast() {
    ZuiExpr* e = this;
    while (e->next) e = e->next;
    return e;
}

const ZuiExpr* ZuiExpr::getLast() const {
    const ZuiExpr* e = this;
    while (e->next) e = e->next;
    return e;
}

void ZuiExpr::getAllChildren(ZuiPArray<const ZuiExpr>& out) const {
    std::vector<const ZuiExpr*> nodes;
    inOrder(this, true, nodes);
    const unsigned from = out.getCount();
    out.resize(from + unsigned(nodes.size()));
    std::copy(nodes.begin(), nodes.end(), out.begin() + from);
}

const ZuiExpr* ZuiExpr::findFirstExpr(const ZuiExpr* tree, const ZuiExpr* best) {
    postOrder(tree, [&best](const ZuiExpr* n) {
        if (n->src.file.isNull()) return;
        if (!best || before(n->src, best->src)) best = n;
    });
    return best;
}

const ZuiExpr* ZuiExpr::findLastExpr(const ZuiExpr* tree, const ZuiExpr* best) {
    postOrder(tree, [&best](const ZuiExpr* n) {
        if (n->src.file.isNull()) return;
        if (!best || before(best->src, n->src)) best = n;
    });
    return best;
}

ZuiName ZuiExpr::getSource(ZuiSrc* position) const {
    // The nodes of the expression that come from the same source as its first named node:
    // trees that the semantic pass grafts from elsewhere (default values) are left out.
    std::vector<const ZuiExpr*> nodes;
    inOrder(this, false, nodes);
    ZuiName file;
    if (!src.file.isNull()) {
        file = src.file;
    } else {
        for (const ZuiExpr* n : nodes) {
            if (!n->src.file.isNull()) {
                file = n->src.file;
                break;
            }
        }
    }
    // Nodes that the semantic pass hangs over an operand take its position without being
    // its text: conversions, plug reads, texts of values, copies of a target.
    auto madeOver = [](const ZuiExpr* n) {
        switch (n->id) {
        case ZuiToken::Cvt:
        case ZuiToken::Str:
        case ZuiToken::Dup:
        case ZuiToken::Pop:
        case ZuiToken::Mkp:
            return true;
        case ZuiToken::Star:
            return !n->left && n->right && n->right->src.line == n->src.line &&
                   n->right->src.column == n->src.column && n->right->src.file == n->src.file;
        default:
            return false;
        }
    };
    const ZuiExpr* first = nullptr;
    const ZuiExpr* last = nullptr;
    for (const ZuiExpr* n : nodes) {
        if (n->src.file != file || file.isNull() || madeOver(n)) continue;
        if (!first || before(n->src, first->src)) first = n;
        if (!last || before(last->src, n->src)) last = n;
    }

    if (const ZuiLex* lexer = first ? ZuiLex::find(file) : nullptr) {
        long b = lexer->offsetOf(first->src);
        long l = lexer->offsetOf(last->src);
        size_t e = l < 0 ? 0 : size_t(l) + last->text.length();
        if (b >= 0 && l >= b && e <= lexer->getLength()) {
            const char* s = lexer->getSource();
            size_t from = size_t(b);
            ZuiSrc at = first->src;
            if (id == ZuiToken::OpenBlock) {
                // The inside of a double-brace block, without the braces and the blanks and
                // tabs next to them; they lie on the lines of the braces.
                if (e - from >= 2 && s[from] == '{' && s[from + 1] == '{') from += 2;
                if (e - from >= 2 && s[e - 1] == '}' && s[e - 2] == '}') e -= 2;
                while (from < e && (s[from] == ' ' || s[from] == '\t')) from++;
                while (e > from && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
                at.column += unsigned(from - size_t(b));
            }
            if (position) *position = at;
            return ZuiName::getString(s + from, unsigned(e - from));
        }
    }

    // The source is gone: the tokens in source order, joined by blanks.
    std::vector<const ZuiExpr*> named;
    for (const ZuiExpr* n : nodes)
        if (!n->src.file.isNull() && !madeOver(n)) named.push_back(n);
    std::stable_sort(named.begin(), named.end(),
                     [](const ZuiExpr* a, const ZuiExpr* b) { return before(a->src, b->src); });
    std::string t;
    for (const ZuiExpr* n : named) {
        if (!t.empty()) t.push_back(' ');
        t.append(n->text.text(), n->text.length());
    }
    if (position) *position = ZuiSrc();
    return ZuiName::getString(t.data(), unsigned(t.size()));
}

ZuiName ZuiExpr::getArgString() const {
    std::string s;
    for (const ZuiExpr* e = this; e; e = e->next) {
        ZuiId k = e->type.unQual().getId();
        char letter = k == ZuiToken::Float ? 'F' : k == ZuiToken::Double ? 'D' : 'I';
        s.insert(s.begin(), letter);
    }
    return ZuiName::getString(s.data(), unsigned(s.size()));
}

void ZuiExpr::makePlug() {
    std::vector<ZuiExpr*> stack{this};
    while (!stack.empty()) {
        ZuiExpr* e = stack.back();
        stack.pop_back();
        if (e->type.getId() != ZuiToken::Invalid && !e->type.isPlug()) e->type = e->type.plugOf();
        if (e->symbol && e->symbol->type.getId() != ZuiToken::Invalid) {
            if (!e->symbol->type.isPlug()) e->symbol->type = e->symbol->type.plugOf();
            e->symbol->flags |= symbolUsed | ZuiSymbol::Refers;
        }
        for (ZuiExpr* c : {e->left, e->right, e->next})
            if (c) stack.push_back(c);
    }
}

void ZuiExpr::printP(int depth) const {
    struct Frame {
        const ZuiExpr* node;
        int depth;
    };
    std::vector<Frame> stack{{this, depth}};
    std::string line;
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const ZuiExpr* e = f.node;
        line.assign(size_t(std::max(f.depth, 0)), '.');
        char id[16];
        snprintf(id, sizeof id, "(%3d) ", e->id);
        line += id;
        line.append(e->text.text(), e->text.length());
        line += " (";
        if (e->symbol) {
            ZuiName t = e->symbol->type.getShortName();
            line.append(t.text(), t.length());
        } else {
            line += "none";
        }
        line += ")";
        ZuiSys::error("%D%s\n", line.c_str());
        // Operands one level deeper, then the list at the node's own depth.
        if (e->next) stack.push_back({e->next, f.depth});
        if (e->right) stack.push_back({e->right, f.depth + 1});
        if (e->left) stack.push_back({e->left, f.depth + 1});
    }
}

int ZuiExpr::printU(int counter) const {
    enum Step { Visit, Line, End };
    struct Action {
        Step step;
        const ZuiExpr* node;
    };
    std::vector<Action> stack{{Visit, this}};
    while (!stack.empty()) {
        Action a = stack.back();
        stack.pop_back();
        const ZuiExpr* e = a.node;
        if (a.step == Line) {
            ZuiName name = e->getUName();
            if (e->uhead != e) {
                ZuiSys::error(":  : %s\n", name.text());
            } else {
                ZuiSys::error(": %d: %s\n", counter, name.text());
                counter++;
            }
            continue;
        }
        if (a.step == End) {
            ZuiSys::error(": end %s\n", e->text.text());
            continue;
        }
        // A node, then the rest of its list.
        if (e->next) stack.push_back({Visit, e->next});
        if (e->ucode >= 0) {
            stack.push_back({Line, e});
            if (e->right) stack.push_back({Visit, e->right});
            if (e->left) stack.push_back({Visit, e->left});
        } else if (e->type.isFunc() && e->right && e->right->id == ZuiToken::LBrace) {
            ZuiSys::error(": bgn %s\n", e->text.text());
            stack.push_back({End, e});
            stack.push_back({Visit, e->right});
        }
    }
    return counter;
}

void ZuiExpr::print(int code) const {
    if (code)
        uhead->printU(0);
    else
        printP(0);
}
