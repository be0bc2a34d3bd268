// The interpreter of the script language. Compiled code is the checked expression tree
// itself, every node carrying the micro-operation the code generator chose for it; the
// interpreter walks the tree in post-order (left operands, right operands, then the node's
// own operation, then the next node of the list, or a branch target) over a stack of 8-byte
// value slots. An evaluation context runs its list many times, so it has the list decoded
// once into a flat array of the same operations in the same order (see "The decoded form"
// below), which runs without the walk's recursion and per-node checks and falls back to the
// walk for what it does not decode.
//
// The walk re-enters itself whenever an operation reads or writes a plug or calls C code
// (a plug's expression, a node's evaluation, a C function evaluating script text), and the
// nested evaluation grows the same stack, whose array may then move. So positions in the
// stack are held as indices and slots are addressed afresh after every operation that may
// re-enter; `depth` is kept equal to the walk's top, so a nested evaluation starts above it.
//
// Operations with no C meaning are given a defined one (ZuiArith.h): no script expression
// traps or reads outside its values.
#include "ZuiInterp.h"

#include "ZuiScope.h"
#include "ZuiStack.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZuiInterp {

void growStack(Stack* st, int top) {
    int capacity = st->capacity ? st->capacity : firstSlots;
    while (capacity - top < minFreeSlots) capacity += growSlots;
    if (capacity == st->capacity) return;
    void* slots = realloc(st->slots, size_t(capacity) * sizeof(ZuiValue));
    if (!slots) {
        ZuiSys::error("%Ememory allocation failed\n");
        ZuiSys::exit(1);
    }
    st->slots = static_cast<ZuiValue*>(slots);
    st->capacity = capacity;
}

const char* stackLimit() {
    return ZuiStack::limit(stackReserve);
}

namespace {

// The frames that a walk gave to the scopes of its nodes. A node that owns a scope with a
// frame gets a fresh zeroed frame the first time the walk reaches it; the frame serves the
// node and the rest of the list (a loop that comes back to the node keeps it) and is freed
// when the walk of the list ends. A new walk of the same node (a recursive call) gets a
// frame of its own.
//
// Such a frame belongs to the thread that runs the walk, never to the scope: workers that
// call the same script function at once (per-pixel expressions calling a function of the
// script) each have their own locals. The walks of a thread chain their frames, newest
// first, and a variable of a frame finds the newest frame of its scope on its own thread
// (keyed by the scope's frame word, which the variable's symbol holds), else the scope's
// own static frame.
class Frames {
public:
    Frames() = default;
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    ~Frames() {
        if (m_linked) t_newest = m_older;
        for (Entry& f : m_entries) free(f.frame);
    }
    void enter(ZuiExpr* e) {
        ZuiScope* s = e->scope;
        if (s->getFrameSize() <= 0 || (s->getFlags() & ZuiScope::StaticFrame)) return;
        for (const Entry& f : m_entries)
            if (f.node == e) return;
        void* frame = calloc(1, size_t(s->getFrameSize()));
        if (!frame) {
            ZuiSys::error("%Ememory allocation failed\n");
            ZuiSys::exit(1);
        }
        m_entries.push_back(Entry{e, s->getFrameWord(), frame});
        // Walks nest strictly, so the chain stays newest first: a walk links itself when it
        // makes its first frame, and unlinks when it ends, after every walk it started.
        if (!m_linked) {
            m_older = t_newest;
            t_newest = this;
            m_linked = true;
        }
    }
    // The frame that a variable's frame word stands for on this thread.
    static char* find(void* const* word) {
        for (const Frames* w = t_newest; w; w = w->m_older)
            for (size_t i = w->m_entries.size(); i-- > 0;)
                if (w->m_entries[i].word == word) return static_cast<char*>(w->m_entries[i].frame);
        return static_cast<char*>(*word);
    }

private:
    struct Entry {
        ZuiExpr* node;
        void* const* word; // the frame word of the node's scope
        void* frame;
    };
    std::vector<Entry> m_entries;
    const Frames* m_older = nullptr;
    bool m_linked = false;
    // The newest walk of this thread that made a frame.
    static thread_local const Frames* t_newest;
};

thread_local const Frames* Frames::t_newest = nullptr;

} // namespace

