// The node view's model: the shown children of a script, their image connections through
// fan-outs, the kinds that colour them, the positions kept in the user-settings registry and
// the automatic layout of the others.
#include "nodegraph.h"

#include "ZuiClassName.h"
#include "ZuiGrpNode.h"
#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiRegistry.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSymbol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// Turns a script's direct children into boxes joined by edges. build collects the nodes to show
// and their image plugs, links each input to the box whose image it takes, then calls place for
// the positions. Positions stored in the registry come first; layOut puts the other boxes a row
// beneath their producers, in the nearest gap to the right. Edges refer to boxes by index into
// nodes, so both lists are rebuilt together. The last part groups the global functions that return
// images into families and writes the call that creates a node.
bool descendsFrom(ZuiNode* n, const char* cls) {
    const ZuiName target(cls);
    for (ZuiName c = n->className(); !c.isNull(); c = ZuiClassName::findParent(c))
        if (c == target) return true;
    return false;
}

// The public image inputs of a node.
template <class F> void forEachImageInput(ZuiNode* n, F&& fn) {
    // The order in which plugs pass here fixes the input numbers used by the ports and edges.
    for (ZuiPlug* p : n->getPlugs())
        if (p->getIO() == ZuiPlug::Input && !p->getFlag(ZuiPlug::Hidden) && ZuiIPlug::cast(p)) fn(p);
}

} // namespace

void ZuiNodeGraph::Node::inputPort(int i, float& px, float& py) const {
    const int n = int(inputs.size());
    // Dividing by n + 1 keeps ports off the corners: with a width of 120, two inputs sit 40 and 80
    // from the left edge.
    px = left() + float(w) * float(i + 1) / float(n + 1);
    py = top();
}

void ZuiNodeGraph::Node::outputPort(float& px, float& py) const {
    // x is the middle of the box, not its left edge.
    px = x;
    py = bottom();
}

bool ZuiNodeGraph::shows(ZuiNode* n) {
    if (!n || n->getFlag(ZuiNode::NoPublicPlugs) || n->getFlag(ZuiNode::NotSaved)) return false;
    // A group is shown even when it has no image plug of its own.
    if (dynamic_cast<ZuiGrpNode*>(n)) return true;
    for (ZuiPlug* p : n->getPlugs())
        if (!p->getFlag(ZuiPlug::Hidden) && ZuiIPlug::cast(p) &&
            (p->getIO() == ZuiPlug::Input || p->getIO() == ZuiPlug::Output))
            return true;
    return false;
}

// Writers (and nodes that make no image) end the graph; nodes without an image input start it.
ZuiNodeGraph::Kind ZuiNodeGraph::kindOf(ZuiNode* n, bool hasInputs, bool hasOutput) {
    // Tested first, so a node with neither image inputs nor output counts as Output.
    if (!hasOutput || descendsFrom(n, "FileOut") || descendsFrom(n, "ZuiIOutput")) return Output;
    return hasInputs ? Operator : Input;
}

int ZuiNodeGraph::boxWidth(const ZuiName& name) {
    // Six units for each byte of the name plus 24 of margin: a 20-character name asks for 144,
    // unless MinBoxWidth is larger.
    return std::max(int(MinBoxWidth), 6 * int(std::strlen(name.text())) + 24);
}

ZuiNode* ZuiNodeGraph::producerOf(ZuiPlug* input, ZuiScript* script) {
    // The source may sit deep inside a group, so the climb through the parents stops at the direct
    // child of the script that holds it. The result is null for an unconnected input and for a
    // source outside the script, where the parents run out.
    ZuiPlug* source = input ? input->getLogicalInput() : nullptr;
    ZuiNode* owner = source ? source->getOwner() : nullptr;
    while (owner && owner->getParent() != script) owner = owner->getParent();
    return owner;
}

bool ZuiNodeGraph::dependsOn(ZuiNode* node, ZuiNode* upstream, ZuiScript* script) {
    std::vector<ZuiNode*> todo = {node};
    // Nodes already seen are not queued again, so the walk ends even on a cycle. A node counts as
    // depending on itself.
    std::unordered_set<ZuiNode*> seen = {node};
    while (!todo.empty()) {
        ZuiNode* n = todo.back();
        todo.pop_back();
        if (n == upstream) return true;
        forEachImageInput(n, [&](ZuiPlug* p) {
            ZuiNode* from = producerOf(p, script);
            if (from && seen.insert(from).second) todo.push_back(from);
        });
    }
    return false;
}

