// Viewer overlays: the registry of overlay-control factories (asked by priority), the
// control base with its registered plugs and curves, the overlay a viewer keeps for the node
// it shows, the viewer's side of the protocol (node changes, repaint step 4, pointer and
// key messages) and its control bar, the pick helpers and the two drawing helpers.
#include "zuui.h"
#include "settings.h"
#include "zuui_gl.h"
#define ZUUI_NO_FIXTURE
#include "zuui_test.h"

#include "backend.h"
#include "driver.h"
#include "gl_headless.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>

ZUI_DEFINE_NODE_CLASS(ZuiOverlayControl, "ZuiOverlayControl", ZuiNode);
ZUI_DEFINE_NODE_CLASS(ZuiUIOverlay, "ZuiUIOverlay", ZuiNode);

namespace {

// ---------------------------------------------------------------------------------------
// The registry

struct FactoryEntry {
    ZuiOverlayControl::Factory factory;
    int priority;
};

// In the order the factories are asked: highest priority first, ties in registration order.
std::vector<FactoryEntry>& factories() {
    static std::vector<FactoryEntry> all;
    return all;
}

// A factory's function name as the dump writes it ("Class::createControl"), from the
// dynamic symbol table; "factory" for one that is not exported.
std::string factoryName(ZuiOverlayControl::Factory f) {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(f), &info) || !info.dli_sname) return "factory";
    int status = 0;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : info.dli_sname;
    std::free(plain);
    const size_t args = name.find('(');
    if (args != std::string::npos) name.resize(args);
    return name;
}

// The matrix glMarkerv maps by while a control draws.
ZuiM4f drawMatrix;

} // namespace

void ZuiOverlayControl::registerControl(Factory factory, int priority) {
    if (!factory) return;
    std::vector<FactoryEntry>& all = factories();
    auto at = std::find_if(all.begin(), all.end(),
                           [&](const FactoryEntry& e) { return e.priority < priority; });
    all.insert(at, FactoryEntry{factory, priority});
}

void ZuiOverlayControl::unregisterControl(Factory factory) {
    std::vector<FactoryEntry>& all = factories();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const FactoryEntry& e) { return e.factory == factory; }),
              all.end());
}

std::function<void(const ZuiNewCode&)> zuiOverlayFactoriesRestorer() {
    return [saved = factories()](const ZuiNewCode& isNew) {
        const std::vector<FactoryEntry> now = factories();
        factories() = saved;
        for (const FactoryEntry& e : now)
            if (isNew(reinterpret_cast<const void*>(e.factory))) ZuiOverlayControl::registerControl(e.factory, e.priority);
    };
}

ZuiOverlayControl* ZuiOverlayControl::makeControl(ZuiUIOverlay* overlay, int& priority) {
    // A copy: a factory may register another (a library it loads).
    const std::vector<FactoryEntry> all = factories();
    for (const FactoryEntry& e : all)
        if (ZuiOverlayControl* c = e.factory(overlay)) {
            priority = e.priority;
            return c;
        }
    return nullptr;
}

