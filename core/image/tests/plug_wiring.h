// The wiring of a group of nodes as a text, to compare two graphs built alike: every plug
// of the nodes (children after their parent, made when they are not) with its flags, the
// value it holds when it is valid, its input, its readers, its dependencies and its
// dependents. A plug is named by its node's place in the group and its path on the node; a
// plug of a node outside the group by that node's class; a pointer into its own node by its
// offset there.
#pragma once

#include "ZuiNode.h"
#include "ZuiPlug.h"

#include <malloc.h>
#include <string>
#include <vector>

namespace plug_wiring {

inline std::string nameOf(const ZuiPlug* p, const std::vector<ZuiNode*>& nodes) {
    if (!p) return "-";
    const ZuiNode* owner = p->getOwner();
    std::string node = owner ? owner->className().text() : "none";
    for (size_t i = 0; i < nodes.size(); i++)
        if (nodes[i] == owner) node = "n" + std::to_string(i);
    return node + "." + p->getFullName().text();
}

// The value a plug holds, as it is (nothing is evaluated).
inline std::string valueOf(const ZuiPlug* p) {
    const ZuiPlug::ZuiVPtr* h = p->getVPtr();
    if (!p->isValid()) return "-";
    switch (h->type()) {
    case ZuiPlug::IntType:
        return std::to_string(h->value.i);
    case ZuiPlug::FloatType:
        return std::to_string(h->value.f);
    case ZuiPlug::DoubleType:
        return std::to_string(h->value.d);
    case ZuiPlug::StringType:
        return std::string("'") + h->text.text() + "'";
    default: {
        if (!h->value.p) return "null";
        const ZuiNode* owner = p->getOwner();
        const char* node =
            owner ? static_cast<const char*>(dynamic_cast<const void*>(owner)) : nullptr;
        const char* at = static_cast<const char*>(h->value.p);
        if (node && at >= node && at < node + malloc_usable_size(const_cast<char*>(node)))
            return "node+" + std::to_string(at - node);
        return "elsewhere";
    }
    }
}

inline std::string listOf(const ZuiPArray<ZuiPlug>& plugs, const std::vector<ZuiNode*>& nodes) {
    std::string s = "[";
    for (ZuiPlug* p : plugs) s += nameOf(p, nodes) + " ";
    return s + "]";
}

inline void describe(ZuiPlug* p, const std::vector<ZuiNode*>& nodes, std::string& out) {
    ZuiPArray<ZuiPlug> readers;
    for (ZuiPlug* o = p->getOutput(); o; o = o->getNextOutput()) readers.append(o);
    out += nameOf(p, nodes) + " flags " + std::to_string(p->getFlags()) + " value " + valueOf(p) +
           " in " + nameOf(p->getInput(), nodes) + " readers " + listOf(readers, nodes) + " deps " +
           listOf(p->getRecordedDependencies(), nodes) + " dependents " +
           listOf(p->getDependents(), nodes) + "\n";
    for (ZuiPlug* c : p->getChildren()) describe(c, nodes, out);
}

inline std::string wiringOf(const std::vector<ZuiNode*>& nodes) {
    std::string out;
    // Everything made first: a plug's links are complete once its neighbours are made.
    for (ZuiNode* n : nodes) {
        struct Make {
            static void all(ZuiPlug* p) {
                for (ZuiPlug* c : p->getChildren()) all(c);
            }
        };
        for (ZuiPlug* p : n->getPlugs()) Make::all(p);
    }
    for (ZuiNode* n : nodes)
        for (ZuiPlug* p : n->getPlugs()) describe(p, nodes, out);
    return out;
}

} // namespace plug_wiring
