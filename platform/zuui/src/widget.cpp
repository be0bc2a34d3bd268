// The object layer: widgets as nodes under the toolkit root, their property plugs with the
// class defaults the tree dump compares against, containers and their layouts (rows and
// columns, quads and splits, tab containers), top-level windows and hit testing.
#include "zuui.h"

#include "ZuiPlug.h"
#include "backend.h"
#include "gl_headless.h"
#include "zuui_gl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

// Keeps every widget's state in numbered plugs, with a parallel table of defaults and kinds. A new
// widget hangs under a shared root until it is added to a container. A change of a notifying plug
// reaches notify(), which in a container runs layout(); the sizes set there lay out the containers
// further down. For drawing, damage() invalidates a widget's update plug, ZuiWin::damaged() looks
// for such plugs, and ZuiWin::paint() walks the visible tree and evaluates them. Positions count
// from the parent's lower left corner with y upwards; a window's own position is on the screen.
ZUI_DEFINE_NODE_CLASS(ZuiWidget, "ZuiWidget", ZuiNode);
ZUI_DEFINE_NODE_CLASS(ZuiContainer, "ZuiContainer", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiRowCol, "ZuiRowCol", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiQuad, "ZuiQuad", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiTabber, "ZuiTabber", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiWin, "ZuiWin", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiCanvas, "ZuiCanvas", ZuiWidget);

bool ZuiGL::initDone = false;

// The GL state every window starts from: identity matrices, no scissor.
void ZuiGL::init() {
    initDone = true;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
}

namespace {

// Widgets alive now; touched on the UI thread only.
std::unordered_set<const ZuiWidget*>& liveWidgets() {
    // Built on first use, so the set exists before the first widget registers, whenever that
    // happens.
    static std::unordered_set<const ZuiWidget*> live;
    return live;
}

// Windows in the order they were made; stackList below holds the same windows from bottom to top,
// and pop() moves one to its end.
std::vector<ZuiWin*> windowList;
std::vector<ZuiWin*> stackList;

void screenSize(int& w, int& h) {
    if (ZuiEvSrc::theEvSrc) return ZuiEvSrc::theEvSrc->getDisplayDimensions(w, h);
    w = 1920;
    h = 1080;
    // Without an event source the size can come from the environment: "1280x720" sets both
    // numbers, while "1280" alone sets the width and leaves the height at 1080.
    if (const char* s = std::getenv("ZUUI_SCREEN")) std::sscanf(s, "%dx%d", &w, &h);
}

} // namespace

// ---------------------------------------------------------------------------------------
// ZuiWidget

ZuiNode* ZuiWidget::toolkitRoot() {
    // One root for the whole process, made on first use. It is a plain ZuiNode and not a widget,
    // so walks up through parentWidget() end below it.
    static ZuiNode* root = [] {
        ZuiNode* n = new ZuiNode;
        n->setFlag(ZuiNode::NotSaved, 1);
        n->setFlag(ZuiNode::NoPublicPlugs, 1);
        return n;
    }();
    return root;
}

bool ZuiWidget::isLive(const ZuiWidget* w) {
    // Looks up the address without dereferencing it, so it can be asked about a kept pointer whose
    // widget may have been deleted, as canvas() does.
    return w && liveWidgets().count(w) != 0;
}

ZuiWidget::ZuiWidget() {
    // The order of the calls below fixes each plug's number, and the ZuiP constants must match it:
    // update is 0, x is 1 and evsrc is 10, counting the reserved places. A new property has to
    // take a reserved place or go at the end, or the later numbers shift, those of derived classes
    // included.
    setParent(toolkitRoot());
    liveWidgets().insert(this);
    addProp("update", 0);
    addProp("x", 0);
    addProp("y", 0);
    addProp("width", 0)->setNotify(1);
    addProp("height", 0)->setNotify(1);
    addReserved(1);
    addProp("visible", 1);
    addProp("highlight", 0);
    addReserved(2);
    addPropPtr("evsrc", false)->set(static_cast<void*>(ZuiEvSrc::theEvSrc));
    // addPropPtr() recorded "null" as the default; when an event source exists the plug starts
    // with it, so the recorded default has to change too.
    m_props[ZuiPEvSrc].def = ZuiEvSrc::theEvSrc ? ZuiName("evsrc") : ZuiName("null");
    addProp("fitW", 0);
    addProp("fitH", 0);
    addReserved(2);
    addPropText("help", "");
}