std::string ZuiOverlayControl::registryText() {
    std::string out;
    for (const FactoryEntry& e : factories())
        out += factoryName(e.factory) + " priority=" + std::to_string(e.priority) + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------
// The control base

// A registered plug and its curve; the curve's destructor clears both (the curve goes when
// its plug leaves its node, or with the node).
struct ZuiOverlayControl::Registered {
    ZuiPlug* plug;
    ZuiCurve* curve;
};

ZuiOverlayControl::ZuiOverlayControl(ZuiUIOverlay* overlay) : m_overlay(nullptr) {
    setFlag(NotSaved, 1);
    setFlag(NoPublicPlugs, 1);
    setParent(ZuiWidget::toolkitRoot());
    setOverlay(overlay);
}

ZuiOverlayControl::~ZuiOverlayControl() {
    removeCurves(this);
}

void ZuiOverlayControl::setOverlay(ZuiUIOverlay* overlay) {
    m_overlay = overlay;
    if (overlay && getParent() != overlay) setParent(overlay);
}

int ZuiOverlayControl::eval(ZuiPlug* p) {
    return ZuiNode::eval(p);
}

int ZuiOverlayControl::notify(ZuiPlug* p) {
    return ZuiNode::notify(p);
}

// A finished drag is one undo step.
void ZuiOverlayControl::endInteraction() {
    ZuiUpdater::cycleInteraction();
}

void ZuiOverlayControl::init() {}

void ZuiOverlayControl::draw(int) {}

int ZuiOverlayControl::pick(const ZuiV2<float>&, const ZuiM4f&) {
    return 0;
}

void ZuiOverlayControl::move(const ZuiV2<float>&, const ZuiM4f&, ZuiV2<float>&, int) {}

int ZuiOverlayControl::select(const ZuiV2<float>&, const ZuiV2<float>&, const ZuiM4f&, int) {
    return 0;
}

void ZuiOverlayControl::createControlPanel() {}

int ZuiOverlayControl::processKey(int key, int state) {
    if (key != ZuiKeyBackSpace) return 0;
    if (state & ZuiShiftMask)
        processDelAllKey();
    else
        processDelKey();
    return 1;
}

void ZuiOverlayControl::processDelKey() {}

void ZuiOverlayControl::processDelAllKey() {}

int ZuiOverlayControl::event(ZuiMsg*) {
    return 0;
}

void ZuiOverlayControl::curveGone(void* entry) {
    Registered* r = static_cast<Registered*>(entry);
    r->plug = nullptr;
    r->curve = nullptr;
}

void ZuiOverlayControl::registerPlug(ZuiPlug* p) {
    if (!p) return;
    std::unique_ptr<Registered> r(new Registered{p, nullptr});
    r->curve = ZuiCurveManager::getCurve(p, 1, curveGone, r.get());
    if (!r->curve) r->plug = nullptr;
    m_registered.push_back(std::move(r));
}

void ZuiOverlayControl::removeCurves(void* control) {
    ZuiOverlayControl* c = static_cast<ZuiOverlayControl*>(control);
    if (!c) return;
    for (auto& r : c->m_registered)
        if (r->curve) r->curve->deRegisterCurveDestructorCB(r.get());
    c->m_registered.clear();
}

std::vector<ZuiPlug*> ZuiOverlayControl::plugList() const {
    std::vector<ZuiPlug*> out;
    for (const auto& r : m_registered) out.push_back(r->plug);
    return out;
}

std::vector<ZuiCurve*> ZuiOverlayControl::curveList() const {
    std::vector<ZuiCurve*> out;
    for (const auto& r : m_registered) out.push_back(r->curve);
    return out;
}

// ---------------------------------------------------------------------------------------
// Pick helpers and drawing helpers

int ZuiOverlayControl::pickSegment(const ZuiV2<float>& p, const ZuiV2<float>& a,
                                   const ZuiV2<float>& b, float tol) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
    t = std::min(1.0, std::max(0.0, t));
    const double ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey <= double(tol) * tol ? 1 : 0;
}

int ZuiOverlayControl::pickPoint(const ZuiV2<float>& p, const ZuiV2<float>& q, float tol) {
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
    return dx * dx + dy * dy <= double(tol) * tol ? 1 : 0;
}

void ZuiOverlayControl::glCPack(int color) {
    glColor3ub(GLubyte(color & 255), GLubyte((color >> 8) & 255), GLubyte((color >> 16) & 255));
}

void ZuiOverlayControl::setDrawMatrix(const ZuiM4f& m) {
    drawMatrix = m;
}