char* currentFrame(void* const* word) {
    return Frames::find(word);
}

int walkList(Stack* st, ZuiExpr* e, int top, Context& c, const char* limit) {
    if (limit) {
        if (static_cast<const char*>(__builtin_frame_address(0)) < limit) {
            if (e) ZuiSys::error("%LEexpression nested too deeply\n", &e->src);
            c.state = Failed;
            return top;
        }
    }
    Frames frames;
    while (e && c.state == Running) {
        st->depth = top;
        if (st->capacity - top < minFreeSlots) growStack(st, top);
        if (e->ucode < 0 || (e->flags & ZuiExpr::Skip)) {
            e = e->next;
            continue;
        }
        if (e->scope) frames.enter(e);
        if (e->left) {
            top = walkList(st, e->left, top, c, limit);
            if (c.state != Running) break;
        }
        if (e->ucode == ZuiU::code(ZuiU::At, ZuiU::None)) {
            // The time that the left operands computed applies while the right ones run.
            float t = st->slots[--top].f;
            int wasSet = c.timeSet;
            float was = c.timeValue;
            c.timeSet = 1;
            c.timeValue = t;
            if (e->right) top = walkList(st, e->right, top, c, limit);
            c.timeSet = wasSet;
            c.timeValue = was;
            if (c.state != Running) break;
            e = e->next;
            continue;
        }
        if (e->right) {
            top = walkList(st, e->right, top, c, limit);
            if (c.state != Running) break;
        }
        st->depth = top;
        Walk w{st, c, limit, top, e->next};
        perform(w, e);
        top = w.top;
        e = w.next;
    }
    st->depth = top;
    return top;
}

// ---------------------------------------------------------------------------------------
// The decoded form. A list that an evaluation context runs again and again is decoded once
// into a flat array of instructions in the walk's order (a node's left operands, its right
// operands, the node), each holding the handler of its operation for its suffix, so that
// running it costs one indirect call per operation: no recursion per operand list, no
// legality look-up and no suffix switch. A code that the interpreter does not perform
// decodes into an instruction that reports it when reached, as the walk does. Branch
// targets become instruction positions: a branch to a node of its list goes to the first
// instruction of that node's operands, a branch to the end of its list to the end of the
// list's instructions.
//
// What needs the walk's bookkeeping is not decoded: nodes owning a scope (their frames are
// the walk's), the time shift, branches whose target lies outside their list, and trees
// nested deeper than the decoder goes. Such a list is walked as a tree. Script functions,
// plug reads and C calls re-enter the interpreter as before: `depth` is synchronised by
// the operations that may start a nested evaluation, and the thread's stack is checked by
// the walk that the nested evaluation starts.

// How deep the decoder follows operand lists; a deeper tree is walked (and reported when too
// deep for the thread's stack, as before).
const int maxDecodeDepth = 200;

} // namespace ZuiInterp

using namespace ZuiInterp;

struct ZuiExpr::Decoded {
    ZuiExpr* list = nullptr;
    std::vector<Ins> code;
    std::vector<std::unique_ptr<CallSite>> sites;
};

