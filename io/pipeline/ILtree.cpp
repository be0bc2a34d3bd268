// Operator trees: construction, destruction and labels.
#include "ILtree.h"

#include "XLexpr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace {

// The trees alive, so that an arbitrary default object can be told from a tree.
std::mutex& liveLock() {
    // Neither the lock nor the set below is ever deleted, so a tree destroyed during program exit
    // can still unregister itself.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::unordered_set<const void*>& liveTrees() {
    static std::unordered_set<const void*>* set = new std::unordered_set<const void*>;
    return *set;
}

} // namespace

ILtree::ILtree()
    : nodes(&ILfx::next, &ILfx::pred), chainend(nullptr), passcount(0), time(1.0f),
      labels(&ILlabel::next, &ILlabel::pred), lsymb(nullptr), level(0), maxthreads(0),
      groups(&Group::next, &Group::pred), groupcount(0) {
    def("OptimizerLevel", "2");
    // The frame time lives in the tree's own scope.
    scope.sptr("t", -1)->values[0] = time;
    // Registration comes last, so live() does not report a tree whose constructor is still at
    // work.
    std::lock_guard<std::mutex> hold(liveLock());
    liveTrees().insert(this);
}

// Compares addresses without touching the object, so any pointer may be asked about. The lock
// covers the lookup alone; keeping the tree alive afterwards is up to the caller.
ILtree* ILtree::live(void* object) {
    if (!object) return nullptr;
    std::lock_guard<std::mutex> hold(liveLock());
    return liveTrees().count(object) ? static_cast<ILtree*>(object) : nullptr;
}

ILtree::~ILtree() {
    {
        std::lock_guard<std::mutex> hold(liveLock());
        liveTrees().erase(this);
    }
    while (ILlabel* l = labels.head) {
        labels.remove(l);
        delete l;
    }
    while (Group* g = groups.head) {
        groups.remove(g);
        delete g;
    }
    // An operator's deletion takes it off the list, and may delete others of the list
    // (the branches of its fan-out), so the head is read anew each time.
    while (ILfx* fx = nodes.head) {
        // Unlinked and cut off from the tree before the delete, so the operator's destructor finds
        // no tree to go back to.
        nodes.remove(fx);
        fx->tree = nullptr;
        delete fx;
    }
}

ILlabel* ILtree::addlabel(ILfx* fx, const char* text) {
    ILlabel* l = new ILlabel(fx, text);
    labels.append(l);
    return l;
}

// "__input__" in any case means the first operator and hides a label of that name; other labels
// match exactly. Since addlabel() accepts duplicates, the oldest one wins.
ILfx* ILtree::getlabel(const char* text) const {
    if (strcasecmp(text, "__input__") == 0) return nodes.head;
    for (ILlabel* l = labels.head; l; l = l->next)
        if (std::strcmp(l->text, text) == 0) return l->fx;
    return nullptr;
}

// The pointer is looked up before use, so one that is not in the list is ignored.
void ILtree::dellabel(void* label) {
    for (ILlabel* l = labels.head; l; l = l->next)
        if (l == label) {
            labels.remove(l);
            delete l;
            return;
        }
}

void ILtree::delfxlabels(ILfx* fx) {
    for (ILlabel* l = labels.head; l;) {
        ILlabel* next = l->next;
        if (l->fx == fx) {
            labels.remove(l);
            delete l;
        }
        l = next;
    }
}

// The returned text belongs to the label and lasts only as long as it does.
const char* ILtree::tmplabel(ILfx* fx) {
    char text[32];
    std::snprintf(text, sizeof text, "$%d", ILlabel::nexttmp());
    return addlabel(fx, text)->text;
}

// Removes the tree's references to an operator, whose own links must still be intact. The chain
// end falls back to the operator before it, later operators' chainprev bypasses it, and a group
// that started at it loses its mark, so popgroup() answers "__input__" for it.
void ILtree::forget(ILfx* fx) {
    if (chainend == fx) chainend = fx->issource || fx->islink ? fx->chainprev : fx->input;
    for (ILfx* n = nodes.head; n; n = n->next)
        if (n->chainprev == fx) n->chainprev = fx->chainprev;
    for (Group* g = groups.head; g; g = g->next)
        if (g->mark == fx) g->mark = nullptr;
}