void ZuiOverlayControl::glMarkerv(const ZuiV3<float>& p, int style, const char* label) {
    ZuiBackend* b = ZuiEvSrc::theEvSrc ? ZuiEvSrc::theEvSrc->backend() : nullptr;
    if (!b || b->headless()) {
        zuiGLMarker(style, p.x, p.y, label);
        return;
    }
    // In viewer pixels: the shape keeps its size at every zoom.
    ZuiV2<float> at = {p.x, p.y};
    drawMatrix.transform(at);
    const float x = std::floor(at.x) + 0.5f, y = std::floor(at.y) + 0.5f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (style == 1) {
        glBegin(GL_LINES);
        for (int row = -2; row <= 2; row++) {
            glVertex2f(x - 2.5f, y + float(row));
            glVertex2f(x + 2.5f, y + float(row));
        }
        glEnd();
    } else if (style == -1) {
        glBegin(GL_LINE_LOOP);
        glVertex2f(x - 2, y - 2);
        glVertex2f(x + 2, y - 2);
        glVertex2f(x + 2, y + 2);
        glVertex2f(x - 2, y + 2);
        glEnd();
    } else {
        glBegin(GL_LINES);
        glVertex2f(x - 2.5f, y);
        glVertex2f(x + 2.5f, y);
        glVertex2f(x, y - 2.5f);
        glVertex2f(x, y + 2.5f);
        glEnd();
    }
    if (label && *label) b->drawText(label, std::floor(at.x) + 6, std::floor(at.y) - 4);
    glPopMatrix();
}

// ---------------------------------------------------------------------------------------
// The overlay

ZuiUIOverlay::ZuiUIOverlay(ZuiViewer* viewer, ZuiNode* node) : m_viewer(viewer), m_node(node) {
    setFlag(NotSaved, 1);
    setFlag(NoPublicPlugs, 1);
    setParent(ZuiWidget::toolkitRoot());
    for (const char* name : {"update", "autoKey", "delKey", "xform"})
        addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Input)->set(0);
}

ZuiUIOverlay::~ZuiUIOverlay() {
    // The control first: its destructor deletes the widgets it put in the bar.
    delete m_control;
    m_control = nullptr;
    // An overlay deleted before its viewer (the toolkit's nodes deleted in any order) leaves
    // the viewer without one.
    if (m_viewer && ZuiWidget::isLive(m_viewer) && m_viewer->m_overlay == this) {
        m_viewer->getNthPlug(ZuiPUpdate)->removeDependency(updatePlug());
        m_viewer->m_overlay = nullptr;
    }
}

ZuiViewCtrl* ZuiUIOverlay::getViewCtrl() const {
    return m_viewer ? dynamic_cast<ZuiViewCtrl*>(m_viewer->parentWidget()) : nullptr;
}

void ZuiUIOverlay::setKey(ZuiPlug* p, float value) {
    if (!p) return;
    const float t = zuuiSetting("script.time", ZuiPlug::FloatType)->asFloat();
    // Keyed whatever the plug holds (a plain value gets a curve), committed, and also when
    // the value is the one the plug has there.
    p->setKey(t, double(value), 2 | 4 | 8);
}

bool ZuiUIOverlay::makeControl() {
    if (m_control) return true;
    m_control = ZuiOverlayControl::makeControl(this, m_priority);
    if (m_control) m_control->setOverlay(this);
    return m_control != nullptr;
}

void ZuiUIOverlay::makePanel() {
    if (!m_control || m_panelMade) return;
    ZuiViewCtrl* vc = getViewCtrl();
    if (!vc) return;
    m_panelMade = true;
    vc->controlBar();
    if (ZuiToggle* t = vc->autoKeyToggle()) autoKeyPlug()->connect(t->getPlug(ZuiPState));
    m_control->createControlPanel();
    vc->showControlBar(true);
}

// ---------------------------------------------------------------------------------------
// The viewer's side

// A hook on the node a viewer shows: when the node goes, so do the overlay and its control,
// and the viewer shows nothing.
class ZuiViewer::NodeWatch : public ZuiHook {
public:
    NodeWatch(ZuiNode* node, ZuiViewer* viewer) : ZuiHook(node, ZuiName("ZuiViewerWatch")), m_viewer(viewer) {}
    ~NodeWatch() override {
        if (m_viewer) m_viewer->nodeGone(getNode());
    }
    void orphan() { m_viewer = nullptr; }

private:
    ZuiViewer* m_viewer;
};

bool ZuiViewer::isCurrent() {
    return zuuiSetting("gui._currentViewer", ZuiPlug::PointerType)->asPtr() ==
           static_cast<void*>(static_cast<ZuiWidget*>(this));
}

