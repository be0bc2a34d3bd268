// The saved form of nodes: the script text that rebuilds them when it runs again. A node
// writes one statement, "name = Class(arguments);", whose arguments are its input plugs in
// order (values as source text, connections as the name of the source); a group writes its
// script variables and then its children's statements in level order, so that every node
// comes after the nodes that feed it. A selection is written the same way with the
// unselected children marked not saved, and can be had as text. What a group's scopes
// declare (included files, external and script functions) they write themselves
// (ZuiScopeSave.cpp).
#include "ZuiFile.h"
#include "ZuiMemoryFile.h"
#include "ZuiNode.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The type word of a declared variable.
const char* typeWord(ZuiId t) {
    switch (t) {
    case ZuiPlug::IntType:
        return "int";
    case ZuiPlug::DoubleType:
        return "double";
    case ZuiPlug::StringType:
        return "string";
    default:
        return "float";
    }
}

// Statements break after a separator once they pass this column.
const int breakColumn = 60;

// Writes one statement: the texts go to the file and move the column; a failed write is
// remembered. `sep` is the separator pending before the next plug that writes something.
struct StatementWriter {
    enum { AllPlugs = -1 };

    explicit StatementWriter(ZuiFile& file) : f(file) {}

    void put(const char* text) {
        size_t n = strlen(text);
        if (f.write(text, n) != n) failed = true;
        column += int(n);
    }

    // The pending separator, then a line break when the statement has grown too long.
    void separate() {
        if (!*sep) return;
        put(sep);
        sep = "";
        if (column > breakColumn) {
            put("\n    ");
            column = 4;
        }
    }

    // Writes a plug as an argument; answers whether it wrote anything. selector: AllPlugs,
    // or 1 (0) for the plugs with (without) the declared-variable flag.
    bool plug(ZuiPlug* p, int selector) {
        while (p->getFlag(ZuiPlug::Control) && p->getInput()) p = p->getInput();
        if (selector != AllPlugs && (p->getFlag(ZuiPlug::Declared) != 0) != (selector != 0))
            return false;
        if (p->getFlag(ZuiPlug::Hidden | ZuiPlug::Inherit | ZuiPlug::Forward | ZuiPlug::Local) ||
            p->getIO() != ZuiPlug::Input)
            return false;

        ZuiName text;
        ZuiPlug* in = p->getLogicalInput();
        if (!in || p->getFlag(ZuiPlug::Reference)) {
            if (p->getNbChildren() == 0) {
                ZuiId t = p->getType();
                if (t != ZuiPlug::IntType && t != ZuiPlug::FloatType && t != ZuiPlug::DoubleType &&
                    t != ZuiPlug::StringType)
                    return false;
                text = p->asSource();
            } else if (p->getFlag(ZuiPlug::SaveChildren)) {
                // The members stand for the plug, each with the separator before it.
                bool wrote = false;
                for (ZuiPlug* m : p->getChildren()) {
                    if (plug(m, selector)) {
                        wrote = true;
                        sep = ", ";
                    }
                }
                return wrote;
            } else {
                text = ZuiName("0");
            }
        } else {
            text = sourceName(p, in);
        }

        separate();
        if (p->getFlag(ZuiPlug::Declared)) {
            put(typeWord(p->getType()));
            put(" ");
            put(p->getName().text());
            put(" = ");
        }
        put(text.text());
        return true;
    }

    // How a connected input names its source.
    static ZuiName sourceName(ZuiPlug* p, ZuiPlug* in) {
        static const ZuiName out("Out");
        ZuiNode* owner = in->getOwner();
        if (!owner || owner->getFlag(ZuiNode::NotSaved)) return ZuiName("0");
        if (in == owner->getOutput() || in->getName() == out) return owner->getName(1);
        if (p->getOwner() && owner == p->getOwner()->getParent()) return in->getName();
        return in->getFullName();
    }

    ZuiFile& f;
    const char* sep = "";
    int column = 0;
    bool failed = false;
};

// Levels of a set of slots. Each slot is entered at most once per walk: a slot still being
// levelled (a cycle through it) is passed over as a source, which ends every walk.
class Leveller {
public:
    Leveller(ZuiNode::ZuiNodeSlot* slots, unsigned n) : m_slots(slots), m_state(n, Fresh) {
        for (unsigned i = 0; i < n; i++) m_index.emplace(slots[i].node, i);
    }

    void level(unsigned start) {
        if (m_slots[start].level != -1 || m_state[start] != Fresh) return;
        struct Frame {
            unsigned slot;
            int plug;
            int level;
        };
        std::vector<Frame> stack;
        m_state[start] = Visiting;
        stack.push_back({start, 0, m_slots[start].level});
        while (!stack.empty()) {
            Frame& fr = stack.back();
            ZuiNode* node = m_slots[fr.slot].node;
            if (fr.plug >= node->getNbPlugs()) {
                m_slots[fr.slot].level = fr.level;
                m_state[fr.slot] = Done;
                stack.pop_back();
                continue;
            }
            ZuiPlug* p = node->getNthPlug(fr.plug);
            if (p->getFlag(ZuiPlug::Hidden | ZuiPlug::Inherit | ZuiPlug::Forward) ||
                p->getIO() != ZuiPlug::Input) {
                fr.plug++;
                continue;
            }
            ZuiPlug* in = p->getLogicalInput();
            ZuiNode* src = in ? in->getOwner() : nullptr;
            int j = src && src != node ? slotOf(src) : -1;
            if (j < 0) {
                if (p->getNbChildren() && fr.level < 0) fr.level = 0;
                fr.plug++;
                continue;
            }
            if (m_state[unsigned(j)] == Visiting) { // the input closes a cycle
                fr.plug++;
                continue;
            }
            if (m_state[unsigned(j)] == Fresh && m_slots[j].level == -1) {
                // The source first; this plug is looked at again when it is done.
                m_state[unsigned(j)] = Visiting;
                stack.push_back({unsigned(j), 0, -1});
                continue;
            }
            int l = m_slots[j].level + 1;
            if (l >= fr.level) fr.level = l;
            fr.plug++;
        }
    }

private:
    enum State : char { Fresh, Visiting, Done };