ZuiWidget::~ZuiWidget() {
    liveWidgets().erase(this);
}

ZuiPlug* ZuiWidget::addPropPlug(const char* name, ZuiId type) {
    ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::Input);
    // One entry per plug, pushed in the same order, so that index i means the same property in
    // m_props and in getNthPlug(i). A plug added past this function would put the two out of step.
    m_props.push_back(PropInfo{ZuiName(), false, false});
    return p;
}

ZuiPlug* ZuiWidget::addProp(const char* name, int v) {
    ZuiPlug* p = addPropPlug(name, ZuiPlug::IntType);
    // The value is set before the caller can turn on notification with setNotify(), so giving a
    // property its initial value does not run a layout on a half-built widget.
    p->set(v);
    m_props.back().def = ZuiName::getString(v);
    return p;
}

ZuiPlug* ZuiWidget::addProp(const char* name, float v) {
    ZuiPlug* p = addPropPlug(name, ZuiPlug::FloatType);
    p->set(v);
    m_props.back().def = ZuiName::sprintf("%g", double(v));
    return p;
}

ZuiPlug* ZuiWidget::addPropText(const char* name, const char* v) {
    ZuiPlug* p = addPropPlug(name, ZuiPlug::StringType);
    // Texts of widgets are data (labels, typed text, file names): a leading ':' is kept.
    p->setFlag(ZuiPlug::Literal, 1);
    // Set after the Literal flag, so that an initial text with a leading ':' is also taken as it
    // stands.
    p->set(v);
    m_props.back().def = ZuiName::getString(v);
    return p;
}

ZuiPlug* ZuiWidget::addPropPtr(const char* name, bool node) {
    ZuiPlug* p = addPropPlug(name, ZuiPlug::PointerType);
    p->set(static_cast<void*>(nullptr));
    m_props.back().def = ZuiName("null");
    m_props.back().node = node;
    return p;
}

void ZuiWidget::addReserved(int n) {
    for (int i = 0; i < n; i++) {
        // The name carries the plug count at that moment, which keeps the names of a widget's
        // reserved places distinct.
        addProp(ZuiName::sprintf("_r%d", getNbPlugs()).text(), 0);
        m_props.back().reserved = true;
    }
}

void ZuiWidget::setPropDefault(int i, int v) {
    // For constructors of derived classes: value and recorded default change together, so the
    // property still counts as being at its default.
    getNthPlug(i)->set(v);
    m_props[size_t(i)].def = ZuiName::getString(v);
}

void ZuiWidget::setPropDefaultText(int i, const char* text) {
    // Changes the recorded default only; the plug keeps its present value.
    m_props[size_t(i)].def = ZuiName::getString(text);
}

ZuiName ZuiWidget::propDefault(int i) const {
    // A negative index becomes a huge size_t and fails the range test like one past the end; both
    // give an empty name.
    return size_t(i) < m_props.size() ? m_props[size_t(i)].def : ZuiName();
}

bool ZuiWidget::isReservedProp(int i) const {
    // An index without an entry counts as reserved, so a caller that skips reserved properties
    // skips it as well.
    return size_t(i) >= m_props.size() || m_props[size_t(i)].reserved;
}

bool ZuiWidget::isNodeProp(int i) const {
    return size_t(i) < m_props.size() && m_props[size_t(i)].node;
}

void ZuiWidget::setPosition(int x, int y) {
    getNthPlug(ZuiPX)->set(x);
    getNthPlug(ZuiPY)->set(y);
}

void ZuiWidget::setSize(int w, int h) {
    getNthPlug(ZuiPWidth)->set(w);
    getNthPlug(ZuiPHeight)->set(h);
}

void ZuiWidget::setGeometry(int x, int y, int w, int h) {
    setPosition(x, y);
    setSize(w, h);
}

ZuiWidget* ZuiWidget::parentWidget() const {
    ZuiNode* p = getParent();
    if (!p || p == toolkitRoot()) return nullptr;
    return dynamic_cast<ZuiWidget*>(p);
}