void ZuiNodeGraph::build(ZuiScript* script, const std::vector<ZuiName>& moved, float dx, float dy) {
    nodes.clear();
    edges.clear();
    if (!script) return;
    std::unordered_map<const ZuiNode*, int> index;
    for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren())) {
        if (!shows(c)) continue;
        Node n{c, c->getName(1), Operator, dynamic_cast<ZuiGrpNode*>(c) != nullptr, {}, nullptr,
               0, 0, 0, BoxHeight, false};
        forEachImageInput(c, [&](ZuiPlug* p) { n.inputs.push_back(p); });
        for (ZuiPlug* p : c->getPlugs())
            if (p->getIO() == ZuiPlug::Output && !p->getFlag(ZuiPlug::Hidden) && ZuiIPlug::cast(p)) {
                // The first public image output stands for the node; further ones are not drawn.
                n.output = p;
                break;
            }
        n.kind = kindOf(c, !n.inputs.empty(), n.output != nullptr);
        n.w = boxWidth(n.name);
        // Taken before the push, so the size is the slot this node is about to get.
        index.emplace(c, int(nodes.size()));
        nodes.push_back(std::move(n));
    }
    // A second pass, because a producer can come later among the children than the node it feeds.
    for (int i = 0; i < int(nodes.size()); i++)
        for (int k = 0; k < int(nodes[size_t(i)].inputs.size()); k++) {
            // A null or unshown producer is not in the index and gives no edge; a box feeding
            // itself gives none either. The input keeps its port in both cases.
            auto it = index.find(producerOf(nodes[size_t(i)].inputs[size_t(k)], script));
            if (it != index.end() && it->second != i) edges.push_back({it->second, i, k});
        }
    place(moved, dx, dy);
}

void ZuiNodeGraph::place(const std::vector<ZuiName>& moved, float dx, float dy) {
    const int n = int(nodes.size());
    // A box feeding two inputs of another is listed twice, and so weighs twice in layOut's
    // average.
    std::vector<std::vector<int>> producers(static_cast<size_t>(n));
    for (const Edge& e : edges) producers[size_t(e.to)].push_back(e.from);
    auto isMoved = [&](const Node& nd) {
        return std::find(moved.begin(), moved.end(), nd.name) != moved.end();
    };

    // Sources before what they feed, in the script's order otherwise; an input that closes a
    // cycle is passed over.
    std::vector<int> order;
    // 0 is not reached, 1 is on the stack, 2 is done. Producers with either non-zero state are not
    // pushed again, which is what breaks cycles.
    std::vector<char> state(size_t(n), 0);
    for (int start = 0; start < n; start++) {
        if (state[size_t(start)]) continue;
        std::vector<std::pair<int, size_t>> stack = {{start, 0}};
        state[size_t(start)] = 1;
        while (!stack.empty()) {
            // This reference dies when push_back grows the stack, so the loop continues straight
            // after a push and fetches it anew. The input counter is advanced before the push for
            // the same reason.
            auto& top = stack.back();
            const std::vector<int>& from = producers[size_t(top.first)];
            if (top.second < from.size()) {
                const int p = from[top.second++];
                if (!state[size_t(p)]) {
                    state[size_t(p)] = 1;
                    stack.push_back({p, 0});
                }
                continue;
            }
            state[size_t(top.first)] = 2;
            // Added once its producers have been dealt with. If A feeds B, B feeds C and the
            // script lists C, A, B, the order comes out A, B, C.
            order.push_back(top.first);
            stack.pop_back();
        }
    }

    // Stored boxes hold their places first; the others find free ones around them, in that
    // order. Boxes being moved are where the layout without the move put them, shifted, so
    // that they move with the pointer whatever they are pushed aside from.
    std::vector<char> fixed(size_t(n), 0);
    for (int i = 0; i < n; i++) {
        Node& nd = nodes[size_t(i)];
        nd.stored = storedPosition(nd.name, nd.x, nd.y);
        fixed[size_t(i)] = nd.stored;
    }
    if (!moved.empty()) {
        // layOut works on its own copy of the flags, so this trial pass leaves fixed as it was.
        // Boxes neither stored nor moved are therefore laid out again below, around the moved
        // ones.
        layOut(order, producers, fixed);
        for (int i = 0; i < n; i++)
            if (isMoved(nodes[size_t(i)])) {
                nodes[size_t(i)].x += dx;
                nodes[size_t(i)].y += dy;
                fixed[size_t(i)] = 1;
            }
    }
    layOut(order, producers, fixed);
}