    int slotOf(const ZuiNode* n) const {
        auto it = m_index.find(n);
        return it == m_index.end() ? -1 : int(it->second);
    }

    ZuiNode::ZuiNodeSlot* m_slots;
    std::vector<State> m_state;
    std::unordered_map<const ZuiNode*, unsigned> m_index;
};

// The children in level order.
std::vector<ZuiNode::ZuiNodeSlot> levelOrder(const ZuiPArray<ZuiNode>& children) {
    std::vector<ZuiNode::ZuiNodeSlot> slots;
    slots.reserve(children.getCount());
    for (ZuiNode* c : children) slots.push_back({c, -1});
    Leveller leveller(slots.data(), unsigned(slots.size()));
    for (unsigned i = 0; i < slots.size(); i++) leveller.level(i);
    if (!slots.empty())
        qsort(slots.data(), slots.size(), sizeof(ZuiNode::ZuiNodeSlot),
              ZuiNode::compare_node_levels);
    return slots;
}

} // namespace

int ZuiNode::serialize(ZuiFile& f, int mode) {
    if (m_flags & NotSaved) return 0;
    int rc = 0;
    ZuiName cls = className();
    if (!cls.isNull() && mode == 0) {
        StatementWriter w(f);
        if (!(m_flags & NoPublicPlugs)) {
            w.put(getName(1).text());
            w.put(" = ");
        }
        w.put(cls.text());
        w.put("(");
        for (unsigned i = 0; i < m_plugs.getCount(); i++)
            if (w.plug(m_plugs[i], StatementWriter::AllPlugs)) w.sep = ", ";
        w.put(");\n");
        if (w.failed) rc = -1;
    }
    notifyHooks(ZuiHook::Serialized, &f);
    return rc;
}

void ZuiNode::set_node_level(ZuiNodeSlot* slots, unsigned i, unsigned n) {
    if (!slots || i >= n) return;
    Leveller(slots, n).level(i);
}

int ZuiNode::compare_node_levels(const void* a, const void* b) {
    const ZuiNodeSlot* x = static_cast<const ZuiNodeSlot*>(a);
    const ZuiNodeSlot* y = static_cast<const ZuiNodeSlot*>(b);
    if (x->level != y->level) return x->level < y->level ? -1 : 1;
    return strcmp(x->node->getName(1).text(), y->node->getName(1).text());
}

int ZuiNode::save(ZuiFile& f, ZuiScope* scope, int comments) {
    // What the node's scopes declare: included files, external and script functions.
    if (!scope) scope = m_scope;
    if (scope && scope->save(f) != 0) return -1;

    // The script variables, as animatable declarations.
    for (ZuiPlug* p : ZuiPArray<ZuiPlug>(m_plugs)) {
        if (!p->getFlag(ZuiPlug::Local | ZuiPlug::Declared) || p->getNbChildren()) continue;
        if (f.printf("curve %s %s = %s;\n", typeWord(p->getType()), p->getName().text(),
                     p->asSource().text()) < 0)
            return -1;
    }

    // The children, sources first. The first level seen always starts a section.
    int previous = -2;
    for (const ZuiNodeSlot& s : levelOrder(m_children)) {
        if (comments && s.level != previous) {
            int rc = 0;
            if (s.level == -1)
                rc = f.printf("\n// Input nodes\n\n");
            else if (s.level == 0)
                rc = f.printf("\n// Processing nodes\n\n");
            if (rc < 0) return -1;
        }
        previous = s.level;
        if (s.node->serialize(f, 0) != 0) return -1;
    }
    return 0;
}

int ZuiNode::saveSelection(ZuiFile& f, ZuiPArray<ZuiNode>* selection) {
    int rc = 0;
    if (selection && selection->getCount() && m_children.getCount()) {
        // Every child is unsaved for the time of the save but the selected ones; children
        // that were never to be saved stay so, and keep their flag afterwards.
        ZuiPArray<ZuiNode> children(m_children);
        std::vector<ZuiNode*> unsaved;
        for (ZuiNode* c : children) {
            if (c->getFlag(NotSaved)) unsaved.push_back(c);
            c->setFlag(NotSaved, 1);
        }
        std::vector<ZuiNodeSlot> order = levelOrder(children);
        for (ZuiNode* s : *selection) {
            if (children.index(s) < 0) continue;
            bool keep = false;
            for (ZuiNode* u : unsaved) keep = keep || u == s;
            if (!keep) s->setFlag(NotSaved, 0);
        }
        for (const ZuiNodeSlot& s : order) {
            rc = s.node->serialize(f, 0);
            if (rc != 0) break;
        }
        for (ZuiNode* c : children) c->setFlag(NotSaved, 0);
        for (ZuiNode* u : unsaved) u->setFlag(NotSaved, 1);
    }
    if (f.close() != 0 && rc == 0) rc = -1;
    if (rc != 0) ZuiSys::error("%E%N: the selection could not be written\n", this);
    return rc;
}

ZuiName ZuiNode::getSelectionSource(ZuiPArray<ZuiNode>* selection) {
    ZuiMemoryFile f;
    if (saveSelection(f, selection) != 0) return ZuiName();
    const std::string& text = f.text();
    return ZuiName::getString(text.data(), unsigned(text.size()));
}