void ZuiViewer::deleteOverlay() {
    if (m_overlay) {
        getNthPlug(ZuiPUpdate)->removeDependency(m_overlay->updatePlug());
        ZuiUIOverlay* o = m_overlay;
        m_overlay = nullptr;
        delete o;
    }
    if (ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(parentWidget())) vc->showControlBar(false);
    if (m_watch) {
        m_watch->orphan();
        delete m_watch;
        m_watch = nullptr;
    }
    m_overlayNode = nullptr;
    m_drag = NoDrag;
}

void ZuiViewer::syncOverlay() {
    ZuiNode* node = getNode();
    if (m_syncing || node == m_overlayNode) return;
    m_syncing = true;
    deleteOverlay();
    m_overlayNode = node;
    if (node) {
        m_watch = new NodeWatch(node, this);
        ZuiUIOverlay* o = new ZuiUIOverlay(this, node);
        if (o->makeControl()) {
            m_overlay = o;
            getNthPlug(ZuiPUpdate)->addDependency(o->updatePlug());
            o->getControl()->init();
            if (isCurrent()) o->makePanel();
        } else {
            delete o;
        }
    }
    damage();
    m_syncing = false;
}

void ZuiViewer::nodeGone(ZuiNode* node) {
    // The watch is being deleted by its node: it is not deleted again here.
    m_watch = nullptr;
    deleteOverlay();
    ZuiPlug* shown = getNthPlug(firstViewerPlug());
    if (shown->asPtr() == static_cast<void*>(node)) shown->set(static_cast<void*>(nullptr));
    damage();
}

ZuiM4f ZuiViewer::viewMatrix() {
    const float zoom = this->zoom();
    const int k = firstViewerPlug();
    const float panX = getNthPlug(k + 2)->asFloat(), panY = getNthPlug(k + 3)->asFloat();
    float iw = 0, ih = 0, x1 = 0, y1 = 0;
    if (m_image) {
        ZuiIRect dod;
        m_image->getDod(dod);
        iw = float(m_image->getWidth());
        ih = float(m_image->getHeight());
        x1 = float(dod.x1);
        y1 = float(dod.y1);
    }
    // Where the repaint puts the image's lower-left pixel, in viewer pixels.
    const float ox = std::floor((float(width()) - iw * zoom) / 2 + panX);
    const float oy = std::floor((float(height()) - ih * zoom) / 2 + panY);
    // Image units are pixels times the current script's pixel units (a proxy image has fewer
    // pixels than units).
    float xu = 1, yu = 1;
    if (ZuiScript* script = dynamic_cast<ZuiScript*>(static_cast<ZuiNode*>(
            zuuiSetting("script.currentScript", ZuiPlug::PointerType)->asPtr())))
        if (ZuiSPlug* units = script->getSettings()) {
            xu = units->xPixelUnit()->asFloat();
            yu = units->yPixelUnit()->asFloat();
        }
    if (!(xu > 0)) xu = 1;
    if (!(yu > 0)) yu = 1;
    ZuiM4f m;
    m.scale(zoom * xu, zoom * yu, 1);
    m.translate(ox - x1 * zoom, oy - y1 * zoom, 0);
    return m;
}