bool ZuiWidget::isShown() {
    // The walk ends at the nearest window, whose mapped and iconic state then decide. A widget
    // outside any window counts as shown if it and its ancestors are visible.
    for (ZuiWidget* w = this; w; w = w->parentWidget()) {
        if (!w->isVisible()) return false;
        if (ZuiWin* win = dynamic_cast<ZuiWin*>(w)) return win->isShownWindow();
    }
    return true;
}

ZuiWin* ZuiWidget::getTopWidgetParent() {
    for (ZuiWidget* w = this; w; w = w->parentWidget())
        if (ZuiWin* win = dynamic_cast<ZuiWin*>(w)) return win;
    return nullptr;
}

void ZuiWidget::screenPosition(int& sx, int& sy) {
    sx = 0;
    sy = 0;
    for (ZuiWidget* w = this; w; w = w->parentWidget()) {
        sx += w->x();
        sy += w->y();
        // A window's position is already in screen coordinates, so it is added and the walk stops
        // there, even if the window has a parent widget.
        if (dynamic_cast<ZuiWin*>(w)) break;
    }
}

bool ZuiWidget::containsScreenPoint(int px, int py) {
    int sx, sy;
    screenPosition(sx, sy);
    // The right and top edges are exclusive: at sx 10 with width 20 the points 10 to 29 are
    // inside, so neighbours that touch do not both claim a point.
    return px >= sx && px < sx + width() && py >= sy && py < sy + height();
}

ZuiWidget* ZuiWidget::deepestAt(int sx, int sy) {
    const ZuiPArray<ZuiNode>& kids = getChildren();
    // Last child first: later children are painted over earlier ones, so the one on top gets the
    // hit. Once a child matches, its siblings are not tried. When no child matches, the widget
    // itself is the answer, and its own visibility and bounds are not tested here.
    for (unsigned i = kids.getCount(); i-- > 0;) {
        ZuiWidget* k = dynamic_cast<ZuiWidget*>(kids[i]);
        if (k && k->isVisible() && k->containsScreenPoint(sx, sy)) return k->deepestAt(sx, sy);
    }
    return this;
}

void ZuiWidget::damage() {
    // Only marks the widget. The painting happens when the plug is next evaluated, which calls
    // eval() and through it paint().
    getNthPlug(ZuiPUpdate)->unset();
}

namespace {

// Paints the shown widgets below w in tree order, each once: an invalid one through its
// update plug, which also makes it valid.
void paintBelow(ZuiWidget* w) {
    for (ZuiNode* c : w->getChildren()) {
        ZuiWidget* k = dynamic_cast<ZuiWidget*>(c);
        // A hidden widget cuts off its whole subtree: nothing below it is painted, and its update
        // plugs stay invalid until it is shown again.
        if (!k || !k->isVisible()) continue;
        ZuiPlug* u = k->getPlug(ZuiPUpdate);
        if (u->isValid())
            k->paint();
        else
            u->update();
        paintBelow(k);
    }
}

bool damagedBelow(ZuiWidget* w) {
    for (ZuiNode* c : w->getChildren()) {
        ZuiWidget* k = dynamic_cast<ZuiWidget*>(c);
        // Damage under a hidden widget does not count, matching paintBelow(), which would not
        // clear it; counting it would leave the window damaged after every repaint.
        if (!k || !k->isVisible()) continue;
        if (!k->getPlug(ZuiPUpdate)->isValid() || damagedBelow(k)) return true;
    }
    return false;
}

} // namespace