void ZuiNodeGraph::layOut(const std::vector<int>& order, const std::vector<std::vector<int>>& producers,
                          std::vector<char> placed) {
    for (int i : order) {
        Node& nd = nodes[size_t(i)];
        if (placed[size_t(i)]) continue;
        // A box without producers starts from the origin and is pushed right from there.
        float x = 0, y = 0;
        if (!producers[size_t(i)].empty()) {
            float sum = 0;
            y = INFINITY;
            for (int p : producers[size_t(i)]) {
                sum += nodes[size_t(p)].x;
                y = std::min(y, nodes[size_t(p)].y);
            }
            // Centred under its producers and one row beneath the lowest: producers at x 0 and
            // 200, y 0 and -100, give x 100 and y -100 less RowStep.
            x = sum / float(producers[size_t(i)].size());
            y -= float(RowStep);
        }
        // Only the boxes placed so far: the later ones find their places around this one.
        nd.x = freeAmong(&placed, x, y, nd.w);
        nd.y = y;
        placed[size_t(i)] = 1;
    }
}

float ZuiNodeGraph::freeX(float x, float y, int w) const {
    // Without a set of flags, all boxes count as obstacles.
    return freeAmong(nullptr, x, y, w);
}

float ZuiNodeGraph::freeAmong(const std::vector<char>* among, float x, float y, int w) const {
    std::vector<std::pair<float, float>> taken;
    for (size_t i = 0; i < nodes.size(); i++) {
        const Node& o = nodes[i];
        // Boxes whose heights come within 4 units of overlapping count as being in the same row.
        // Their extents are widened by Gap on both sides, so the gap is kept whichever side the
        // new box lands on.
        if ((!among || (*among)[i]) && std::fabs(o.y - y) < float(o.h + BoxHeight) / 2 + 4)
            taken.emplace_back(o.left() - float(Gap), o.right() + float(Gap));
    }
    std::sort(taken.begin(), taken.end());
    const float half = float(w) / 2;
    // One pass is enough because the extents are sorted by left edge and x only moves right. A box
    // 100 wide at x 0, against extents (-60, 60) and (50, 170), goes to 110 and then to 220.
    // Merely touching an extent is allowed.
    for (const auto& t : taken)
        if (x + half > t.first && x - half < t.second) x = t.second + half;
    return x;
}

int ZuiNodeGraph::find(const ZuiNode* n) const {
    for (size_t i = 0; i < nodes.size(); i++)
        if (nodes[i].node == n) return int(i);
    return -1;
}

int ZuiNodeGraph::find(const ZuiName& name) const {
    for (size_t i = 0; i < nodes.size(); i++)
        if (nodes[i].name == name) return int(i);
    return -1;
}