namespace {

typedef ZuiExpr::Decoded Decoded;

bool isBranch(ZuiUCode code) {
    int op = ZuiU::opOf(code);
    return ZuiU::check(code) == ZuiU::Valid &&
           (op == ZuiU::Beq || op == ZuiU::Bne || op == ZuiU::Jmp);
}

// Appends the instructions of the list that starts at e; false when the list needs the walk.
bool decodeList(Decoded& d, ZuiExpr* list, int level) {
    if (level > maxDecodeDepth) return false;
    // Where each node of the list starts, and the branches to resolve once the list's end is
    // known.
    std::unordered_map<const ZuiExpr*, size_t> starts;
    std::vector<std::pair<size_t, ZuiExpr*>> branches;
    for (ZuiExpr* e = list; e; e = e->next) {
        if (!starts.emplace(e, d.code.size()).second) return false; // a list that loops
        if (e->ucode < 0 || (e->flags & ZuiExpr::Skip)) continue;
        if (e->scope || e->ucode == ZuiU::code(ZuiU::At, ZuiU::None)) return false;
        if (e->left && !decodeList(d, e->left, level + 1)) return false;
        if (e->right && !decodeList(d, e->right, level + 1)) return false;
        Ins ins;
        ins.e = e;
        ins.jump = 0;
        ins.run = ZuiU::check(e->ucode) == ZuiU::Valid ? handlerOf(e->ucode) : badCode;
        if (isBranch(e->ucode)) {
            // A branch goes to what its field holds; fields are linked by now.
            if (!e->symbol) return false;
            ZuiExpr** field = static_cast<ZuiExpr**>(e->symbol->value.ptr);
            branches.emplace_back(d.code.size(), field ? *field : nullptr);
        } else if (ZuiU::opOf(e->ucode) == ZuiU::CCall && ins.run != badCode) {
            d.sites.emplace_back(new CallSite);
            ins.site = d.sites.back().get();
        }
        d.code.push_back(ins);
    }
    size_t end = d.code.size();
    for (const auto& b : branches) {
        size_t to = end;
        if (b.second) {
            auto it = starts.find(b.second);
            if (it == starts.end()) return false;
            to = it->second;
        }
        d.code[b.first].jump = ptrdiff_t(to) - ptrdiff_t(b.first);
    }
    return true;
}

int runDecoded(const Decoded& d, Stack* st, int top, Context& c, const char* limit) {
    if (limit && static_cast<const char*>(__builtin_frame_address(0)) < limit) {
        ZuiSys::error("%LEexpression nested too deeply\n", &d.list->src);
        c.state = Failed;
        return top;
    }
    Walk w{st, c, limit, top, nullptr};
    const Ins* i = d.code.data();
    const Ins* end = i + d.code.size();
    while (i != end && c.state == Running) {
        if (st->capacity - w.top < minFreeSlots) growStack(st, w.top);
        i = i->run(w, i);
    }
    st->depth = w.top;
    return w.top;
}

} // namespace

ZuiExpr::Stack::~Stack() {
    free(slots);
}

namespace {

// Each thread's default stack, made at its first use, so that workers that evaluate without
// a stack of their own never share one. It is freed when its thread ends; an evaluation
// after that (while the process ends, plugs may still be evaluated) gets a new one, which
// is then kept.
thread_local ZuiExpr::Stack* t_defaultStack = nullptr;
thread_local bool t_threadEnding = false;
struct DefaultStackRelease {
    ~DefaultStackRelease() {
        t_threadEnding = true;
        delete t_defaultStack;
        t_defaultStack = nullptr;
    }
};
thread_local DefaultStackRelease t_defaultStackRelease;

} // namespace

ZuiExpr::Stack* ZuiExpr::getDefaultStack() {
    if (!t_defaultStack) {
        t_defaultStack = new Stack;
        // Using the releaser registers its destructor with the thread's exit.
        if (!t_threadEnding) (void)&t_defaultStackRelease;
    }
    return t_defaultStack;
}

int ZuiExpr::evalExpr(Stack* stack, int top, ZuiExContext& context) {
    return walkList(stack, this, top, context, stackLimit());
}

ZuiExpr::Decoded* ZuiExpr::decode() {
    Decoded* d = new Decoded;
    d->list = this;
    if (decodeList(*d, this, 0)) return d;
    delete d;
    return nullptr;
}

void ZuiExpr::release(Decoded* code) {
    delete code;
}

ZuiValue ZuiExpr::completeEval(Stack* stack, ZuiExContext& context) {
    return completeEval(stack, context, nullptr);
}

ZuiValue ZuiExpr::completeEval(Stack* stack, ZuiExContext& context, const Decoded* code) {
    if (!stack) stack = getDefaultStack();
    if (!stack->slots) growStack(stack, stack->depth);
    int entry = stack->depth;
    int top = code && code->list == this ? runDecoded(*code, stack, entry, context, stackLimit())
                                         : evalExpr(stack, entry, context);
    ZuiValue v;
    v.bits = 0;
    if (top > entry) v = stack->slots[entry];
    stack->depth = entry;
    return v;
}

ZuiValue ZuiExpr::eval(Stack* stack) {
    ZuiExContext context;
    return completeEval(stack, context);
}

ZuiValue ZuiExpr::eval(float time, Stack* stack) {
    ZuiExContext context;
    context.timeSet = 1;
    context.timeValue = time;
    return completeEval(stack, context);
}