namespace {

// A plain widget on a display: its outline and its name or label, in window coordinates.
void outline(ZuiWidget* w, ZuiWin* win, ZuiBackend* b) {
    if (dynamic_cast<ZuiViewer*>(w)) return;
    int sx, sy;
    w->screenPosition(sx, sy);
    // Subtracting the window's position turns screen coordinates into window coordinates, which
    // the projection set in ZuiWin::paint() maps one unit to a pixel.
    const float x = float(sx - win->x()), y = float(sy - win->y());
    const float r = x + float(w->width()) - 1, t = y + float(w->height()) - 1;
    glColor3ub(150, 150, 150);
    glBegin(GL_LINE_LOOP);
    // The half puts the line on pixel centres: a widget at x 10 with width 20 has r = 29, so the
    // outline runs from 10.5 to 29.5 and stays inside the widget.
    glVertex2f(x + 0.5f, y + 0.5f);
    glVertex2f(r + 0.5f, y + 0.5f);
    glVertex2f(r + 0.5f, t + 0.5f);
    glVertex2f(x + 0.5f, t + 0.5f);
    glEnd();
    // The widget's name comes first; a button's label or a field's text is used only when the name
    // is empty.
    std::string text = w->getWidgetName().text();
    if (ZuiButton* button = dynamic_cast<ZuiButton*>(w))
        if (text.empty()) text = button->label().text();
    if (ZuiTField* field = dynamic_cast<ZuiTField*>(w))
        if (text.empty()) text = field->text().text();
    if (text.empty() || w->height() < ZuiLineHeight) return;
    glColor3ub(230, 230, 230);
    b->drawText(text.c_str(), x + 3, t - 11);
}

void outlineBelow(ZuiWidget* w, ZuiWin* win, ZuiBackend* b) {
    for (ZuiNode* c : w->getChildren()) {
        ZuiWidget* k = dynamic_cast<ZuiWidget*>(c);
        if (!k || !k->isVisible()) continue;
        outline(k, win, b);
        outlineBelow(k, win, b);
    }
}

} // namespace