bool ZuiNodeGraph::bounds(float& l, float& b, float& r, float& t) const {
    // The four results are left untouched when there are no boxes.
    if (nodes.empty()) return false;
    l = b = INFINITY;
    r = t = -INFINITY;
    for (const Node& n : nodes) {
        l = std::min(l, n.left());
        b = std::min(b, n.bottom());
        r = std::max(r, n.right());
        t = std::max(t, n.top());
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Positions in the registry. A key is dropped by storing it without flags: no save selects
// it, and it reads as no value.

ZuiName ZuiNodeGraph::positionKey(const ZuiName& node) {
    return ZuiName::sprintf("nodeView.%s.pos", node.text());
}

bool ZuiNodeGraph::storedPosition(const ZuiName& node, float& x, float& y) {
    if (node.isNull()) return false;
    const ZuiName v = ZuiRegistry::getKey(positionKey(node), nullptr);
    float px, py;
    // scanf also accepts "inf" and "nan", which would spoil the layout's arithmetic, hence the
    // finite tests. x and y are written only on success, so callers keep their values otherwise.
    if (v.isNull() || std::sscanf(v.text(), "%f %f", &px, &py) != 2 || !std::isfinite(px) ||
        !std::isfinite(py))
        return false;
    // Far-off positions from a hand-edited file are held where a view can still reach them.
    const float limit = 1e6f;
    x = std::max(-limit, std::min(limit, px));
    y = std::max(-limit, std::min(limit, py));
    return true;
}

void ZuiNodeGraph::storePosition(const ZuiName& node, float x, float y) {
    if (node.isNull()) return;
    // %g keeps six significant digits: 1234.567 is stored as 1234.57.
    ZuiRegistry::setKey(positionKey(node), ZuiName::sprintf("%g %g", double(x), double(y)), 1);
}

void ZuiNodeGraph::dropPosition(const ZuiName& node) {
    if (node.isNull()) return;
    const ZuiName key = positionKey(node);
    // A key that holds no value is left alone, so dropping a position that was never stored writes
    // nothing.
    if (!ZuiRegistry::getKey(key, nullptr).isNull()) ZuiRegistry::setKey(key, ZuiName(), 0);
}

void ZuiNodeGraph::renamePosition(const ZuiName& from, const ZuiName& to) {
    float x, y;
    // Without a stored position under the old name nothing happens, and the new name keeps what it
    // has; otherwise its position is overwritten.
    if (from == to || !storedPosition(from, x, y)) return;
    storePosition(to, x, y);
    dropPosition(from);
}

// ---------------------------------------------------------------------------------------
// The add-node catalogue

namespace {

bool isImageType(const ZuiType& t) {
    // Looked up once, at the first call, so the image plug's type must be registered by then.
    static const ZuiType image = ZuiPlugType::findType(ZuiIPlug::thisClassName());
    return t != ZuiType::null && t.unQual() == image;
}

bool isImageFunction(const ZuiSymbol* s) {
    return s && s->type.getId() == ZuiToken::Function && isImageType(s->type.getBase());
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The family of a declaring file: "startup/<family>.h" or "startup/<family>/<file>"; empty
// for files elsewhere (the prelude) and for the interface's own start-up folder.
std::string familyOf(const char* file) {
    if (!file || !*file) return "";
    const std::string path = file, dir = dirName(path);
    // "x/startup/color.h" gives "color", and "x/startup/warp/bend.h" gives "warp" further down.
    // Files deeper than one folder belong to no family.
    if (baseName(dir) == "startup") {
        std::string base = baseName(path);
        const size_t dot = base.rfind('.');
        // The last dot counts, so "color.v2.h" gives "color.v2"; a name that starts with its only
        // dot is kept whole.
        return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    }
    const std::string folder = baseName(dir);
    if (baseName(dirName(dir)) == "startup" && folder != "ui") return folder;
    return "";
}

} // namespace

std::vector<ZuiNodeGraph::Family> ZuiNodeGraph::families() {
    std::map<std::string, std::vector<ZuiName>> byFamily;
    ZuiScope::getGlobal()->enumSymbols(
        ZuiScope::Functions, 1,
        [](void* out, const ZuiSymbol* s) {
            if (!isImageFunction(s)) return;
            const std::string family = familyOf(s->src.file.text());
            if (!family.empty())
                (*static_cast<std::map<std::string, std::vector<ZuiName>>*>(out))[family].push_back(s->name);
        },
        &byFamily);
    std::vector<Family> out;
    for (auto& f : byFamily) {
        std::vector<ZuiName>& names = f.second;
        // unique removes only neighbours, so the sort has to come first. Functions sharing a name
        // then appear once.
        std::sort(names.begin(), names.end(), [](const ZuiName& a, const ZuiName& b) {
            return std::strcmp(a.text(), b.text()) < 0;
        });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        out.push_back({ZuiName(f.first.c_str()), names});
    }
    return out;
}

ZuiName ZuiNodeGraph::creatorCall(const ZuiName& function) {
    ZuiSymbol* s = ZuiScope::getGlobal()->find(function, ZuiScope::Functions, 0, nullptr);
    // An unknown name, or a function that does not return an image, gives a null name instead of a
    // call.
    if (!isImageFunction(s)) return ZuiName();
    std::string text = std::string(function.text()) + "(";
    const int n = s->type.getNbArg();
    for (int i = 0; i < n; i++) {
        const ZuiSymbol* a = s->type.getArg(i);
        // Arguments stop at the first one with a default. Two images, a string and a defaulted
        // number after a function named Over give Over(0, 0, "");
        if (!a || a->defaultValue) break;
        if (i) text += ", ";
        text += isImageType(a->type) ? "0" : a->type.isString() ? "\"\"" : "0";
    }
    return ZuiName((text + ");").c_str());
}