// Repaint step 4: the view matrix as the model-view, and the control's drawing.
void ZuiViewer::drawOverlay() {
    if (!m_overlay || !m_overlay->getControl()) return;
    // Read again, so that the control's next unset repaints.
    m_overlay->updatePlug()->asVoid();
    const ZuiM4f m = viewMatrix();
    GLfloat columns[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) columns[c * 4 + r] = m[r * 4 + c];
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(columns);
    ZuiOverlayControl::setDrawMatrix(m);
    m_overlay->getControl()->draw(0);
    glDisable(GL_LINE_STIPPLE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

int ZuiViewer::event(ZuiMsg* msg) {
    ZuiOverlayControl* c = m_overlay ? m_overlay->getControl() : nullptr;
    if (msg->isKey()) {
        int used = 0;
        if (c && msg->type == ZuiMsg::KeyPress) used = c->processKey(msg->key(), msg->state);
        // The key may have changed the node shown.
        c = m_overlay ? m_overlay->getControl() : nullptr;
        if (c) used |= c->event(msg);
        // Keys the control leaves zoom the view.
        if (!used && msg->type == ZuiMsg::KeyPress) used = viewKey(msg->key());
        return used;
    }
    // The wheel zooms about the pointer.
    if ((msg->type == ZuiMsg::ButtonPress || msg->type == ZuiMsg::ButtonRelease) && msg->button() >= 3) {
        if (msg->type == ZuiMsg::ButtonPress)
            zoomAbout(msg->button() == 3 ? zoom() * 2 : zoom() / 2, float(msg->x), float(msg->y));
        return 1;
    }
    if (!msg->isPointer()) return c ? c->event(msg) : 0;
    publishScrub(msg);
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    ZuiV2<float> p = {float(msg->x), float(msg->y)};
    const ZuiM4f m = viewMatrix();
    switch (msg->type) {
    case ZuiMsg::ButtonPress: {
        if (m_drag != NoDrag) {
            if (c) c->event(msg);
            return 1;
        }
        const int picked = c ? c->pick(p, m) : 0;
        const int used = c ? c->event(msg) : 0;
        if (msg->button() == 0) {
            m_origin = p;
            m_drag = picked ? ControlDrag : BandDrag;
            ZuiPixelAnalyzer::viewerBox(this, p, p, false);
            if (picked) {
                ZuiV2<float> origin = p;
                c->move(p, m, origin, msg->state);
            }
        } else if (msg->button() != 0 && !used && !msg->handled) {
            m_drag = PanDrag;
            m_last = p;
        }
        if (m_drag != NoDrag && src) src->grabPointer(this);
        return 1;
    }
    case ZuiMsg::Motion: {
        if (m_drag == ControlDrag && c) {
            ZuiV2<float> origin = m_origin;
            c->move(p, m, origin, msg->state);
        } else if (m_drag == BandDrag) {
            const ZuiV2<float> lo = {std::min(m_origin.x, p.x), std::min(m_origin.y, p.y)};
            const ZuiV2<float> hi = {std::max(m_origin.x, p.x), std::max(m_origin.y, p.y)};
            if (c) c->select(lo, hi, m, msg->state);
            ZuiPixelAnalyzer::viewerBox(this, lo, hi, false);
        } else if (m_drag == PanDrag) {
            const int k = firstViewerPlug();
            getNthPlug(k + 2)->set(getNthPlug(k + 2)->asFloat() + (p.x - m_last.x));
            getNthPlug(k + 3)->set(getNthPlug(k + 3)->asFloat() + (p.y - m_last.y));
            m_last = p;
            damage();
        }
        ZuiPixelAnalyzer::viewerPointer(this, p);
        if (c) c->event(msg);
        return 1;
    }
    default: { // the release
        if (c) c->event(msg);
        const Drag ended = m_drag;
        m_drag = NoDrag;
        if (src && src->pointerGrab() == this) src->grabPointer(nullptr);
        if (ended == ControlDrag && c) {
            c->endInteraction();
        } else if (ended == BandDrag) {
            const ZuiV2<float> lo = {std::min(m_origin.x, p.x), std::min(m_origin.y, p.y)};
            const ZuiV2<float> hi = {std::max(m_origin.x, p.x), std::max(m_origin.y, p.y)};
            if (c) c->select(lo, hi, m, msg->state);
            ZuiPixelAnalyzer::viewerBox(this, lo, hi, true);
        }
        return 1;
    }
    }
}

// ---------------------------------------------------------------------------------------
// The control bar

namespace {

// The bar's "delete keys" button: the overlay's delKey is 1 while the control deletes.
void deleteKeys(void* data, int) {
    ZuiViewCtrl* vc = static_cast<ZuiViewCtrl*>(data);
    ZuiViewer* v = vc->getViewer();
    ZuiUIOverlay* o = v ? v->getOverlay() : nullptr;
    if (!o || !o->getControl()) return;
    o->delKeyPlug()->set(1);
    o->getControl()->processDelKey();
    // The key deletion may have ended the overlay.
    if (v->getOverlay() == o) o->delKeyPlug()->set(0);
}

} // namespace

ZuiViewCtrl::~ZuiViewCtrl() {
    if (ZuiViewer* v = getViewer()) v->deleteOverlay();
}

ZuiRowCol* ZuiViewCtrl::controlBar() {
    if (ZuiWidget::isLive(m_bar)) return m_bar;
    m_bar = new ZuiRowCol(1);
    m_bar->getPlug(ZuiPFitH)->set(1);
    m_bar->setVisible(0);
    addChild(m_bar);
    ZuiButton* del = new ZuiButton;
    del->setImages("viewer/deletekeys.zui", "viewer/deletekeys.focus.zui", "viewer/deletekeys.down.zui");
    del->setHelp("delete keys at the current frame");
    del->setCallback(deleteKeys, this);
    del->fitToContent();
    m_bar->addChild(del);
    m_autoKey = new ZuiToggle(false);
    m_autoKey->addState(ZuiName("viewer/autokey.off.zui"), ZuiName("viewer/autokey.off.focus.zui"), 1,
                        ZuiName(), -1);
    m_autoKey->addState(ZuiName("viewer/autokey.on.zui"), ZuiName("viewer/autokey.on.focus.zui"), 1,
                        ZuiName(), -1);
    m_autoKey->setHelp("set keys automatically while editing");
    m_autoKey->fitToContent();
    m_bar->addChild(m_autoKey);
    return m_bar;
}

void ZuiViewCtrl::addControl(ZuiWidget* w) {
    if (!w) return;
    controlBar()->addChild(w);
    resizeControls();
}

void ZuiViewCtrl::resizeControls() {
    m_resizes++;
    layout();
    if (ZuiWidget::isLive(m_bar)) m_bar->layout();
}

void ZuiViewCtrl::showControlBar(bool on) {
    if (!ZuiWidget::isLive(m_bar) || m_bar->isVisible() == on) return;
    m_bar->setVisible(on ? 1 : 0);
    resizeControls();
}

// ---------------------------------------------------------------------------------------
// The dump and the test API

std::string zuiOverlayDumpLine(ZuiWidget* w, int depth) {
    ZuiViewer* v = dynamic_cast<ZuiViewer*>(w);
    ZuiUIOverlay* o = v ? v->getOverlay() : nullptr;
    if (!o || !o->getControl()) return "";
    return std::string(size_t(depth) * 2, ' ') + "@overlay " + o->getControl()->className().text() +
           " priority=" + std::to_string(o->priority()) + "\n";
}

namespace ZuiTest {

ZuiViewer* showInViewer(ZuiNode* node, int w, int h, float zoom) {
    ZuiWin* win = new ZuiWin;
    win->setTitle("Viewer");
    ZuiViewCtrl* vc = new ZuiViewCtrl;
    vc->setName("Viewer");
    win->addChild(vc);
    zuuiSetting("gui.viewerZoom", ZuiPlug::FloatType)->set(zoom);
    ZuiViewer* v = vc->getViewer();
    // The zoom given holds: the test knows the view matrix.
    v->setFitOnShow(false);
    v->makeCurrent();
    zuuiSetting("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(node));
    v->syncOverlay();
    // The viewer itself w by h, its status line and the bar (when shown) below it.
    int barH = 0, barW = 0;
    if (v->getOverlay() && v->getOverlay()->panelMade()) vc->controlBar()->preferredSize(barW, barH);
    win->setGeometry(0, 0, w, h + ZuiViewStatus::Height + barH);
    win->layout();
    vc->layout();
    if (ZuiEvSrc* src = ZuiEvSrc::theEvSrc) {
        src->addNow(win);
        src->update();
    }
    return v;
}

void repaint() {
    for (ZuiWin* w : ZuiWin::windows()) w->damage();
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->update();
}

} // namespace ZuiTest