void ZuiWin::paint() {
    ZuiBackend* b = ZuiEvSrc::theEvSrc ? ZuiEvSrc::theEvSrc->backend() : nullptr;
    if (!b || b->headless()) {
        // Without a real display the widgets paint into the window's own headless context, and
        // neither the background nor the outlines are drawn.
        zuiGLMakeCurrent(this);
        paintBelow(this);
        return;
    }
    b->makeCurrent(this);
    glViewport(0, 0, width(), height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width(), 0, height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.12f, 0.12f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Outlines go first, so that whatever the widgets paint themselves lands on top of them.
    outlineBelow(this, this, b);
    paintBelow(this);
    // A widget's paint() may have set its own viewport and projection, so those of the whole
    // window are put back.
    glViewport(0, 0, width(), height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width(), 0, height(), -1, 1);
    glFlush();
}

int ZuiWin::notify(ZuiPlug* p) {
    ZuiBackend* b = ZuiEvSrc::theEvSrc ? ZuiEvSrc::theEvSrc->backend() : nullptr;
    if (b && !b->headless()) {
        // Title, iconic state and cursor are passed on to a real display only; the plugs hold the
        // values either way. A cursor name containing "hourglass" gives the busy cursor, any other
        // the normal one.
        if (p == getNthPlug(ZuiPTitle)) b->setTitle(this, title().text());
        if (p == getNthPlug(ZuiPIconic)) b->setIconic(this, getNthPlug(ZuiPIconic)->asInt() != 0);
        if (p == getNthPlug(ZuiPCursor))
            b->setCursor(this, std::strstr(getNthPlug(ZuiPCursor)->asString().text(), "hourglass") != nullptr);
    }
    return ZuiContainer::notify(p);
}

bool ZuiWin::damaged() {
    return !getNthPlug(ZuiPUpdate)->isValid() || damagedBelow(this);
}

void ZuiWidget::damageLLUR(int, int, int, int) {
    // The rectangle is ignored: the widget is repainted as a whole, here and in damageLLDim().
    damage();
}

void ZuiWidget::rectLLUR(int x1, int y1, int x2, int y2) {
    glRecti(x1, y1, x2, y2);
}

void ZuiWidget::rectLLDim(int x, int y, int w, int h) {
    glRecti(x, y, x + w, y + h);
}

void ZuiWidget::damageLLDim(int, int, int, int) {
    damage();
}

void ZuiWidget::preferredSize(int& w, int& h) {
    // A plain widget has no content to measure and answers with its present size, so
    // fitToContent() changes nothing unless a derived class overrides this.
    w = width();
    h = height();
}

void ZuiWidget::fitToContent() {
    int w, h;
    preferredSize(w, h);
    setSize(w, h);
}

int ZuiWidget::event(ZuiMsg*) {
    return 0;
}

int ZuiWidget::eval(ZuiPlug* p) {
    // Reached when the invalid update plug is evaluated. A derived class that overrides eval()
    // must pass this plug on, or the widget is no longer painted through it.
    if (p == getNthPlug(ZuiPUpdate)) paint();
    return 0;
}

// ---------------------------------------------------------------------------------------
// ZuiContainer

ZuiContainer::ZuiContainer() {
    beginOwnPlugs();
    addProp("spacing", 0)->setNotify(1);
    addReserved(1);
}

int ZuiContainer::widgetCount() const {
    int n = 0;
    for (ZuiNode* c : getChildren())
        if (dynamic_cast<ZuiWidget*>(c)) n++;
    return n;
}

ZuiWidget* ZuiContainer::widgetAt(int i) const {
    for (ZuiNode* c : getChildren())
        if (ZuiWidget* w = dynamic_cast<ZuiWidget*>(c))
            if (i-- == 0) return w;
    return nullptr;
}

int ZuiContainer::indexOf(ZuiWidget* w) const {
    int i = 0;
    for (ZuiNode* c : getChildren()) {
        if (c == w) return i;
        if (dynamic_cast<ZuiWidget*>(c)) i++;
    }
    return -1;
}

namespace {

// A child without an event source of its own takes its new parent's, down its subtree.
void copyEvSrc(ZuiWidget* w, void* evsrc) {
    ZuiPlug* p = w->getPlug(ZuiPEvSrc);
    // An event source already set is kept, but the walk still goes on to the children, which may
    // lack one.
    if (!p->asPtr()) p->set(evsrc);
    for (ZuiNode* c : w->getChildren())
        if (ZuiWidget* cw = dynamic_cast<ZuiWidget*>(c)) copyEvSrc(cw, evsrc);
}

} // namespace

void ZuiContainer::addChild(ZuiNode* c) {
    // The child must be attached first; the source is then handed down only if this container has
    // one.
    ZuiWidget::addChild(c);
    if (ZuiWidget* w = dynamic_cast<ZuiWidget*>(c))
        if (void* src = getNthPlug(ZuiPEvSrc)->asPtr()) copyEvSrc(w, src);
}

int ZuiContainer::notify(ZuiPlug* p) {
    (void)p;
    // Any notifying plug, whether size, spacing or one of a derived class, leads to a fresh
    // layout. The x and y plugs do not notify: children are placed relative to the container, so
    // moving it leaves them right.
    layout();
    return 0;
}

void ZuiContainer::layout() {}

void ZuiContainer::preferredSize(int& w, int& h) {
    ZuiWidget::preferredSize(w, h);
}

void ZuiContainer::fitContent() {
    int w, h;
    preferredSize(w, h);
    setSize(w, h);
    layout();
}

// ---------------------------------------------------------------------------------------
// ZuiRowCol

ZuiRowCol::ZuiRowCol(int horizontal) {
    beginOwnPlugs();
    addProp("horizontal", 0)->setNotify(1);
    addProp("keepSize", 0)->setNotify(1);
    addReserved(3);
    addProp("margin", 0)->setNotify(1);
    // Set after the default 0 was recorded, so a row differs from the class default and a column
    // does not.
    if (horizontal) getNthPlug(ZuiPHorizontal)->set(1);
}

namespace {

// The visible widget children of a container, in order.
std::vector<ZuiWidget*> shownChildren(const ZuiContainer* c) {
    std::vector<ZuiWidget*> out;
    for (ZuiNode* n : c->getChildren())
        if (ZuiWidget* w = dynamic_cast<ZuiWidget*>(n))
            if (w->isVisible()) out.push_back(w);
    return out;
}

} // namespace

// The length a child takes along the line: its content's when it fits its content (its own
// length when the line keeps sizes), else -1 (it shares what is left).
static int fittedLength(ZuiWidget* k, bool row, bool keep) {
    // A row looks at fitW and a column at fitH, the flag for the direction the line runs in.
    if (!k->getPlug(row ? ZuiPFitW : ZuiPFitH)->asInt()) return -1;
    if (keep) return row ? k->width() : k->height();
    int cw, ch;
    k->preferredSize(cw, ch);
    return row ? cw : ch;
}

void zuiLinePreferredSize(ZuiContainer* c, bool row, int spacing, int margin, bool keep,
                          int& w, int& h) {
    std::vector<ZuiWidget*> kids = shownChildren(c);
    int along = 0, across = 0;
    for (ZuiWidget* k : kids) {
        int cw, ch;
        k->preferredSize(cw, ch);
        const int fixed = keep ? fittedLength(k, row, true) : -1;
        // For a row of children 30x20 and 50x10 with spacing 2 and margin 4, along is 30 + 50 + 2
        // = 82 and across is 20, which gives 86x20. The same children in a column give 54x32.
        along += fixed >= 0 ? fixed : (row ? cw : ch);
        across = std::max(across, row ? ch : cw);
    }
    if (!kids.empty()) along += spacing * int(kids.size() - 1);
    // A line that keeps sizes keeps its own height (a row) or width (a column) once it has one.
    if (keep && (row ? c->height() : c->width()) > 0) across = row ? c->height() : c->width();
    w = row ? along + margin : across + margin;
    h = row ? across : along;
}

// Children along the row (left to right) or down the column (top to bottom). A child that
// fits its content keeps its preferred length (its own, when the line keeps sizes); the
// others share what is left equally.
void zuiLineLayout(ZuiContainer* c, bool row, int spacing, int margin, bool keep) {
    // The margin is taken once, at the left. Row example: width 101, margin 4, spacing 2, three
    // children, the first fitted at 20. W is 97, total 93, and 73 is left for two: share 36, extra
    // 1. The children get x 4, 26 and 65 with lengths 20, 37 and 36, ending exactly at 101.
    const int W = c->width() - margin, H = c->height();
    std::vector<ZuiWidget*> kids = shownChildren(c);
    if (kids.empty()) return;
    const int total = (row ? W : H) - spacing * int(kids.size() - 1);
    std::vector<int> len(kids.size(), -1);
    int fixed = 0, flexible = 0;
    for (size_t i = 0; i < kids.size(); i++) {
        len[i] = fittedLength(kids[i], row, keep);
        if (len[i] >= 0)
            fixed += len[i];
        else
            flexible++;
    }
    // When the fitted children already need more than there is, the others get length 0 rather
    // than a negative one; the fitted ones are not shrunk.
    const int share = flexible ? std::max(0, total - fixed) / flexible : 0;
    int extra = flexible ? std::max(0, total - fixed) - share * flexible : 0;
    int at = row ? margin : H;
    for (size_t i = 0; i < kids.size(); i++) {
        int l = len[i];
        if (l < 0) {
            l = share + (extra > 0 ? 1 : 0);
            if (extra > 0) extra--;
        }
        if (row) {
            kids[i]->setGeometry(at, 0, l, H);
            at += l + spacing;
        } else {
            // y points upwards and a child is placed by its lower edge, so a column starts at the
            // top and takes the length off before placing.
            at -= l;
            kids[i]->setGeometry(margin, at, W, l);
            at -= spacing;
        }
    }
}

void ZuiRowCol::preferredSize(int& w, int& h) {
    zuiLinePreferredSize(this, getNthPlug(ZuiPHorizontal)->asInt() != 0,
                         getNthPlug(ZuiPSpacing)->asInt(), getNthPlug(ZuiPMargin)->asInt(),
                         getNthPlug(ZuiPKeepSize)->asInt() != 0, w, h);
}

void ZuiRowCol::layout() {
    zuiLineLayout(this, getNthPlug(ZuiPHorizontal)->asInt() != 0,
                  getNthPlug(ZuiPSpacing)->asInt(), getNthPlug(ZuiPMargin)->asInt(),
                  getNthPlug(ZuiPKeepSize)->asInt() != 0);
}

// ---------------------------------------------------------------------------------------
// ZuiQuad

ZuiQuad::ZuiQuad() {
    beginOwnPlugs();
    addProp("panes", 4)->setNotify(1);
    addProp("stacked", 0)->setNotify(1);
    addReserved(1);
    addProp("fraction1", 0.5f)->setNotify(1);
    addProp("fraction2", 0.5f)->setNotify(1);
    addProp("fraction3", 0.5f)->setNotify(1);
    addProp("fraction4", 0.5f)->setNotify(1);
}

void ZuiQuad::setFractions(float f1, float f2, float f3, float f4) {
    // No layout() call is needed, since each fraction is a notifying plug.
    getNthPlug(ZuiPFraction1)->set(f1);
    getNthPlug(ZuiPFraction2)->set(f2);
    getNthPlug(ZuiPFraction3)->set(f3);
    getNthPlug(ZuiPFraction4)->set(f4);
}

void ZuiQuad::layout() {
    const int W = width(), H = height();
    // Fractions come from saved settings and scripts: anything outside 0..1 (or not a
    // number) is held to the nearest edge, so no pane gets a negative or overflowing size.
    auto part = [](int whole, float f) {
        if (!(f > 0.0f)) return 0;
        if (f >= 1.0f) return whole;
        // Rounds to the nearest pixel: half of 101 gives 51. The opposite pane gets the rest, 50,
        // by subtraction, so the two meet without a gap.
        return int(float(whole) * f + 0.5f);
    };
    const float f1 = getNthPlug(ZuiPFraction1)->asFloat();
    if (getNthPlug(ZuiPPanes)->asInt() == 2) {
        ZuiWidget* a = widgetAt(0);
        ZuiWidget* b = widgetAt(1);
        if (getNthPlug(ZuiPStacked)->asInt()) {
            // In a stacked pair the first child is the lower one, and fraction1 is its share of
            // the height.
            const int bottom = part(H, f1);
            if (a) a->setGeometry(0, 0, W, bottom);
            if (b) b->setGeometry(0, bottom, W, H - bottom);
        } else {
            const int left = part(W, f1);
            if (a) a->setGeometry(0, 0, left, H);
            if (b) b->setGeometry(left, 0, W - left, H);
        }
        return;
    }
    // Panes: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    const int topLeftW = part(W, f1), bottomLeftW = part(W, getNthPlug(ZuiPFraction2)->asFloat());
    // Fractions 3 and 4 give the height of the upper panes on the left and right. With 200x100,
    // fractions 1 and 2 at 0.25 and 3 and 4 at 0.4, pane 0 is 50x40 at (0, 60) and pane 3 is
    // 150x60 at (50, 0).
    const int leftTopH = part(H, getNthPlug(ZuiPFraction3)->asFloat());
    const int rightTopH = part(H, getNthPlug(ZuiPFraction4)->asFloat());
    if (ZuiWidget* w = widgetAt(0)) w->setGeometry(0, H - leftTopH, topLeftW, leftTopH);
    if (ZuiWidget* w = widgetAt(1)) w->setGeometry(topLeftW, H - rightTopH, W - topLeftW, rightTopH);
    if (ZuiWidget* w = widgetAt(2)) w->setGeometry(0, 0, bottomLeftW, H - leftTopH);
    if (ZuiWidget* w = widgetAt(3)) w->setGeometry(bottomLeftW, 0, W - bottomLeftW, H - rightTopH);
}

// ---------------------------------------------------------------------------------------
// ZuiTabber

ZuiTabber::ZuiTabber() {
    beginOwnPlugs();
    addProp("side", 0);
    addProp("tab", 0)->setNotify(1);
}

int ZuiTabber::currentTab() {
    return getNthPlug(ZuiPTab)->asInt();
}

ZuiWidget* ZuiTabber::currentPanel() {
    return widgetAt(currentTab());
}

void ZuiTabber::showTab(int i) {
    // An index without a panel is ignored and the current tab stays.
    if (i < 0 || i >= widgetCount()) return;
    getNthPlug(ZuiPTab)->set(i);
    layout();
}

void ZuiTabber::tabChange() {
    const int n = widgetCount();
    // Wraps round: with three panels, tab 2 is followed by (2 + 1) % 3 = 0. The test for n also
    // keeps the remainder from dividing by zero.
    if (n) showTab((currentTab() + 1) % n);
}

void ZuiTabber::addChild(ZuiNode* c) {
    ZuiContainer::addChild(c);
    // Hides the new panel at once unless its index is the current tab.
    layout();
}

// A panel taken out of a tab container is shown again wherever it goes.
void ZuiTabber::removeChild(ZuiNode* c) {
    ZuiContainer::removeChild(c);
    // layout() hides the panels that are not current, and that flag would otherwise go along to
    // the new parent.
    if (ZuiWidget* w = dynamic_cast<ZuiWidget*>(c)) w->setVisible(1);
}

int ZuiTabber::notify(ZuiPlug* p) {
    return ZuiContainer::notify(p);
}

void ZuiTabber::preferredSize(int& w, int& h) {
    w = 0;
    h = 0;
    // Hidden panels are measured too, so the wanted size does not change with the tab being shown.
    for (int i = 0; ZuiWidget* k = widgetAt(i); i++) {
        int cw, ch;
        k->preferredSize(cw, ch);
        w = std::max(w, cw);
        h = std::max(h, ch);
    }
    h += StripHeight;
}

// The current panel fills the tabber below the strip; the others are hidden.
void ZuiTabber::layout() {
    const int tab = currentTab();
    for (int i = 0; ZuiWidget* k = widgetAt(i); i++) {
        k->setVisible(i == tab);
        // The panel starts at y 0, which leaves the strip at the top. A tabber lower than the
        // strip gives it height 0.
        if (i == tab) k->setGeometry(0, 0, width(), std::max(0, height() - StripHeight));
    }
}

// ---------------------------------------------------------------------------------------
// ZuiWin

ZuiWin::ZuiWin() {
    beginOwnPlugs();
    addReserved(1);
    addPropText("title", "")->setNotify(1);
    addProp("border", 1);
    addProp("iconic", 0)->setNotify(1);
    addPropText("cursor", "")->setNotify(1);
    windowList.push_back(this);
    stackList.push_back(this);
}

ZuiWin::~ZuiWin() {
    // The drawing context and the display's window go while this object can still be used as their
    // key; then both lists drop the pointer, so later walks do not meet a deleted window.
    zuiGLForget(this);
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->backend()->destroyWindow(this);
    windowList.erase(std::remove(windowList.begin(), windowList.end(), this), windowList.end());
    stackList.erase(std::remove(stackList.begin(), stackList.end(), this), stackList.end());
}

ZuiGC* ZuiWin::getGC() {
    // Makes this window's context current before handing out the GC, so that the GL calls that
    // follow draw into this window.
    if (ZuiEvSrc::theEvSrc)
        ZuiEvSrc::theEvSrc->backend()->makeCurrent(this);
    else
        zuiGLMakeCurrent(this);
    return &m_gc;
}

ZuiCanvas* ZuiWin::canvas() {
    // Made on first request, and again if the earlier canvas was deleted as a child in the
    // meantime; m_canvas alone would not show that.
    if (!ZuiWidget::isLive(m_canvas)) {
        m_canvas = new ZuiCanvas;
        addChild(m_canvas);
        m_canvas->setGeometry(0, 0, width(), height());
    }
    return m_canvas;
}

const std::vector<ZuiWin*>& ZuiWin::windows() {
    return windowList;
}

const std::vector<ZuiWin*>& ZuiWin::stacking() {
    return stackList;
}

void ZuiWin::screenFit() {
    int w, h;
    screenSize(w, h);
    setGeometry(0, 0, w, h);
    layout();
}

void ZuiWin::screenCenter() {
    int w, h;
    screenSize(w, h);
    // A window larger than the screen gets a negative position and sticks out equally on both
    // sides.
    setPosition((w - width()) / 2, (h - height()) / 2);
}

void ZuiWin::map() {
    // Being mapped is one of three conditions in isShownWindow(); the damage asks for a first
    // painting.
    m_mapped = true;
    ZuiWin::damage();
}

void ZuiWin::unmap() {
    m_mapped = false;
}

void ZuiWin::stow() {
    getNthPlug(ZuiPIconic)->set(1);
}

void ZuiWin::pop() {
    // Meets all conditions of isShownWindow() in turn: not iconic, visible, mapped. The window
    // then moves to the end of stackList, the top, without appearing there twice.
    getNthPlug(ZuiPIconic)->set(0);
    setVisible(1);
    map();
    stackList.erase(std::remove(stackList.begin(), stackList.end(), this), stackList.end());
    stackList.push_back(this);
}

bool ZuiWin::isShownWindow() {
    return m_mapped && isVisible() && getNthPlug(ZuiPIconic)->asInt() == 0;
}

int ZuiWin::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::WindowClosed) return 0;
    // Closing only unmaps: the window and its widgets stay alive, and pop() brings them back.
    unmap();
    return 1;
}

// Every child fills the window.
void ZuiWin::layout() {
    // Hidden children are sized as well, so one shown later already fits.
    for (int i = 0; ZuiWidget* k = widgetAt(i); i++) k->setGeometry(0, 0, width(), height());
}