// ---- building -----------------------------------------------------------------------------

void ILtree::append(ILfx* fx) {
    // Sources and links take no input from the chain, so the previous end is only remembered in
    // chainprev, for forget() and popgroup() to step back through.
    if (fx->issource || fx->islink)
        fx->chainprev = chainend;
    else if (chainend)
        fx->connect(chainend);
    chainend = fx;
    nodes.append(fx);
    fx->settree(this);
}

void ILtree::prepend(ILfx* fx) {
    // The old head must be connected before the list changes, as nodes.head is the new operator
    // afterwards.
    if (nodes.head) nodes.head->connect(fx);
    nodes.prepend(fx);
    fx->settree(this);
    if (!chainend) chainend = fx;
}

// Takes the input from a label instead of the chain end. An unknown label fails before the
// operator is registered, so it then remains the caller's.
int ILtree::add(ILfx* fx, const char* label) {
    if (!fx->issource && !fx->islink && label && strcasecmp(label, "__input__") != 0) {
        ILfx* in = getlabel(label);
        if (!in) {
            std::fprintf(stderr, "%s: unknown label\n", label);
            return -1;
        }
        fx->connect(in);
    }
    if (lsymb) fx->scope.dup(lsymb);
    chainend = fx;
    nodes.append(fx);
    fx->settree(this);
    return 0;
}

// Hands back the previous symbols so that the caller can restore them.
XLsymb* ILtree::setlsymb(XLsymb* s) {
    XLsymb* old = lsymb;
    lsymb = s;
    return old;
}

int ILtree::pkgLevel() {
    level = 0;
    // The first operator's level is taken whatever its value, so a tree with only negative levels
    // does not report 0; an empty tree does.
    for (ILfx* fx = nodes.head; fx; fx = fx->next)
        if (fx == nodes.head || fx->pkglevel > level) level = fx->pkglevel;
    return level;
}

// A missing pixel size counts as 1. With "XPixelSize" at 2, a factor of 0.5 gives 1; without the
// property, the factor itself becomes the default.
void ILtree::multpixelsize(float fx, float fy) {
    const char* names[2] = {"XPixelSize", "YPixelSize"};
    float factors[2] = {fx, fy};
    for (int i = 0; i < 2; i++) {
        const char* text = get(names[i]);
        if (text)
            set(names[i], float(std::atof(text)) * factors[i]);
        else
            def(names[i], factors[i]);
    }
}

// ---- groups -------------------------------------------------------------------------------

ILlabel* ILtree::pushgroup() {
    groupcount++;
    Group* g = new Group{nullptr, nullptr, chainend, {}};
    std::snprintf(g->text, sizeof g->text, "__grp_label__#%04d", groupcount);
    groups.append(g);
    // In an empty tree there is no operator to carry the label. The group is still recorded, and
    // its null mark makes popgroup() return "__input__".
    if (!chainend) return nullptr;
    return static_cast<ILlabel*>(chainend->addlabel(g->text));
}

// The caller frees the returned string, which may be null. With no group open, the result is a
// temporary label on the nearest operator before the start that is not a link.
char* ILtree::popgroup(const char* label) {
    if (Group* g = groups.head) {
        char* text = strdup(g->mark ? g->text : "__input__");
        groups.remove(g);
        delete g;
        return text;
    }
    ILfx* start = label ? getlabel(label) : chainend;
    if (!start) return nullptr;
    ILfx* fx = start->chainprev ? start->chainprev : start->getlink(0);
    while (fx && fx->islink) fx = fx->getlink(0);
    return fx ? strdup(fx->tmplabel()) : nullptr;
}

// ---- rendering ----------------------------------------------------------------------------

namespace {

struct Output {
    ILfx* fx;
    int state; // 1 active, -1 fed into another operator (still flushed), 0 left alone,
               // -2 removed
    int done;
    // Height of the output's region, the value done counts up to; it stays 0 for outputs that are
    // not pulled.
    int wanted;
    ILline line;
};

} // namespace

