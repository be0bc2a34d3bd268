// The node view: a graph editor of a script's top level on the model of nodegraph.h. The
// view keeps a zoom, a pan, the selection (by node name, so that it outlives the reload of an
// undo step) and the state of a drag in progress; it rebuilds the model from the script
// whenever it paints or takes an event. Hooks on the script and on each node it shows tell
// it of changes: a renamed node takes its stored position along, a deleted one drops it, and
// a deleted node that was viewed or tweaked is let go of (and taken up again when a node of
// its name comes back, as an undo step reloads the script).
#include "zuui.h"
#include "settings.h"
#include "zuui_gl.h"

#include "nodegraph.h"

#include "ZuiDir.h"
#include "ZuiGlobals.h"
#include "ZuiMemPool.h"
#include "ZuiPlug.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiNodeView, "ZuiNodeView", ZuiContainer);

namespace {

// The setting holds a bare pointer to a node and does not own it. NodeWatch empties it when that
// node is deleted, so a reader either gets a live node or null.
ZuiPlug* viewedSetting() {
    return zuuiSetting("gui._viewedNode", ZuiPlug::PointerType);
}

ZuiPlug* tweakedSetting() {
    return zuuiSetting("gui._tweakedNode", ZuiPlug::PointerType);
}

// The list is a function's static, so it exists by the time the first view registers, whatever the
// order of start-up. It owns nothing: each view enters itself in its constructor and leaves in its
// destructor.
std::vector<ZuiNodeView*>& nodeViews() {
    static std::vector<ZuiNodeView*> views;
    return views;
}

// Repaints the views of one script, or every view when the script is null.
void damageViews(const ZuiNode* script) {
    for (ZuiNodeView* v : nodeViews())
        if (!script || v->script() == script) v->damage();
}

// The names of the viewed and tweaked nodes that were deleted last: a node of that name made
// again before the next look (the reload of an undo step) takes their place.
ZuiName pendingViewed, pendingTweaked;

// The hooks are looked up by these names before one is made, which keeps a node or script from
// being watched twice when several views show it.
const ZuiName nodeWatchName("ZuiNodeViewWatch");
const ZuiName scriptWatchName("ZuiNodeViewScript");

// A shown node's watch: its stored position follows its name and goes with it.
class NodeWatch : public ZuiHook {
public:
    // The name is copied because a rename is reported after the fact: the stored position can then
    // be found only under the old name.
    explicit NodeWatch(ZuiNode* node) : ZuiHook(node, nodeWatchName), m_name(node->getName()) {}
    // Runs as the node goes. The node is only compared by address here, and the name comes from
    // the watch's own copy. The name is noted as pending before the setting is emptied, so that
    // refresh() can hand the setting to a node of the same name that comes back.
    ~NodeWatch() override {
        ZuiNode* n = getNode();
        ZuiNodeGraph::dropPosition(m_name);
        if (viewedSetting()->asPtr() == n) {
            pendingViewed = m_name;
            viewedSetting()->set(static_cast<void*>(nullptr));
        }
        if (tweakedSetting()->asPtr() == n) {
            pendingTweaked = m_name;
            tweakedSetting()->set(static_cast<void*>(nullptr));
        }
        // The second tweaked node is let go of without a pending name, so it is not taken up
        // again.
        ZuiPlug* tweaked2 = zuuiSetting("gui._tweakedNode2", ZuiPlug::PointerType);
        if (tweaked2->asPtr() == n) tweaked2->set(static_cast<void*>(nullptr));
        damageViews(nullptr);
    }
    // On a rename the position is moved from the old key to the new one before m_name is
    // overwritten: a node going from A to B takes the entry of "nodeView.A.pos" to
    // "nodeView.B.pos", and later renames start from B.
    void notify(Event e, void*) override {
        if (e == Renamed) {
            const ZuiName now = getNode()->getName();
            ZuiNodeGraph::renamePosition(m_name, now);
            m_name = now;
        }
        // These are the events that alter a box's label, its ports or its connections; others
        // cause no repaint.
        if (e == Renamed || e == PlugConnected || e == PlugAdded || e == PlugRemoved)
            damageViews(getNode()->getParent());
    }

private:
    // The name under which the position is stored at present. It must follow each rename, or the
    // destructor would drop the wrong entry.
    ZuiName m_name;
};

// The script's watch: nodes that come and go repaint its views; the views let go of a script
// that is deleted.
class ScriptWatch : public ZuiHook {
public:
    // Made by setScript() for a script that has none yet, and shared by all views of that script.
    explicit ScriptWatch(ZuiNode* script) : ZuiHook(script, scriptWatchName) {}
    ~ScriptWatch() override;
    void notify(Event e, void*) override {
        if (e == ChildAdded || e == ChildRemoved || e == PlugConnected) damageViews(getNode());
    }
};

// Puts a text in double quotes with a backslash before each quote and backslash: a"b becomes
// "a\"b". A null text gives an empty pair of quotes.
std::string plainQuoted(const char* s) {
    std::string out = "\"";
    for (; s && *s; s++) {
        if (*s == '"' || *s == '\\') out += '\\';
        out += *s;
    }
    return out + "\"";
}

// The %g format keeps six significant digits and drops trailing zeros, so 1 is written "1" and a
// third "0.333333".
std::string number(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}

// A colour setting of 0..1 as a byte.
GLubyte level(const char* key) {
    // A value that is not finite counts as 1, and others are held to 0..1 before the conversion,
    // since a number outside a byte's range would wrap. For 0.5 the product 127.5 rounds to 128.
    const float v = zuuiSetting(key, ZuiPlug::FloatType)->asFloat();
    return GLubyte(std::lround(std::min(1.0f, std::max(0.0f, std::isfinite(v) ? v : 1.0f)) * 255));
}

const float minZoom = 0.1f, maxZoom = 4.0f;

// Zoom is a divisor in graphX() and graphY(), so it must never reach 0. Each change of the zoom
// passes through here; a value that is not finite gives 1.
float clampZoom(float z) {
    return std::isfinite(z) ? std::min(maxZoom, std::max(minZoom, z)) : 1.0f;
}

// The menu's items.
enum { MenuItemH = 16, MenuPad = 8 };

} // namespace

// ---------------------------------------------------------------------------------------
// The view's state

struct ZuiNodeView::State {
    // Indices and references into the graph hold only until the next build(), and refresh() builds
    // anew. Whatever must last longer is kept by name.
    ZuiNodeGraph graph;
    // The order matters: the node selected last is the one that addNode() connects and places a
    // new node under.
    std::vector<ZuiName> selected;
    // The pan is the view pixel at which the graph's origin lies, counted from the view's lower
    // left corner.
    float zoom = 1, panX = 0, panY = 0;
    // A request to frame the graph, met by the first refresh() that finds nodes and a view with an
    // area. Setting the view, panning or zooming by hand withdraws it.
    bool autoFrame = true;
    // The nodes of the last refresh(), kept to tell an edited script from a different one.
    std::vector<ZuiName> lastNames;