// Renders one frame with the tree locked throughout. Returns 0 on success, 1 when a step fails or
// interrupt asks to stop, 5 when progress does, and otherwise the first error of a read or flush.
int ILtree::exec(float t, ILfx* output, int (*interrupt)(void), int (*progress)(float)) {
    mutex.lock();
    scope.set("t", t, 0);
    XLnotifier::notify(3, &scope);
    time = t;

    std::vector<Output> outs;
    if (output)
        outs.push_back(Output{output, 0, 0, 0, {nullptr, nullptr, nullptr}});
    else
        for (ILfx* fx = nodes.head; fx; fx = fx->next)
            if (fx->issink && !fx->islink) outs.push_back(Output{fx, 0, 0, 0, {nullptr, nullptr, nullptr}});
    if (outs.empty()) {
        XLnotifier::notify(4, &scope);
        mutex.unlock();
        return 0;
    }

    if (progress) progress(0);
    // A fresh number for each frame; the fan-outs compare it with their consumers' to tell who
    // takes part.
    unsigned long p = ++passcount;
    int result = 0;
    int most = 0;

    // Operator steps, from the last output to the first.
    for (size_t i = outs.size(); i-- > 0 && result == 0;) {
        // All operator steps precede the first region step, because a fan-out counts the consumers
        // of the current pass when a region request reaches it.
        if (outs[i].fx->init(t, IL_NOROI, p) != 0)
            result = 1;
        else
            outs[i].state = 1;
    }
    // An output fed into another operator is pulled by that one.
    for (Output& o : outs)
        if (result == 0 && o.state == 1 && o.fx->output) o.state = o.fx->issink ? -1 : 0;
    // Region steps, in order.
    for (Output& o : outs) {
        if (result != 0 || o.state != 1) continue;
        if (o.fx->init(t, nullptr, p) != 0) {
            o.state = 0;
            result = 1;
        }
    }
    if (result == 0) {
        // Outputs that feed nothing and write nothing are of no use.
        int removed = 0;
        for (bool again = true; again;) {
            again = false;
            for (Output& o : outs) {
                if (o.state != 1 || o.fx->output || o.fx->issink) continue;
                o.state = -2;
                // An operator passed in as output that is no sink and feeds nothing ends here, so
                // the caller must not use its pointer afterwards.
                delete o.fx;
                o.fx = nullptr;
                removed++;
                again = true;
            }
        }
        if (removed)
            std::fprintf(stderr, "warning: %d node%s %s not used and %s been removed\n", removed,
                         removed > 1 ? "s" : "", removed > 1 ? "are" : "is",
                         removed > 1 ? "have" : "has");
        for (Output& o : outs) {
            if (o.state != 1) continue;
            // State 1 meant no consumer before the region steps, so one found now was attached
            // during them.
            if (o.fx->output) {
                o.state = -1;
                continue;
            }
            o.fx->getbuffers(&o.line, 0);
            o.wanted = o.fx->desc.roi.h;
            if (o.wanted > most) most = o.wanted;
        }
        if (interrupt && interrupt()) result = 1;
    }
    // Pulling: the tallest output one line per step, the others in proportion.
    for (int s = 0; result == 0 && s < most;) {
        for (Output& o : outs) {
            if (o.state != 1) continue;
            // Outputs advance together, which keeps fan-out windows short. With 50 of 100 lines
            // wanted, steps 0, 1 and 2 give targets 1, 2 and 2; the last step gives 51, cut to 50.
            // No output exceeds the tallest, so the last step always reaches the full height.
            int target = int(double(s) * o.wanted / most + 1.5);
            if (target > o.wanted) target = o.wanted;
            while (result == 0 && o.done < target) {
                result = o.fx->readline(&o.line);
                o.done++;
            }
            if (result != 0) break;
        }
        s++;
        // The final step is left out, as progress(1) follows below.
        if (result == 0 && progress && s != most && progress(float(s) / float(most)) != 0)
            result = 5;
    }

    // Runs after failures as well, when some lines still have null buffers; removed outputs have a
    // null operator and are passed over.
    for (Output& o : outs)
        if (o.fx) o.fx->freebuffers(&o.line);
    for (size_t i = outs.size(); i-- > 0;) {
        Output& o = outs[i];
        if (o.state != 1 && o.state != -1) continue;
        // Flushing goes on after an error so that every started output is closed, but the earliest
        // error is the one returned.
        int f = o.fx->flush();
        if (result == 0) result = f;
    }
    if (progress) progress(1);
    if (result == 0) XLnotifier::notify(4, &scope);
    mutex.unlock();
    return result;
}