    // A press on a box starts as Press and turns into Move once the pointer has gone more than 3
    // pixels; the other drags start at once.
    enum Drag { None, Press, Move, Band, Connect, Pan } drag = None;
    int pressX = 0, pressY = 0, lastX = 0, lastY = 0;
    ZuiName pressed;        // the node a left press fell on
    bool toggle = false;    // the press held Control
    bool bandAdds = false;  // the band adds to the selection (Shift)
    float moveX = 0, moveY = 0; // a move in progress, in graph units
    // A connection being drawn: from a producer's output (`from`), or from a consumer's input
    // (`to`, `input`); both set when a connected input's end was taken up.
    ZuiName from, to;
    // The index among the consumer's image inputs, or -1 while no input's end is held.
    int input = -1;

    // The add-node menu: its top left corner, the families, the family shown, and the graph
    // point where a node goes when none is selected.
    bool menu = false;
    // In view pixels with y up, so the items hang downwards from menuY.
    int menuX = 0, menuY = 0;
    std::vector<ZuiNodeGraph::Family> families;
    // An index into families, or -1 while only the families' column shows.
    int family = -1;
    float menuGX = 0, menuGY = 0;

    // The two pairs of functions are inverses. With a pan of 100 and a zoom of 2, graph x 30 lies
    // at view x 160, and (160 - 100) / 2 leads back to 30.
    float viewX(float gx) const { return panX + gx * zoom; }
    float viewY(float gy) const { return panY + gy * zoom; }
    float graphX(float vx) const { return (vx - panX) / zoom; }
    float graphY(float vy) const { return (vy - panY) / zoom; }

    bool isSelected(const ZuiName& n) const {
        return std::find(selected.begin(), selected.end(), n) != selected.end();
    }

    // A box in the view's pixels: left, bottom, width, height.
    void box(const ZuiNodeGraph::Node& n, int& l, int& b, int& w, int& h) const {
        // Position and size are rounded apart: the size then depends on the zoom alone and does
        // not flicker by a pixel while panning. A box keeps at least one pixel each way.
        l = int(std::lround(viewX(n.left())));
        b = int(std::lround(viewY(n.bottom())));
        w = std::max(1, int(std::lround(float(n.w) * zoom)));
        h = std::max(1, int(std::lround(float(n.h) * zoom)));
    }

    // What lies under a view point: a port (an input's index, or -1 for the output) or the
    // box of the node answered; -1 when no node is there.
    int hit(float vx, float vy, int& port, bool& onPort) const {
        // Ports are tried on all nodes before any box, because a port's reach extends beyond its
        // box and may lie over a neighbour. Without this order a port covered by another box could
        // not be grabbed.
        const float gx = graphX(vx), gy = graphY(vy);
        // Dividing by the zoom keeps the reach at 7 pixels on the display: at zoom 0.5 it is 14
        // graph units.
        const float reach = float(ZuiNodeGraph::PortRadius + 2) / zoom;
        onPort = false;
        // Backwards, since paint() draws the nodes in list order and the last one lies on top.
        for (int i = int(graph.nodes.size()); i-- > 0;) {
            const ZuiNodeGraph::Node& n = graph.nodes[size_t(i)];
            float px, py;
            if (n.output) {
                n.outputPort(px, py);
                if (std::fabs(px - gx) <= reach && std::fabs(py - gy) <= reach) {
                    port = -1;
                    onPort = true;
                    return i;
                }
            }
            for (int k = 0; k < int(n.inputs.size()); k++) {
                n.inputPort(k, px, py);
                if (std::fabs(px - gx) <= reach && std::fabs(py - gy) <= reach) {
                    port = k;
                    onPort = true;
                    return i;
                }
            }
        }
        // For a box, port is left as the caller set it, so callers must look at onPort before they
        // use it.
        for (int i = int(graph.nodes.size()); i-- > 0;)
            if (graph.nodes[size_t(i)].contains(gx, gy)) return i;
        return -1;
    }

    // The node feeding input k of node i, or -1.
    int producer(int i, int k) const {
        // The answer is as old as the last build() of the graph; a connection made since is not
        // seen.
        for (const ZuiNodeGraph::Edge& e : graph.edges)
            if (e.to == i && e.input == k) return e.from;
        return -1;
    }

    // Menu layout: the families' column, then the shown family's functions in columns.
    int familyWidth() const {
        // Names count in bytes of a fixed character width, plus the padding at both sides. Without
        // families the column is just the padding wide.
        size_t longest = 0;
        for (const auto& f : families) longest = std::max(longest, std::strlen(f.name.text()));
        return int(longest) * ZuiCharWidth + 2 * MenuPad;
    }
    struct Item {
        int l, b, w, h;
        int family;   // the family's index, or -1
        ZuiName name; // the label
    };
    // Computes the menu's rectangles afresh from the state. Painting, hit testing and the dump all
    // call it with the view's height, so what is clicked is what is drawn.
    std::vector<Item> menuItems(int viewH) const {
        std::vector<Item> items;
        const int fw = familyWidth();
        // Row i has its bottom (i + 1) rows below the top: with menuY at 400 the first two
        // families start at 384 and 368.
        for (size_t i = 0; i < families.size(); i++)
            items.push_back({menuX, menuY - int(i + 1) * MenuItemH, fw, MenuItemH, int(i),
                             families[i].name});
        // With no family open, or an index that the list no longer has, the families are all there
        // is.
        if (family < 0 || size_t(family) >= families.size()) return items;
        const std::vector<ZuiName>& fns = families[size_t(family)].functions;
        size_t longest = 0;
        for (const ZuiName& f : fns) longest = std::max(longest, std::strlen(f.text()));
        const int cw = int(longest) * ZuiCharWidth + 2 * MenuPad;
        // Below the menu's top when they fit there, else from the top of the view.
        int top = menuY;
        // 30 functions need 480 pixels. Under a menuY of 400 they do not fit, so in a view 600
        // high the columns start at 600 and take 37 rows each.
        if (int(fns.size()) * MenuItemH > top) top = std::max(top, viewH);
        // At least one row, because the number divides below and a very low view would make it 0.
        const int rows = std::max(1, top / MenuItemH);
        for (size_t i = 0; i < fns.size(); i++) {
            // Functions fill a column downwards before the next one starts: with 25 rows, the
            // function of index 30 goes to column 1, row 5.
            const int col = int(i) / rows, row = int(i) % rows;
            items.push_back({menuX + fw + col * cw, top - (row + 1) * MenuItemH, cw, MenuItemH, -1,
                             fns[i]});
        }
        return items;
    }
};

ScriptWatch::~ScriptWatch() {
    // setScript(nullptr) makes no new watch and leaves the list of views alone, so it may be
    // called while the list is walked.
    for (ZuiNodeView* v : nodeViews())
        if (v->script() == getNode()) v->setScript(nullptr);
}

// ---------------------------------------------------------------------------------------
// Construction

ZuiNodeView::ZuiNodeView(ZuiScript* script, const ZuiName& name)
    : m_script(script), m_viewName(name), m_state(new State) {
    // Plugs added from here on are the class's own, counted from 0. doSelectByName() reaches
    // "finds" as ownPlug(0), so a plug added before it would shift that index.
    beginOwnPlugs();
    addProp("finds", 0);
    nodeViews().push_back(this);
    setScript(script);
    // A new colour, bend, viewed or tweaked node repaints.
    getNthPlug(ZuiPUpdate)
        ->addDependencies({zuuiSetting("gui.nodeView.noodleRed", ZuiPlug::FloatType),
                           zuuiSetting("gui.nodeView.noodleGreen", ZuiPlug::FloatType),
                           zuuiSetting("gui.nodeView.noodleBlue", ZuiPlug::FloatType),
                           zuuiSetting("gui.nodeView.noodleTension", ZuiPlug::FloatType),
                           viewedSetting(), tweakedSetting()});
}

// Zoom and pan stay as they are. The next refresh() compares node names and frames the graph if
// none of the former nodes is left.
void ZuiNodeView::setScript(ZuiScript* script) {
    m_script = script;
    if (script && !script->getHook(scriptWatchName)) new ScriptWatch(script);
    // The selection consists of names, so without this a node of the new script that happens to
    // share a name would appear selected.
    m_state->selected.clear();
    m_state->drag = State::None;
    closeMenu();
    damage();
}

ZuiNodeView::~ZuiNodeView() {
    std::vector<ZuiNodeView*>& v = nodeViews();
    // After this no hook or dump can reach the view through the list.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Compares the name given at construction, not the widget's name. With two views of one name the
// first made is found.
ZuiNodeView* ZuiNodeView::find(const ZuiName& name) {
    for (ZuiNodeView* v : nodeViews())
        if (v->m_viewName == name) return v;
    return nullptr;
}

float ZuiNodeView::zoom() const {
    return m_state->zoom;
}

float ZuiNodeView::panX() const {
    return m_state->panX;
}

float ZuiNodeView::panY() const {
    return m_state->panY;
}

// Zoom is held to its limits and a pan that is not finite becomes 0. Dropping the framing request
// keeps the next refresh() from overriding the values, unless it finds an empty or a different
// script.
void ZuiNodeView::setView(float zoom, float panX, float panY) {
    State& s = *m_state;
    s.zoom = clampZoom(zoom);
    s.panX = std::isfinite(panX) ? panX : 0;
    s.panY = std::isfinite(panY) ? panY : 0;
    s.autoFrame = false;
    damage();
}

void ZuiNodeView::layout() {
    // There are no child boxes to arrange: the graph is placed by the zoom and pan, which a new
    // size leaves alone.
    damage();
}

// ---------------------------------------------------------------------------------------
// The model

void ZuiNodeView::refresh() {
    // Brings the model up to date with the script; code that uses indices, ports or the selection
    // calls it first. It also hooks new nodes, prunes the selection, frames a new script and hands
    // back the viewed and tweaked nodes.
    State& s = *m_state;
    // The shift applies only during a move. In every other state no names are passed, so the
    // offset has no effect.
    s.graph.build(m_script, s.drag == State::Move ? s.selected : std::vector<ZuiName>(), s.moveX,
                  s.moveY);
    std::vector<ZuiName> names;
    for (ZuiNodeGraph::Node& n : s.graph.nodes) {
        names.push_back(n.name);
        // A node is watched from the first time that a view finds it, so from then on its deletion
        // clears the settings that point to it.
        if (!n.node->getHook(nodeWatchName)) new NodeWatch(n.node);
    }
    // Names without a node are removed, a rule that selection() depends on: it uses find() as an
    // index without checking for -1.
    s.selected.erase(std::remove_if(s.selected.begin(), s.selected.end(),
                                    [&](const ZuiName& n) { return s.graph.find(n) < 0; }),
                     s.selected.end());
    // Another script (nothing of the last one left) is framed when first shown.
    bool kept = false;
    for (const ZuiName& n : names)
        if (std::find(s.lastNames.begin(), s.lastNames.end(), n) != s.lastNames.end()) kept = true;
    // One surviving name is enough to keep the view: from A, B to B, C nothing moves, while from
    // A, B to D the graph is framed. An empty script renews the request, so that the first nodes
    // to appear are framed.
    if (names.empty() || (!kept && !s.lastNames.empty())) s.autoFrame = true;
    s.lastNames = names;
    // A view without an area yet cannot be framed; the request then waits for a later refresh().
    if (s.autoFrame && !names.empty() && width() > 0 && height() > 0) {
        frameAll();
        s.autoFrame = false;
    }
    // A pending name gets a single look. It is spent whether or not the node is found, and a
    // setting that has been given another node in the meantime is not overwritten.
    for (ZuiName* pending : {&pendingViewed, &pendingTweaked}) {
        if (pending->isNull()) continue;
        ZuiPlug* p = pending == &pendingViewed ? viewedSetting() : tweakedSetting();
        const int i = s.graph.find(*pending);
        if (i >= 0 && !p->asPtr()) p->set(static_cast<void*>(s.graph.nodes[size_t(i)].node));
        *pending = ZuiName();
    }
}

void ZuiNodeView::frameAll() {
    State& s = *m_state;
    float l, b, r, t;
    // A graph without boxes may just not have been built yet, so it is built once before giving
    // up.
    if (!s.graph.bounds(l, b, r, t)) {
        s.graph.build(m_script);
        if (!s.graph.bounds(l, b, r, t)) return;
    }
    const float margin = 24;
    // The margin is taken off both sides, and a view smaller than that still yields a positive
    // size.
    const float w = std::max(1.0f, float(width()) - 2 * margin);
    const float h = std::max(1.0f, float(height()) - 2 * margin);
    // The zoom that fits both directions, never above 1, so that a few nodes are not blown up. For
    // boxes spanning 1600 by 400 in a view of 848 by 448, the ratios are 800 / 1600 and 400 / 400,
    // which gives 0.5.
    s.zoom = clampZoom(std::min({1.0f, w / std::max(1.0f, r - l), h / std::max(1.0f, t - b)}));
    // The middle of the boxes goes to the middle of the view. In that example, with the boxes from
    // x 0 to 1600, the pan is 424 - 400 = 24, exactly the margin.
    s.panX = std::round(float(width()) / 2 - (l + r) / 2 * s.zoom);
    s.panY = std::round(float(height()) / 2 - (b + t) / 2 * s.zoom);
    s.autoFrame = false;
    damage();
}

// The nodes come in the order of selection. They are plain pointers, good until the script next
// deletes a node.
std::vector<ZuiNode*> ZuiNodeView::selection() {
    refresh();
    std::vector<ZuiNode*> out;
    for (const ZuiName& n : m_state->selected) out.push_back(m_state->graph.nodes[size_t(m_state->graph.find(n))].node);
    return out;
}

// A null node without add just clears the selection. A node that is not shown at the top level is
// dropped again by the next refresh().
void ZuiNodeView::select(ZuiNode* node, bool add) {
    State& s = *m_state;
    if (!add) s.selected.clear();
    if (node && !s.isSelected(node->getName(1))) s.selected.push_back(node->getName(1));
    damage();
}

void ZuiNodeView::clearSelection() {
    m_state->selected.clear();
    damage();
}

void ZuiNodeView::makeCurrent(ZuiNode* node) {
    viewedSetting()->set(static_cast<void*>(node));
    // Both settings change together on a click; adding or finding a node changes the tweaked one
    // alone.
    tweakedSetting()->set(static_cast<void*>(node));
    // The updater renders the viewed node at the current frame in its update mode.
    if (ZuiUpdater* u = ZuiUpdater::global())
        if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->nq(ZuiEvSrc::PullUpdate, u, 0);
    damage();
}

void ZuiNodeView::info(const char* fmt, ...) {
    // Longer messages are cut to 511 characters. The finished text is passed on as an argument,
    // not as a format, so a percent sign in a node's name is printed as it is.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    zuuiSetting("gui.globalInfo", ZuiPlug::StringType)->set(text);
    ZuiSys::error("%W%s\n", text);
}

// One undo step (which also marks the script changed) and a repaint.
void ZuiNodeView::edited() {
    // The model is rebuilt first, so that it holds no deleted node by the time the undo step is
    // taken.
    refresh();
    damage();
    ZuiUpdater::cycleInteraction();
}

// ---------------------------------------------------------------------------------------
// Edits

bool ZuiNodeView::connectNodes(ZuiNode* producer, ZuiNode* consumer, int input) {
    refresh();
    const ZuiNodeGraph& g = m_state->graph;
    const int p = g.find(producer), c = g.find(consumer);
    // Both nodes must be shown at the script's top level.
    if (p < 0 || c < 0) return false;
    const ZuiNodeGraph::Node &from = g.nodes[size_t(p)], &to = g.nodes[size_t(c)];
    if (!from.output) {
        info("%s makes no image to connect", from.name.text());
        return false;
    }
    if (input < 0 || input >= int(to.inputs.size())) {
        info("%s has no image input %d", to.name.text(), input);
        return false;
    }
    // If A feeds B, then connecting B to an input of A is refused, since B reads from A. A node
    // connected to itself is refused by the same test.
    if (ZuiNodeGraph::dependsOn(producer, consumer, m_script)) {
        info("cannot connect %s to %s: %s reads from %s, the connection would make a cycle",
             from.name.text(), to.name.text(), from.name.text(), to.name.text());
        return false;
    }
    ZuiPlug* in = to.inputs[size_t(input)];
    // An existing connection is left as it is instead of being made again.
    if (ZuiNodeGraph::producerOf(in, m_script) == producer) return true;
    if (in->connect(from.output) != 0) {
        info("cannot connect %s to %s", from.name.text(), to.name.text());
        return false;
    }
    return true;
}

bool ZuiNodeView::disconnectInput(ZuiNode* consumer, int input) {
    refresh();
    const int c = m_state->graph.find(consumer);
    if (c < 0 || input < 0 || input >= int(m_state->graph.nodes[size_t(c)].inputs.size())) return false;
    ZuiPlug* in = m_state->graph.nodes[size_t(c)].inputs[size_t(input)];
    // An input with nothing connected reports no change, which spares the caller an empty undo
    // step.
    if (!in->getInput()) return false;
    in->disconnect();
    return true;
}

void ZuiNodeView::deleteSelection() {
    // The pointers are gathered while the selection still names them; the deletions then work
    // through this copy.
    const std::vector<ZuiNode*> doomed = selection();
    if (doomed.empty()) return;
    m_state->selected.clear();
    // Each deletion runs the node's watch, which drops the stored position and the settings that
    // point to it. The single edited() afterwards makes all the deletions one undo step.
    for (ZuiNode* n : doomed) delete n;
    edited();
}

namespace {

// Called for each node that the executed text adds; out is the vector that addNode() passes along.
void collectAdded(ZuiNode*, ZuiNode* added, void* out) {
    static_cast<std::vector<ZuiNode*>*>(out)->push_back(added);
}

} // namespace

// Runs the function's text in the script, then connects the new node to the node selected last,
// places it and makes it the selection. Null is returned when nothing could be made; a failed
// connection is reported but the node stays.
ZuiNode* ZuiNodeView::addNode(const ZuiName& function) {
    if (!m_script) return nullptr;
    State& s = *m_state;
    const ZuiName text = ZuiNodeGraph::creatorCall(function);
    if (text.isNull()) {
        info("%s is no image script function", function.text());
        return nullptr;
    }
    refresh();
    // Taken after refresh(), so the name still has a node. The node itself is kept, since the
    // index goes stale when the script grows.
    const int anchorIndex = s.selected.empty() ? -1 : s.graph.find(s.selected.back());
    ZuiNode* anchor = anchorIndex < 0 ? nullptr : s.graph.nodes[size_t(anchorIndex)].node;
    std::vector<ZuiNode*> added;
    m_script->executeCmd(text, ZuiName("node view"), 1, collectAdded, &added);
    ZuiNode* node = nullptr;
    // The text may add several nodes; the first that the view would show is the one treated as
    // new.
    for (ZuiNode* n : added)
        if (!node && ZuiNodeGraph::shows(n)) node = n;
    if (!node) {
        info("%s made no node", function.text());
        return nullptr;
    }
    const ZuiName name = node->getName(1);
    // The graph was built before the node existed and must be rebuilt to hold it.
    refresh();
    const int i = s.graph.find(node);
    // A node that the model does not list cannot be placed or selected, but it exists and is
    // handed back.
    if (i < 0) return node;
    if (anchor && !s.graph.nodes[size_t(i)].inputs.empty())
        connectNodes(anchor, node, 0);
    // Below the anchor, or where the menu was opened, at the first free place to the right.
    float x = s.menuGX, y = s.menuGY;
    if (anchor) {
        // Looked up again because connectNodes() rebuilds the graph. With the anchor's centre at
        // (100, 200) the search starts at (100, 144), one row of 56 below.
        const ZuiNodeGraph::Node& a = s.graph.nodes[size_t(s.graph.find(anchor))];
        x = a.x;
        y = a.y - float(ZuiNodeGraph::RowStep);
    }
    // The search runs on a copy without the new node, whose automatic place would otherwise count
    // as an obstacle to itself.
    ZuiNodeGraph others = s.graph;
    others.nodes.erase(others.nodes.begin() + s.graph.find(node));
    ZuiNodeGraph::storePosition(name, others.freeX(x, y, ZuiNodeGraph::boxWidth(name)), y);
    // As the selection, the node becomes the anchor of the next one, so that nodes added in a row
    // form a chain. What is viewed does not change.
    s.selected = {name};
    tweakedSetting()->set(static_cast<void*>(node));
    edited();
    return node;
}

// ---------------------------------------------------------------------------------------
// Commands of the shell

int ZuiNodeView::pasteFile(const ZuiName& name) {
    if (!m_script) return -1;
    size_t size = 0;
    char* text = ZuiSys::load(name.text(), &size);
    if (!text) {
        ZuiSys::error("%Ecannot read %s\n", name.text());
        return -1;
    }
    // The text is turned into a name, with its length given, before the loaded buffer is freed.
    const ZuiName body = ZuiName::getString(text, unsigned(size));
    ZuiMemPool::t_free(text);
    m_script->executeCmd(body, name, 1);
    damage();
    return 0;
}

void ZuiNodeView::menuEvent(int item, int, int, int) {
    // Only this item has an action here, and it needs a script.
    if (item != 39 || !m_script) return;
    ZuiIArray<float> frames;
    m_script->getRange(frames);
    // The interface keeps the file outputs from writing while it shows images; a render
    // writes them.
    ZuiPlug* render = m_script->getSettings()->render();
    // The former value is put back after the last frame, so file outputs are let through for this
    // loop alone.
    const int was = render->asInt();
    render->set(1);
    for (unsigned i = 0; i < frames.getCount(); i++) m_script->execute(frames[i]);
    render->set(was);
}

void ZuiNodeView::doSelectByName() {
    ZuiPlug* finds = getNthPlug(ownPlug(0));
    // Counts each call, also one that is then cancelled.
    finds->set(finds->asInt() + 1);
    const ZuiName pattern = ZuiModalWin::askText(ZuiEvSrc::theEvSrc, ZuiName("Find"),
                                                 ZuiName("Select the nodes named:"), ZuiName(""));
    if (pattern.isNull() || !*pattern.text()) return;
    // Rebuilt once the answer is in, so the pattern is matched against the script as it is then.
    refresh();
    State& s = *m_state;
    std::vector<ZuiName> found;
    // Starting from infinities, the first match sets all four sides. They are used only when
    // something was found.
    float l = INFINITY, b = INFINITY, r = -INFINITY, t = -INFINITY;
    for (const ZuiNodeGraph::Node& n : s.graph.nodes)
        if (ZuiGlobbing::matches(n.name.text(), pattern.text())) {
            found.push_back(n.name);
            l = std::min(l, n.left());
            b = std::min(b, n.bottom());
            r = std::max(r, n.right());
            t = std::max(t, n.top());
        }
    if (found.empty()) {
        info("no node is named %s", pattern.text());
        return;
    }
    // The matches replace the selection, and the first of them in graph order becomes the tweaked
    // node.
    s.selected = found;
    tweakedSetting()->set(static_cast<void*>(s.graph.nodes[size_t(s.graph.find(found[0]))].node));
    // The found nodes in the middle of the view.
    s.panX = std::round(float(width()) / 2 - (l + r) / 2 * s.zoom);
    s.panY = std::round(float(height()) / 2 - (b + t) / 2 * s.zoom);
    s.autoFrame = false;
    damage();
}

// ---------------------------------------------------------------------------------------
// The add-node menu

void ZuiNodeView::openMenu(int x, int y) {
    State& s = *m_state;
    // The catalogue is read at each opening.
    s.families = ZuiNodeGraph::families();
    s.family = -1;
    s.menu = true;
    // Taken from the pointer before the menu is pushed inside the view, so that a new node goes
    // where the press was, not where the menu ended up.
    s.menuGX = s.graphX(float(x));
    s.menuGY = s.graphY(float(y));
    // The families' column inside the view.
    const int h = int(s.families.size()) * MenuItemH;
    // In a view 600 wide, a column of 100 opened at 560 starts at 500. A column wider than the
    // view starts at its left edge.
    s.menuX = std::max(0, std::min(x, width() - s.familyWidth()));
    // The top is raised to the column's height so that the last family stays above the lower edge:
    // 10 families opened at y 40 hang from 160. In a view lower than the column, the end is cut
    // off.
    s.menuY = std::min(height(), std::max(y, h));
    damage();
}

void ZuiNodeView::closeMenu() {
    // Calls without an open menu, as from setScript(), cause no repaint.
    if (!m_state->menu) return;
    m_state->menu = false;
    m_state->family = -1;
    damage();
}

bool ZuiNodeView::menuOpen() const {
    return m_state->menu;
}

extern "C" void xuiNodeMenu() {
    ZuiWidget* w =
        static_cast<ZuiWidget*>(zuuiSetting("gui._globalNodeView", ZuiPlug::PointerType)->asPtr());
    // The setting may still hold a widget that is gone. It is therefore checked to be live before
    // the cast, which has to read the object.
    ZuiNodeView* v = ZuiWidget::isLive(w) ? dynamic_cast<ZuiNodeView*>(w) : nullptr;
    if (!v) {
        ZuiSys::error("%ExuiNodeMenu: there is no node view\n");
        return;
    }
    if (ZuiTabber* t = dynamic_cast<ZuiTabber*>(v->parentWidget())) t->showTab(t->indexOf(v));
    // A third of the way across and, with y up, three quarters of the way up, since the menu opens
    // downwards and to the right.
    v->openMenu(v->width() / 3, v->height() * 3 / 4);
}

// A press in the menu opens a family or adds a node; a press elsewhere closes it. Motion over
// a family shows its functions.
int ZuiNodeView::menuEventAt(ZuiMsg* msg) {
    // Every path answers 1: while the menu is open, nothing that reaches it goes on to the graph.
    State& s = *m_state;
    const std::vector<State::Item> items = s.menuItems(height());
    const State::Item* at = nullptr;
    for (const State::Item& it : items)
        if (msg->x >= it.l && msg->x < it.l + it.w && msg->y >= it.b && msg->y < it.b + it.h) at = &it;
    if (msg->type == ZuiMsg::Motion) {
        // Only another family changes what is shown, so the open one stays while the pointer
        // crosses over to its functions.
        if (at && at->family >= 0 && at->family != s.family) {
            s.family = at->family;
            damage();
        }
        return 1;
    }
    if (msg->type == ZuiMsg::KeyPress && msg->key() == ZuiKeyEscape) {
        closeMenu();
        return 1;
    }
    if (msg->type != ZuiMsg::ButtonPress) return 1;
    if (!at) {
        closeMenu();
        return 1;
    }
    if (at->family >= 0) {
        s.family = at->family;
        damage();
        return 1;
    }
    const ZuiName function = at->name;
    // Closing leaves the graph point of the opening untouched, and addNode() still reads it.
    closeMenu();
    addNode(function);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Pointer and keys

void ZuiNodeView::pressLeft(int x, int y, int state) {
    // Expects a graph that is up to date; event() refreshes it before the call.
    State& s = *m_state;
    s.pressX = s.lastX = x;
    s.pressY = s.lastY = y;
    s.from = s.to = s.pressed = ZuiName();
    s.input = -1;
    int port = 0;
    bool onPort = false;
    const int i = s.hit(float(x), float(y), port, onPort);
    if (i < 0) {
        s.drag = State::Band;
        // The selection is not touched until the band is released, which is when bandAdds is read.
        s.bandAdds = (state & (ZuiShiftMask | ZuiControlMask)) != 0;
        return;
    }
    const ZuiNodeGraph::Node& n = s.graph.nodes[size_t(i)];
    if (onPort) {
        s.drag = State::Connect;
        if (port < 0) {
            s.from = n.name;
        } else {
            s.to = n.name;
            s.input = port;
            // Taking up a connected input holds both ends: the curve stays tied to its producer,
            // and finishConnection() knows which connection to move or remove.
            const int p = s.producer(i, port);
            if (p >= 0) s.from = s.graph.nodes[size_t(p)].name;
        }
        return;
    }
    s.drag = State::Press;
    s.pressed = n.name;
    s.toggle = (state & ZuiControlMask) != 0;
    // Control acts at the press, not at the release. A node that this deselects is selected again
    // if a drag follows.
    if (s.toggle) {
        if (s.isSelected(n.name))
            s.selected.erase(std::find(s.selected.begin(), s.selected.end(), n.name));
        else
            s.selected.push_back(n.name);
    } else if (state & ZuiShiftMask) {
        if (!s.isSelected(n.name)) s.selected.push_back(n.name);
    } else if (!s.isSelected(n.name)) {
        // A press on a selected node keeps the selection, which a drag then moves whole.
        s.selected = {n.name};
    }
    damage();
}

void ZuiNodeView::releaseLeft(int x, int y) {
    State& s = *m_state;
    const State::Drag drag = s.drag;
    // Ended before the case runs, because refresh() would otherwise still treat the selection as
    // being moved.
    s.drag = State::None;
    switch (drag) {
    case State::Press: {
        // A click: the node alone is selected (unless a modifier said otherwise) and current.
        const int i = s.graph.find(s.pressed);
        // The node may have gone since the press.
        if (i < 0) break;
        // A click with Control only changes the selection; the viewed and tweaked nodes stay.
        if (!s.toggle) {
            makeCurrent(s.graph.nodes[size_t(i)].node);
        }
        break;
    }
    case State::Move: {
        // The moved boxes stay where they were left.
        s.graph.build(m_script, s.selected, s.moveX, s.moveY);
        // The shifted centres are written under the nodes' names, and from here on the boxes count
        // as placed by the user.
        for (const ZuiName& n : s.selected) {
            const int i = s.graph.find(n);
            if (i >= 0)
                ZuiNodeGraph::storePosition(n, s.graph.nodes[size_t(i)].x, s.graph.nodes[size_t(i)].y);
        }
        // The stored positions contain the shift now, so it must not be applied again.
        s.moveX = s.moveY = 0;
        edited();
        break;
    }
    case State::Band: {
        // The corners are sorted because a band may be drawn in any direction. It is compared in
        // graph units, the units of the boxes.
        const float l = s.graphX(float(std::min(s.pressX, x))), r = s.graphX(float(std::max(s.pressX, x)));
        const float b = s.graphY(float(std::min(s.pressY, y))), t = s.graphY(float(std::max(s.pressY, y)));
        if (!s.bandAdds) s.selected.clear();
        // Touching the band is enough; a box need not lie inside it.
        for (const ZuiNodeGraph::Node& n : s.graph.nodes)
            if (n.right() >= l && n.left() <= r && n.top() >= b && n.bottom() <= t && !s.isSelected(n.name))
                s.selected.push_back(n.name);
        break;
    }
    case State::Connect:
        finishConnection(x, y);
        break;
    default:
        break;
    }
    damage();
}

// A connection dropped: on an input (its port, or a box for its first free input) when it
// came from an output; on a node when it came from a free input. A connected input's end
// dropped on nothing is disconnected; dropped on an output, nothing changes.
void ZuiNodeView::finishConnection(int x, int y) {
    State& s = *m_state;
    refresh();
    int port = 0;
    bool onPort = false;
    const int target = s.hit(float(x), float(y), port, onPort);
    const int fromIndex = s.graph.find(s.from), toIndex = s.graph.find(s.to);
    ZuiNode* fromNode = fromIndex < 0 ? nullptr : s.graph.nodes[size_t(fromIndex)].node;
    ZuiNode* toNode = toIndex < 0 ? nullptr : s.graph.nodes[size_t(toIndex)].node;
    const int input = s.input;
    // The ends are copied to locals and cleared first, so every way out leaves no connection in
    // progress.
    s.from = s.to = ZuiName();
    s.input = -1;
    bool changed = false;
    if (target >= 0 && onPort && port < 0 && fromNode) {
        // An output dropped on an output.
    } else if (fromNode && target < 0) {
        // An existing connection dropped on empty ground is removed; a new one is simply
        // forgotten.
        if (toNode) changed = disconnectInput(toNode, input);
    } else if (fromNode) {
        const ZuiNodeGraph::Node& t = s.graph.nodes[size_t(target)];
        // A port names its input. A box takes the first free one: with inputs 0 and 1 in use and 2
        // free, k becomes 2. With none free k stays -1, and input 0 is reconnected.
        int k = onPort ? port : -1;
        for (int i = 0; k < 0 && i < int(t.inputs.size()); i++)
            if (s.producer(target, i) < 0) k = i;
        if (t.inputs.empty()) {
            info("%s has no image input", t.name.text());
        } else if (t.node != toNode || (k >= 0 ? k : 0) != input) {
            // The new connection is made before the old one is removed, so a refused drop leaves
            // the old one in place. Dropping an end back on its own input never gets here.
            if (connectNodes(fromNode, t.node, k >= 0 ? k : 0)) {
                changed = true;
                if (toNode) changed = disconnectInput(toNode, input) || changed;
            }
        }
    } else if (toNode && target >= 0 && target != toIndex) {
        // A free input takes the output of whatever node it is dropped on, be it on the box or on
        // a port, except its own.
        changed = connectNodes(s.graph.nodes[size_t(target)].node, toNode, input);
    }
    // Moving a connection from one input to another is thus a single undo step.
    if (changed) edited();
}

int ZuiNodeView::event(ZuiMsg* msg) {
    State& s = *m_state;
    // An open menu gets the pointer and keys first. A press of a button other than the left closes
    // it; the right one then goes on and opens it at the new place, while the rest end here.
    if (s.menu && (msg->isPointer() || msg->isKey())) {
        if (msg->type != ZuiMsg::ButtonPress || msg->button() == 0) return menuEventAt(msg);
        closeMenu();
        if (msg->button() != 2) return 1;
    }
    const int x = msg->x, y = msg->y;
    switch (msg->type) {
    case ZuiMsg::ButtonPress:
        // Hit testing needs the boxes of the script as it is now.
        refresh();
        switch (msg->button()) {
        case 0:
            pressLeft(x, y, msg->state);
            break;
        case 1:
            s.drag = State::Pan;
            s.lastX = x;
            s.lastY = y;
            break;
        case 2:
            s.drag = State::None;
            openMenu(x, y);
            break;
        case 3:
        case 4: {
            // The wheel zooms about the pointer: the graph point under it stays there.
            const float gx = s.graphX(float(x)), gy = s.graphY(float(y));
            // The two factors are reciprocals, so a step in and a step out cancel unless a limit
            // was met. At pointer x 200 with pan 0 and zoom 1, a step in gives pan 200 - 250 =
            // -50, and graph x 200 is again at 200.
            s.zoom = clampZoom(s.zoom * (msg->button() == 3 ? 1.25f : 0.8f));
            s.panX = float(x) - gx * s.zoom;
            s.panY = float(y) - gy * s.zoom;
            s.autoFrame = false;
            damage();
            break;
        }
        }
        return 1;
    case ZuiMsg::Motion:
        switch (s.drag) {
        case State::Press:
            // Small jitter remains a click; the sum of both distances must exceed 3 pixels.
            if (std::abs(x - s.pressX) + std::abs(y - s.pressY) <= 3) break;
            // A press with Control may just have deselected the node, yet the box being dragged
            // has to move along.
            if (!s.isSelected(s.pressed)) s.selected.push_back(s.pressed);
            s.drag = State::Move;
            // fallthrough
        case State::Move:
            // Measured from the press, not from the last motion, so rounding cannot build up. The
            // division turns pixels into graph units.
            s.moveX = float(x - s.pressX) / s.zoom;
            s.moveY = float(y - s.pressY) / s.zoom;
            damage();
            break;
        case State::Pan:
            // A pan advances by the step since the last motion, which is why lastX and lastY are
            // updated after the switch.
            s.panX += float(x - s.lastX);
            s.panY += float(y - s.lastY);
            s.autoFrame = false;
            damage();
            break;
        case State::Band:
        case State::Connect:
            damage();
            break;
        default:
            // Motion without a drag is left to others.
            return 0;
        }
        s.lastX = x;
        s.lastY = y;
        return 1;
    case ZuiMsg::ButtonRelease:
        // A pan ends only with its own button, and a left release during one does nothing.
        if (msg->button() == 0 && s.drag != State::Pan) {
            s.lastX = x;
            s.lastY = y;
            releaseLeft(x, y);
        } else if (msg->button() == 1 && s.drag == State::Pan) {
            s.drag = State::None;
        }
        return 1;
    case ZuiMsg::KeyPress:
        switch (msg->key()) {
        case ZuiKeyHome:
            refresh();
            frameAll();
            return 1;
        case ZuiKeyDelete:
        case ZuiKeyBackSpace:
            // During a drag the key is taken but ignored, since the drag holds names of nodes that
            // must stay.
            if (s.drag == State::None) deleteSelection();
            return 1;
        case ZuiKeyEscape:
            // Nothing is stored before the release, so dropping the shift puts the boxes back
            // where they were.
            if (s.drag == State::Move) s.moveX = s.moveY = 0;
            s.drag = State::None;
            damage();
            return 1;
        default:
            return 0;
        }
    case ZuiMsg::KeyRelease:
        // The releases of those keys whose presses are taken above are taken as well.
        return msg->key() == ZuiKeyHome || msg->key() == ZuiKeyDelete ||
               msg->key() == ZuiKeyBackSpace || msg->key() == ZuiKeyEscape;
    default:
        return ZuiContainer::event(msg);
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {

// The colours of the view.
const GLubyte background[3] = {38, 38, 42};
// Indexed by ZuiNodeGraph::Kind, so the order must remain input, operator, output.
const GLubyte kindColours[3][3] = {{58, 98, 148}, {92, 92, 96}, {148, 84, 50}};
const GLubyte selectedColour[3] = {240, 200, 60};
const GLubyte portColour[3] = {210, 210, 210};
const GLubyte viewedColour[3] = {90, 210, 90};
const GLubyte tweakedColour[3] = {80, 170, 240};
const GLubyte textColour[3] = {240, 240, 240};

void colour(const GLubyte* c) {
    glColor3ub(c[0], c[1], c[2]);
}

// A curve from an output down to an input: a cubic whose handles leave the output downwards
// and reach the input from above, tension times the distance long (0: a straight line).
void curve(float x0, float y0, float x3, float y3, float tension) {
    // The handles are based on at least half a row, so that ends lying close together still get a
    // visible bend.
    const float d = std::max(float(ZuiNodeGraph::RowStep) / 2, std::hypot(x3 - x0, y3 - y0));
    // With y up, the first handle lies below the output and the second above the input. From y 100
    // down to 40 at the same x with tension 0.5, d is 60 and both handles are at 70.
    const float y1 = y0 - tension * d, y2 = y3 + tension * d;
    // Without tension the handles fall on the ends and the curve is straight, so one segment does.
    const int steps = tension > 0 ? 16 : 1;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= steps; i++) {
        const float t = float(i) / float(steps), u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        // The handles move only in y, so the weights a and b both go to x0, and c and e to x3.
        glVertex2f(a * x0 + b * x0 + c * x3 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
    }
    glEnd();
}

} // namespace

void ZuiNodeView::paint() {
    ZuiWin* win = getTopWidgetParent();
    if (!win || width() <= 0 || height() <= 0) return;
    refresh();
    const State& s = *m_state;
    int sx, sy;
    screenPosition(sx, sy);
    // The view's corner relative to its window; everything below is drawn in window pixels.
    const int ox = sx - win->x(), oy = sy - win->y(), W = width(), H = height();
    glViewport(0, 0, win->width(), win->height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, win->width(), 0, win->height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The window is shared with other widgets. The scissor holds both the clearing and the drawing
    // to this view's rectangle.
    glScissor(ox, oy, W, H);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(float(background[0]) / 255, float(background[1]) / 255, float(background[2]) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // View coordinates to window coordinates, and whether a rectangle shows.
    auto wx = [&](float gx) { return float(ox) + s.viewX(gx); };
    auto wy = [&](float gy) { return float(oy) + s.viewY(gy); };
    auto shows = [&](float l, float b, float r, float t) {
        return r >= float(ox) && l <= float(ox + W) && t >= float(oy) && b <= float(oy + H);
    };

    float tension = zuuiSetting("gui.nodeView.noodleTension", ZuiPlug::FloatType)->asFloat();
    tension = std::isfinite(tension) ? std::min(4.0f, std::max(0.0f, tension)) : 0;
    const GLubyte noodle[3] = {level("gui.nodeView.noodleRed"), level("gui.nodeView.noodleGreen"),
                               level("gui.nodeView.noodleBlue")};
    colour(noodle);
    // Drawn before the boxes, which then cover the ends.
    for (const ZuiNodeGraph::Edge& e : s.graph.edges) {
        float x0, y0, x3, y3;
        s.graph.nodes[size_t(e.from)].outputPort(x0, y0);
        s.graph.nodes[size_t(e.to)].inputPort(e.input, x3, y3);
        x0 = wx(x0), y0 = wy(y0), x3 = wx(x3), y3 = wy(y3);
        // A bound on how far the handles stick out: the sum of both distances is at least the true
        // distance that curve() uses, and a full row exceeds its half row. In x the curve stays
        // between its ends.
        const float reach = tension * std::max(float(ZuiNodeGraph::RowStep), std::fabs(y3 - y0) + std::fabs(x3 - x0));
        if (!shows(std::min(x0, x3), std::min(y0, y3) - reach, std::max(x0, x3), std::max(y0, y3) + reach))
            continue;
        curve(x0, y0, x3, y3, tension);
    }

    const ZuiNode* viewed = static_cast<ZuiNode*>(viewedSetting()->asPtr());
    const ZuiNode* tweaked = static_cast<ZuiNode*>(tweakedSetting()->asPtr());
    // The names are drawn at one size whatever the zoom and would run far over smaller boxes.
    const bool labels = s.zoom >= 0.5f;
    for (const ZuiNodeGraph::Node& n : s.graph.nodes) {
        int l, b, w, h;
        s.box(n, l, b, w, h);
        l += ox;
        b += oy;
        // The 4 pixels leave room for the frame, which sticks out by 2.
        if (!shows(float(l - 4), float(b - 4), float(l + w + 4), float(b + h + 4))) continue;
        // The frame is a larger rectangle behind the box. Selection comes first, so a selected
        // group shows no group frame.
        if (s.isSelected(n.name)) {
            colour(selectedColour);
            rectLLDim(l - 2, b - 2, w + 4, h + 4);
        } else if (n.group) {
            glColor3ub(20, 20, 20);
            rectLLDim(l - 2, b - 2, w + 4, h + 4);
        }
        colour(kindColours[n.kind]);
        rectLLDim(l, b, w, h);
        colour(portColour);
        const int pw = std::max(2, int(std::lround(6 * s.zoom))), ph = std::max(2, int(std::lround(3 * s.zoom)));
        for (int k = 0; k < int(n.inputs.size()); k++) {
            float px, py;
            n.inputPort(k, px, py);
            // Set against the rounded box's upper edge, not the port's own rounded height, so no
            // gap opens between the two.
            rectLLDim(int(std::lround(wx(px))) - pw / 2, b + h - ph, pw, ph);
        }
        if (n.output) rectLLDim(int(std::lround(wx(n.x))) - pw / 2, b, pw, ph);
        // The viewed mark sits at the left and the tweaked one at the right, so a node that is
        // both shows both.
        const int mark = std::max(2, int(std::lround(6 * s.zoom)));
        const int markY = b + (h - mark) / 2;
        if (n.node == viewed) {
            colour(viewedColour);
            rectLLDim(l + 3, markY, mark, mark);
        }
        if (n.node == tweaked) {
            colour(tweakedColour);
            rectLLDim(l + w - 3 - mark, markY, mark, mark);
        }
    }
    // The names after every box, in one colour and one call: on a display, GL draws them
    // together far faster than one by one between rectangles.
    if (labels) {
        std::vector<ZuiTextAt> names;
        for (const ZuiNodeGraph::Node& n : s.graph.nodes) {
            int l, b, w, h;
            s.box(n, l, b, w, h);
            l += ox;
            b += oy;
            if (!shows(float(l), float(b), float(l + w), float(b + h))) continue;
            // Half the text's width is taken off the box's middle, which works because each
            // character is equally wide.
            const float tx = float(l) + float(w) / 2 - float(ZuiCharWidth) * float(std::strlen(n.name.text())) / 2;
            names.push_back({n.name.text(), std::round(tx), float(b + h / 2 - 4)});
        }
        colour(textColour);
        ZuiUIFont::stdFnt.draw(names);
    }

    if (s.drag == State::Band) {
        glColor3ub(220, 220, 220);
        glBegin(GL_LINE_LOOP);
        // The half pixel puts the lines on pixel centres, so they come out one pixel wide and
        // even.
        glVertex2f(float(ox + s.pressX) + 0.5f, float(oy + s.pressY) + 0.5f);
        glVertex2f(float(ox + s.lastX) + 0.5f, float(oy + s.pressY) + 0.5f);
        glVertex2f(float(ox + s.lastX) + 0.5f, float(oy + s.lastY) + 0.5f);
        glVertex2f(float(ox + s.pressX) + 0.5f, float(oy + s.lastY) + 0.5f);
        glEnd();
    }
    if (s.drag == State::Connect) {
        // The loose end follows the pointer; the other is the output (or the free input).
        float x0 = float(ox + s.lastX), y0 = float(oy + s.lastY), x3 = x0, y3 = y0;
        const int f = s.graph.find(s.from), t = s.graph.find(s.to);
        // With a producer known, the pointer is the lower end. With only a free input, the pointer
        // takes the place of the output, so the curve still bends the right way.
        if (f >= 0) {
            s.graph.nodes[size_t(f)].outputPort(x0, y0);
            x0 = wx(x0), y0 = wy(y0);
        } else if (t >= 0) {
            s.graph.nodes[size_t(t)].inputPort(s.input, x3, y3);
            x3 = wx(x3), y3 = wy(y3);
        }
        colour(selectedColour);
        curve(x0, y0, x3, y3, tension);
    }
    if (s.menu) {
        // Drawn last, so the menu lies over the graph.
        for (const State::Item& it : s.menuItems(H)) {
            const bool open = it.family >= 0 && it.family == s.family;
            glColor3ub(open ? 84 : 60, open ? 84 : 60, open ? 110 : 66);
            rectLLDim(ox + it.l, oy + it.b, it.w, it.h);
            colour(textColour);
            ZuiUIFont::stdFnt.draw(it.name.text(), float(ox + it.l + MenuPad), float(oy + it.b + 4));
        }
    }
    glDisableScissor();
    glFlush();
}

// ---------------------------------------------------------------------------------------
// The tree dump's section

std::string ZuiNodeView::dumpSection() {
    // Without a view the section is left out altogether, heading included.
    if (nodeViews().empty()) return "";
    std::string out = "[nodes]\n";
    for (ZuiNodeView* v : nodeViews()) {
        // The view may not have painted since the last change, and the dump must show the current
        // script. This can also frame the graph, so it comes before zoom and pan are read.
        v->refresh();
        const State& s = *v->m_state;
        out += std::string("ZuiNodeView ") + plainQuoted(v->getWidgetName().text()) +
               " view=" + plainQuoted(v->m_viewName.text()) + " zoom=" + number(s.zoom) +
               " pan=" + number(s.panX) + "," + number(s.panY) + "\n";
        const ZuiNode* viewed = static_cast<ZuiNode*>(viewedSetting()->asPtr());
        const ZuiNode* tweaked = static_cast<ZuiNode*>(tweakedSetting()->asPtr());
        // In the order of ZuiNodeGraph::Kind, which indexes it.
        static const char* const kinds[] = {"input", "operator", "output"};
        for (const ZuiNodeGraph::Node& n : s.graph.nodes) {
            int l, b, w, h;
            s.box(n, l, b, w, h);
            // The box is in view pixels and changes with zoom and pan; pos is the centre in graph
            // units and does not.
            out += "  node " + plainQuoted(n.name.text()) + " kind=" + kinds[n.kind] +
                   (n.group ? " group" : "") + " box=" + std::to_string(l) + "," +
                   std::to_string(b) + "," + std::to_string(w) + "," + std::to_string(h) +
                   " pos=" + number(n.x) + "," + number(n.y) + (n.stored ? " stored" : " auto") +
                   (s.isSelected(n.name) ? " selected" : "") + (n.node == viewed ? " viewed" : "") +
                   (n.node == tweaked ? " tweaked" : "") + "\n";
        }
        for (const ZuiNodeGraph::Edge& e : s.graph.edges) {
            const ZuiNodeGraph::Node &from = s.graph.nodes[size_t(e.from)], &to = s.graph.nodes[size_t(e.to)];
            float x0, y0, x1, y1;
            from.outputPort(x0, y0);
            to.inputPort(e.input, x1, y1);
            // The consumer's end is written as node and plug name, and both end points are in view
            // pixels, rounded.
            out += "  curve " + plainQuoted(from.name.text()) + " -> " +
                   plainQuoted(to.name.text()) + "." +
                   to.inputs[size_t(e.input)]->getName().text() + " " +
                   std::to_string(std::lround(s.viewX(x0))) + "," +
                   std::to_string(std::lround(s.viewY(y0))) + " " +
                   std::to_string(std::lround(s.viewX(x1))) + "," +
                   std::to_string(std::lround(s.viewY(y1))) + "\n";
        }
        if (s.menu) {
            out += "  menu at=" + std::to_string(s.menuX) + "," + std::to_string(s.menuY) + "\n";
            for (const State::Item& it : s.menuItems(v->height()))
                out += std::string("    ") + (it.family >= 0 ? "family " : "function ") +
                       plainQuoted(it.name.text()) + " box=" + std::to_string(it.l) + "," +
                       std::to_string(it.b) + "," + std::to_string(it.w) + "," +
                       std::to_string(it.h) +
                       (it.family >= 0 && it.family == s.family ? " open" : "") + "\n";
        }
    }
    return out;
}
