// The roto editor's control as a whole: its registration with the colour settings, making
// and deleting it, the popup menus and their commands, the mouse-button and key handling,
// the reaction to its mirror plugs, deleting selected vertices, and the control bar.
#include "ZuitpRotoControl.h"

#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include "ZuiGlobals.h"
#include "ZuiIPlug.h"

#include <algorithm>
#include <cstring>

namespace {

// The waiting parent's node: a wait for a child is honoured in that node only.
ZuitpRotoShape* waitingNode = nullptr;

// The colour settings, defined when the library is loaded, after the factory is registered.
struct Settings {
    // Indexed by the Color enum in colorSetting, so the defaults table below must keep the order
    // of that enum.
    ZuiPlug* colors[6];
    Settings() {
        ZuiOverlayControl::registerControl(ZuitpRotoControl::createControl, 1);
        const struct {
            const char* key;
            int value;
        } defaults[] = {{"gui.tpRotoFocusColor", -1023872},       {"gui.tpRotoNormalColor", -14630720},
                        {"gui.tpRotoFocusSelectColor", -8323200}, {"gui.tpRotoNormalSelectColor", -15663344},
                        {"gui.tpRotoTangentColor", -14643056},    {"gui.tpRotoBuildColor", -4145056}};
        for (int i = 0; i < 6; i++) colors[i] = ZuiGlobals::def(ZuiName(defaults[i].key), defaults[i].value);
    }
};
// Constructing this object does the registering, so no call is needed elsewhere. The const freezes
// the six pointers, not the values of the plugs they point to.
const Settings settings;

// ---------------------------------------------------------------------------------------
// The menu commands. Each takes the control as its first data pointer; all but "Select
// All", "Re-Center" and the box toggles make one interaction.

ZuitpRotoControl* controlOf(void* data) {
    // The cast is valid because the menu entries and the buttons are given this as a
    // ZuitpRotoControl pointer; passing a pointer to a base class as data would break it.
    return static_cast<ZuitpRotoControl*>(data);
}

// Runs f between the begin and the end of one interaction, so that a command made of several
// changes still counts as one. Null data opens no interaction.
template <class F> void interaction(void* data, F f) {
    if (!data) return;
    ZuiUpdater::beginInteraction();
    f(controlOf(data));
    ZuiUpdater::endInteraction();
}

// The argument of setBbox tells the two toggles apart: 0 comes from the shape menu, 1 from the
// control menu.
void rotomenuBbox(void* d, void*, int) {
    if (d) controlOf(d)->setBbox(0);
}
void rotomenuBboxH(void* d, void*, int) {
    if (d) controlOf(d)->setBbox(1);
}
void rotomenuselectall(void* d, void*, int) {
    if (d) controlOf(d)->selectAll();
}
void rotomenufindcenter(void* d, void*, int) {
    if (d) controlOf(d)->findCenter();
}
void rotomenutoback(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->movetoBack(0, 0); });
}
void rotomenuback(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->moveBack(0); });
}
void rotomenufront(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->moveFront(0, 0); });
}
void rotomenutofront(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->movetoFront(0, 0); });
}
// The last argument of setColor selects what is coloured: White and Black pass 3, the two hole
// commands 2.
void rotomenuwhite(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->setColor(1, 1, 1, 1, 3); });
}
void rotomenublack(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->setColor(0, 0, 0, 1, 3); });
}
// The menu calls this Hole Off: the hole is switched off by colouring it white, and on by the
// black of the next command.
void rotomenuwhitehole(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->setColor(1, 1, 1, 1, 2); });
}
void rotomenublackhole(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->setColor(0, 0, 0, 1, 2); });
}
// Resets the hole as well as the soft edge, although its label in the shape menu names just the
// soft edge. The entry of the same label in the soft edge menu runs rotomenuresetsoft, which
// leaves the hole alone.
void rotomenuresetall(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) {
        c->resetHole();
        c->resetBlur();
    });
}
void rotomenuresethole(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->resetHole(); });
}
void rotomenuresetsoft(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->resetBlur(); });
}
// This just starts the wait for a child; the link is made in event() when a button is released.
void rotomenuaddchild(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->tpaddChild(); });
}
void rotomenuremovebone(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->tpremoveChild(); });
}
void rotomenudeleteshape(void* d, void*, int) {
    interaction(d, [](ZuitpRotoControl* c) { c->delShape(); });
}

// The commands of the four menus, each menu's in its order.
struct MenuCommand {
    int menu; // 0 rotomenu, 1 rotoholemenu, 2 rotosoftmenu, 3 rotocontrolmenu
    const char* label;
    // Unique within the table. It sets the order in which the entries are made, while the order of
    // the rows sets their place in the menu.
    int entry;
    ZuiMenuEntry::EntryCallback callback;
};
// Move To Back has number 22 and Move Back 20, so Move Back is made first, yet Move To Back stands
// above it because its row comes first. A new command needs a number of its own and a row at the
// wanted place.
const MenuCommand menuCommands[] = {
    {0, "Bounding Box Toggle", 1, rotomenuBbox},
    {0, "Move To Back", 22, rotomenutoback},
    {0, "Move Back", 20, rotomenuback},
    {0, "Move Forward", 21, rotomenufront},
    {0, "Move To Front", 23, rotomenutofront},
    {0, "Select All", 6, rotomenuselectall},
    {0, "White", 7, rotomenuwhite},
    {0, "Black", 8, rotomenublack},
    {0, "Reset Softedge", 24, rotomenuresetall},
    {0, "Delete Shape", 5, rotomenudeleteshape},
    {1, "Hole Off", 10, rotomenuwhitehole},
    {1, "Hole On", 11, rotomenublackhole},
    {1, "Reset Hole", 12, rotomenuresethole},
    {2, "Reset Softedge", 13, rotomenuresetsoft},
    {3, "Bounding Box Toggle", 14, rotomenuBboxH},
    {3, "Move To Back", 17, rotomenutoback},
    {3, "Move Back", 15, rotomenuback},
    {3, "Move Forward", 16, rotomenufront},
    {3, "Move To Front", 18, rotomenutofront},
    {3, "Select All", 27, rotomenuselectall},
    {3, "White", 28, rotomenuwhite},
    {3, "Black", 29, rotomenublack},
    {3, "Re-Center", 4, rotomenufindcenter},
    {3, "Add Child", 9, rotomenuaddchild},
    {3, "Remove Parent", 25, rotomenuremovebone},
    {3, "Delete Shape", 26, rotomenudeleteshape},
};

void deleteKnot(void* data, int) {
    if (data) controlOf(data)->deleteSelectedCvs();
}

void addShapeCallback(void* data, int) {
    if (data) controlOf(data)->addShape();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Making the control

ZuiOverlayControl* ZuitpRotoControl::createControl(ZuiUIOverlay* overlay) {
    // The factory is registered for overlays in general, so it has to decline: a null overlay or a
    // node of another class gives no control.
    ZuitpRotoShape* n = overlay ? dynamic_cast<ZuitpRotoShape*>(overlay->getNode()) : nullptr;
    return n ? new ZuitpRotoControl(n, overlay) : nullptr;
}

ZuiPlug* ZuitpRotoControl::colorSetting(Color which) {
    return settings.colors[which];
}

// childmode can go back to -1 without this file's doing, as when a new ZuitpRSList is made, and
// waitingNode then keeps its old value. The pointer therefore counts only while childmode is 0 or
// more.
ZuitpRotoShape* ZuitpRotoControl::waitingParentNode() {
    return ZuitpRSList::childmode >= 0 ? waitingNode : nullptr;
}

// Gives the control five plugs of its own that mirror plugs of the node and the overlay. Because
// they ask for notification, a change made in the bar, by a key or by a script arrives in
// notify().
ZuitpRotoControl::ZuitpRotoControl(ZuitpRotoShape* n, ZuiUIOverlay* overlay)
    : ZuiOverlayControl(overlay), node(n) {
    buildMenus();
    // The three arrays run in parallel, so a new mirror needs an entry at the same place in each
    // of them and a higher loop count.
    ZuiPlug* const sources[] = {n->getShapeMode(), n->getTangentMode(), n->getTangentShow(),
                                overlay ? overlay->autoKeyPlug() : nullptr,
                                overlay ? overlay->delKeyPlug() : nullptr};
    const char* const names[] = {"shapeMode", "tangentMode", "showTangents", "autoKey", "delKey"};
    ZuiPlug** const mirrors[] = {&shapeMode, &tangentMode, &showTangents, &autoKey, &delKey};
    for (int i = 0; i < 5; i++) {
        ZuiPlug* p = addPlug(ZuiName(names[i]), ZuiPlug::IntType, ZuiPlug::Input);
        // Without an overlay autoKey and delKey have no source, but their plugs are still made, so
        // that event() and notify() can read them without a null test.
        if (sources[i]) p->connect(sources[i]);
        p->setNotify(1);
        *mirrors[i] = p;
    }
}

ZuitpRotoControl::~ZuitpRotoControl() {
    // The bar's widgets are the control's (the bar never deletes them); one that is gone
    // already (its window was deleted first) is not deleted again.
    ZuiWidget* widgets[] = {buildToggle,     fillToggle,      lockToggle,     tangentModeToggle,
                            showTangentsToggle, xFormToggle,  deleteKnotButton, addShapeButton,
                            groupModeToggle, mainModeToggle,  edgeModeToggle, anyModeToggle};
    for (ZuiWidget* w : widgets)
        if (ZuiWidget::isLive(w)) delete w;
    // createControlPanel connects the overlay's transform plug to a plug of the node. That link is
    // cut here and the plug left at 0, so that the overlay does not stay tied to the node once the
    // control is gone.
    if (ZuiUIOverlay* o = getOverlay()) {
        o->xformPlug()->disconnect();
        o->xformPlug()->set(0);
    }
    deleteMenus();
}

// Builds four invisible carrier entries, each holding one popup, and then fills the popups from
// menuCommands. The carriers are there to be popped up by event() and are not shown themselves.
void ZuitpRotoControl::buildMenus() {
    const char* const names[] = {"rotomenu", "rotoholemenu", "rotosoftmenu", "rotocontrolmenu"};
    ZuiMenuEntry** const menus[] = {&shapeMenu, &holeMenu, &softMenu, &controlMenu};
    for (int i = 0; i < 4; i++) {
        ZuiRowCol* popup = new ZuiRowCol;
        ZuiMenuEntry* m = new ZuiMenuEntry(0);
        m->setLabel(names[i]);
        m->fitToContent();
        m->setPopup(popup);
        m->getPlug(ZuiPVisible)->set(0);
        m->setModes(0, 0, 0, 0);
        *menus[i] = m;
    }
    // The entries are made in the order of their numbers, then join their menus in order.
    const size_t n = sizeof menuCommands / sizeof menuCommands[0];
    std::vector<const MenuCommand*> byNumber;
    for (const MenuCommand& c : menuCommands) byNumber.push_back(&c);
    std::sort(byNumber.begin(), byNumber.end(),
              [](const MenuCommand* a, const MenuCommand* b) { return a->entry < b->entry; });
    std::vector<ZuiMenuEntry*> entries(n);
    for (const MenuCommand* c : byNumber) {
        ZuiMenuEntry* e = new ZuiMenuEntry(c->entry);
        e->setLabel(c->label);
        e->fitToContent();
        // The control is passed as both data pointers; the commands in this file use the first.
        e->setCallback(c->callback, this, this);
        e->setModes(0, 1, 0, 0);
        // The sorted list holds pointers into the table, so the difference gives back the row.
        // Re-Center, number 4, is the second entry made, but it lands at index 22, its row in the
        // table.
        entries[size_t(c - menuCommands)] = e;
    }
    for (size_t i = 0; i < n; i++) ZuiMenuEntry::addRecursiveEntry(*menus[menuCommands[i].menu], entries[i]);
}

void ZuitpRotoControl::deleteMenus() {
    // The popup is fetched before its owner is deleted. Either the window or the row-column is
    // deleted, not both, since a window takes the row-column with it and a second delete would hit
    // freed memory.
    for (ZuiMenuEntry* m : {shapeMenu, holeMenu, softMenu, controlMenu}) {
        if (!ZuiWidget::isLive(m)) continue;
        // The row-column, and with it its entries, lives in the popup window once shown.
        ZuiRowCol* popup = m->getPopup();
        if (ZuiWidget::isLive(m->popupWindow()))
            delete m->popupWindow();
        else if (ZuiWidget::isLive(popup))
            delete popup;
        delete m;
    }
    shapeMenu = holeMenu = softMenu = controlMenu = nullptr;
}

// Nothing is left to do here: the constructor makes the plugs and menus, and createControlPanel
// the widgets.
void ZuitpRotoControl::init() {}

// The time of the node's output, at which this control sets and deletes keys.
float ZuitpRotoControl::now() const {
    return node->getOut()->getTime();
}

// Does nothing while the control has no overlay or the overlay no viewer.
void ZuitpRotoControl::repaintViewer() {
    ZuiViewer* v = getOverlay() ? getOverlay()->getViewer() : nullptr;
    if (!v) return;
    v->damage();
    v->getPlug(ZuiPUpdate)->unset();
}

// Clamps curShape into the list, since it may be -1 or point past the end after shapes were
// deleted: with three shapes, -1 gives shape 0 and 7 gives shape 2.
ZuitpRSList* ZuitpRotoControl::currentEntry() const {
    const int last = node->getNbShapes() - 1;
    return node->getShape(std::min(std::max(curShape, 0), last));
}

// ---------------------------------------------------------------------------------------
// Messages and keys

int ZuitpRotoControl::event(ZuiMsg* msg) {
    // A release completes what was started earlier, in this order: the rotate handle springs back,
    // a waiting parent adopts the picked shape, and a pending key is set.
    if (msg->type == ZuiMsg::ButtonRelease) {
        ZuitpRSList* e = currentEntry();
        if (pickKind == 7) {
            // The handle shows a turn just while it is dragged, so its fields go back to the angle
            // and length of a new shape.
            e->rotAngle = 0;
            e->rotLength = 50.0f;
            repaintViewer();
            msg->handled = 0;
        }
        if (ZuitpRSList::childmode >= 0) {
            // Only a shape of the waiting parent's own node is adopted.
            const int parent = ZuitpRSList::childmode;
            // Both indices are tested against the present count because shapes may have been
            // deleted since the wait began. With shape 2 waiting and shape 0 picked, shape 2
            // adopts shape 0, and autoKey decides whether the child is keyed too.
            if (childPick >= 0 && waitingNode == node && parent < node->getNbShapes() &&
                childPick < node->getNbShapes())
                node->getShape(parent)->tpaddChild(node->getShape(childPick), autoKey->asInt());
            // The wait ends with this release even if nothing was picked or the waiting parent
            // belongs to another node.
            childPick = -1;
            ZuitpRSList::childmode = -1;
            waitingNode = nullptr;
            msg->handled = 0;
        }
        // The key is set once, when the button goes up, and the flag is cleared so that the next
        // release does not set it again.
        if (keyPending == 1) {
            const int a = autoKey->asInt();
            node->setTKey(now(), curShape, a, a);
            keyPending = 0;
        }
    } else if (msg->type == ZuiMsg::ButtonPress) {
        ZuitpVertex* picked = pickVertex != -1 && node->getNbShapes() > 0
                                  ? node->getVertex(unsigned(pickVertex), curShape)
                                  : nullptr;
        // This runs for any button, before the button is looked at. Shift toggles the picked
        // vertex and leaves the others alone. A plain press on an unselected vertex first clears
        // the selection in all shapes, while one on a selected vertex keeps it, so that a group
        // can be dragged by one of its members.
        if (picked) {
            if (msg->state & ZuiShiftMask) {
                picked->select(!picked->isSelected());
            } else {
                if (!picked->isSelected())
                    for (int s = 0; s < node->getNbShapes(); s++)
                        for (ZuitpVertex* v : node->getShape(s)->vertices) v->select(0);
                picked->select(1);
            }
        }
        if (msg->button() == 1 && !msg->handled) {
            // Grabbing the rotate handle captures the shape's points and clears a scratch buffer
            // of 25 floats per vertex, the record size of savedPoints.
            if (pickKind == 7) {
                getVertices(curShape);
                scratchCvs.assign(size_t(node->getNbVertices(curShape)) * 25, 0.0f);
            }
            msg->handled = 1;
        }
        // A picked vertex opens the menu of its ring: kind 12 the hole menu, 15 the soft edge
        // menu, any other the shape menu. Without a vertex, kind 8 opens the control menu.
        // Otherwise no menu opens and the press stays unhandled here.
        if (msg->button() == 2 && !msg->handled) {
            ZuiMenuEntry* menu = nullptr;
            if (pickVertex != -1) {
                // A press with Shift may just have deselected this vertex above; it is selected
                // again so that the menu's commands include it.
                if (picked) picked->select(1);
                menu = pickKind == 12 ? holeMenu : pickKind == 15 ? softMenu : shapeMenu;
            } else if (pickKind == 8) {
                menu = controlMenu;
            }
            if (menu) {
                ZuiViewer* v = getOverlay() ? getOverlay()->getViewer() : nullptr;
                // The menu is anchored to a rectangle of 1 by 1 at the pointer, with the viewer's
                // event source, since the press position is relative to the viewer.
                menu->getPlug(ZuiPEvSrc)->set(v ? v->getPlug(ZuiPEvSrc)->asPtr() : nullptr);
                menu->getPlug(ZuiPX)->set(msg->x);
                menu->getPlug(ZuiPY)->set(msg->y);
                menu->getPlug(ZuiPWidth)->set(1);
                menu->getPlug(ZuiPHeight)->set(1);
                menu->popup();
                msg->handled = 1;
            }
        }
    }
    // The base class sees the message in any case, with handled as it was left above.
    return ZuiOverlayControl::event(msg);
}

// Returns 1 for the keys used here and leaves the rest to the base class. F1 to F4 choose edit
// modes 0, 3, 1 and 4 and switch on the matching toggle plug; H chooses mode 2, which has no
// toggle. The numbers are the modes ZuitpRSList::scaleChild takes: F2, for example, sets 3, the
// main ring.
int ZuitpRotoControl::processKey(int key, int state) {
    auto setMode = [&](int mode, ZuiPlug* toggle) {
        node->getEditmode()->set(mode);
        if (toggle) toggle->set(1);
    };
    switch (key) {
    case ZuiKeyBackSpace:
        node->delTKey(now());
        return 1;
    case 'H':
    case 'h':
        setMode(2, nullptr);
        return 1;
    case ZuiKeyF1:
        setMode(0, node->getEditgroup());
        return 1;
    case ZuiKeyF1 + 1:
        setMode(3, node->getEditmain());
        return 1;
    case ZuiKeyF1 + 2:
        setMode(1, node->getEditblur());
        return 1;
    case ZuiKeyF1 + 3:
        setMode(4, node->getEditall());
        return 1;
    case ZuiKeyDelete:
        deleteSelectedCvs();
        return 1;
    case 'A':
    case 'a': {
        // Shift selects everything, Mod4 inverts the selection of the current shape alone. Plain A
        // changes no selection but still repaints and counts as used.
        if (state & ZuiShiftMask) {
            selectAll();
        } else if (state & ZuiMod4Mask) {
            // The count is tested first because currentEntry has no valid index to clamp to when
            // the node is empty.
            if (node->getNbShapes() > 0)
                for (ZuitpVertex* v : currentEntry()->vertices) v->select(!v->isSelected());
        }
        repaintViewer();
        return 1;
    }
    default:
        return ZuiOverlayControl::processKey(key, state);
    }
}

// Acts on the mirror plugs made in the constructor. Switching autoKey to 1 keys all shapes at the
// present time, so that later changes have a state to start from; switching it off leaves the keys
// alone. delKey likewise acts just on 1.
int ZuitpRotoControl::notify(ZuiPlug* p) {
    if (p == shapeMode || p == showTangents) {
        repaintViewer();
    } else if (p == autoKey) {
        if (autoKey->asInt() == 1) {
            const float t = now();
            for (int i = 0; i < node->getNbShapes(); i++) node->setTKey(t, i, 1, 1);
        }
    } else if (p == delKey) {
        if (delKey->asInt() == 1) node->delTKey(now());
    } else if (p == tangentMode) {
        // The autoKey value goes along so that the node can key the tangents it changes.
        node->setTangents(tangentMode->asInt(), autoKey->asInt());
    }
    return ZuiOverlayControl::notify(p);
}

// ---------------------------------------------------------------------------------------
// Deleting vertices and shapes

void ZuitpRotoControl::deleteSelectedCvs() {
    int deleted = 0;
    // Shapes and vertices are both walked from the last to the first, so that a deletion shifts
    // just indices that were already visited.
    for (int s = node->getNbShapes() - 1; s >= 0; s--) {
        ZuitpRSList* e = node->getShape(s);
        // A shape whose box is shown is left alone, whatever is selected in it.
        if (e->boxShown == 1) continue;
        const int n = e->getNbVertices();
        bool all = true;
        for (ZuitpVertex* v : e->vertices) all = all && v->isSelected();
        // A shape that is selected as a whole but has a parent or children is kept, as deleting it
        // would break the bones.
        if (all && (e->parent || !e->children.empty())) continue;
        for (int j = n - 1; j >= 0; j--) {
            if (!e->vertices[size_t(j)]->isSelected()) continue;
            deleted = 1;
            // A shape is not left with fewer than two vertices. With four, all selected, vertices
            // 3 and 2 go one by one; at vertex 1 the count is 2, so the whole shape is deleted
            // instead.
            if (e->getNbVertices() > 2) {
                node->deleteVertex(unsigned(j), s);
            } else {
                node->deleteShape(s);
                curShape = node->getNbShapes() - 1;
                repaintViewer();
                // The entry e went with its shape, so the loop must not go on to read its
                // vertices.
                break;
            }
        }
        if (deleted) ZuiUpdater::cycleInteraction();
    }
    // The last shape becomes current even if nothing was deleted; with no shapes left the index is
    // -1.
    curShape = node->getNbShapes() - 1;
}

// Setting the node's shape mode to 1, the build state of the bar's first toggle, lets the next
// clicks draw the new shape. The shapeMode mirror follows that plug, so notify() does the repaint.
void ZuitpRotoControl::addShape() {
    node->createShape();
    node->getShapeMode()->set(1);
}

// Records the current shape as the waiting parent; event() completes or drops the wait at the next
// button release. childmode is shared by all nodes, so the node is stored beside it. While a shape
// is being built the command is ignored.
void ZuitpRotoControl::tpaddChild() {
    if (buildMode == 1) return;
    ZuitpRSList::childmode = std::min(std::max(curShape, 0), node->getNbShapes() - 1);
    waitingNode = node;
}

// Frees the current shape from its parent; its own children stay linked to it.
void ZuitpRotoControl::tpremoveChild() {
    currentEntry()->tpremoveBone();
}

// Deletes the current shape without the tests for a shown box or bone links that deleteSelectedCvs
// makes.
void ZuitpRotoControl::delShape() {
    node->deleteShape(curShape);
    curShape = node->getNbShapes() - 1;
    repaintViewer();
}

// ---------------------------------------------------------------------------------------
// The control bar

void ZuitpRotoControl::createControlPanel() {
    // Without a bar no widgets are made. The ones made below belong to the control, whose
    // destructor deletes them; the bar just shows them.
    ZuiViewCtrl* bar = getOverlay() ? getOverlay()->getViewCtrl() : nullptr;
    if (!bar) return;
    // A toggle of states in value order (each a normal and a focus image), sharing its value
    // with a plug of the node.
    auto toggle = [&](std::initializer_list<std::pair<const char*, const char*>> states, ZuiPlug* bound,
                      const char* help) {
        // A state's number is its place in the list, so the order of the image pairs must match
        // the values of the bound plug: for the build toggle 0 is edit and 1 is build.
        ZuiToggle* t = new ZuiToggle(false);
        for (const auto& s : states) t->addState(ZuiName(s.first), ZuiName(s.second), 1, ZuiName(), -1);
        t->getPlug(ZuiPState)->connect(bound);
        // The transform toggle also drives the overlay's own transform plug; the destructor cuts
        // this second link.
        if (bound == node->getXFormShow() && getOverlay()) getOverlay()->xformPlug()->connect(bound);
        t->fitToContent();
        t->setHelp(help);
        return t;
    };
    auto button = [&](ZuiButton::Callback fn, const char* normal, const char* focus, const char* pressed,
                      const char* help) {
        ZuiButton* b = new ZuiButton;
        // The callback receives the control as its data, which controlOf turns back into a
        // pointer.
        b->setCallback(fn, this);
        b->setImages(normal, focus, pressed);
        for (int p : {ZuiPFitW, ZuiPFitH, ZuiPStyle}) b->getPlug(p)->set(1);
        b->fitToContent();
        b->setHelp(help);
        return b;
    };
    ZuitpRotoShape* n = node;
    buildToggle = toggle({{"viewer/edit.zui", "viewer/edit.focus.zui"}, {"viewer/build.zui", "viewer/build.focus.zui"}},
                         n->getShapeMode(), "Toggle build/edit mode");
    fillToggle = toggle({{"viewer/fill.zui", "viewer/fill.focus.zui"}, {"viewer/nofill.zui", "viewer/nofill.focus.zui"}},
                        n->getFillMode(), "Toggle fill/nofill mode");
    lockToggle = toggle({{"viewer/tangent.unlock.zui", "viewer/tangent.unlock.focus.zui"},
                         {"viewer/tangent.lock.zui", "viewer/tangent.lock.focus.zui"}},
                        n->getTangentLock(), "Lock tangents on/off");
    tangentModeToggle = toggle({{"viewer/tangent.link.zui", "viewer/tangent.link.focus.zui"},
                                {"viewer/tangent.break.zui", "viewer/tangent.break.focus.zui"}},
                               n->getTangentMode(), "Toggle spline/line mode");
    // The one toggle here with three states: 0 show, 1 hide, 2 current.
    showTangentsToggle = toggle({{"viewer/roto/tangent.show.zui", "viewer/roto/tangent.show.focus.zui"},
                                 {"viewer/roto/tangent.hide.zui", "viewer/roto/tangent.hide.focus.zui"},
                                 {"viewer/roto/tangent.current.zui", "viewer/roto/tangent.current.focus.zui"}},
                                n->getTangentShow(), "Show/hide tangents");
    xFormToggle = toggle({{"viewer/qs.controls.on.zui", "viewer/qs.controls.on.focus.zui"},
                          {"viewer/qs.controls.off.zui", "viewer/qs.controls.off.focus.zui"}},
                         n->getXFormShow(), "Enable/Disable Transform Control");
    // This and the next three toggles are bound to the plugs that processKey sets on F1 to F4, so
    // keys and bar stay in step.
    groupModeToggle = toggle({{"viewer/roto/mode_group.off.zui", "viewer/roto/mode_group.off.focus.zui"},
                              {"viewer/roto/mode_group.on.zui", "viewer/roto/mode_group.on.focus.zui"}},
                             n->getEditgroup(), "Edit shape, hole and soft edge together");
    mainModeToggle = toggle({{"viewer/roto/mode_main.off.zui", "viewer/roto/mode_main.off.focus.zui"},
                             {"viewer/roto/mode_main.on.zui", "viewer/roto/mode_main.on.focus.zui"}},
                            n->getEditmain(), "Edit the shape's outline");
    edgeModeToggle = toggle({{"viewer/roto/mode_edge.off.zui", "viewer/roto/mode_edge.off.focus.zui"},
                             {"viewer/roto/mode_edge.on.zui", "viewer/roto/mode_edge.on.focus.zui"}},
                            n->getEditblur(), "Edit the soft edge");
    anyModeToggle = toggle({{"viewer/roto/mode_any.off.zui", "viewer/roto/mode_any.off.focus.zui"},
                            {"viewer/roto/mode_any.on.zui", "viewer/roto/mode_any.on.focus.zui"}},
                           n->getEditall(), "Edit any point");
    deleteKnotButton = button(deleteKnot, "viewer/delete_knot.zui", "viewer/delete_knot.focus.zui",
                              "viewer/delete_knot.down.zui", "Delete knot");
    addShapeButton = button(addShapeCallback, "viewer/roto_del_shape.zui", "viewer/roto_del_shape.focus.zui",
                            "viewer/roto_del_shape.down.zui", "Add Shape");
    // This list sets the order in the bar, which differs from the order of making: the tangent
    // display toggle, for example, comes before the lock. The casts give the mixed toggles and
    // buttons the one element type the list needs.
    for (ZuiWidget* w : {static_cast<ZuiWidget*>(buildToggle), static_cast<ZuiWidget*>(fillToggle),
                         static_cast<ZuiWidget*>(showTangentsToggle), static_cast<ZuiWidget*>(lockToggle),
                         static_cast<ZuiWidget*>(tangentModeToggle), static_cast<ZuiWidget*>(xFormToggle),
                         static_cast<ZuiWidget*>(deleteKnotButton), static_cast<ZuiWidget*>(groupModeToggle),
                         static_cast<ZuiWidget*>(mainModeToggle), static_cast<ZuiWidget*>(edgeModeToggle),
                         static_cast<ZuiWidget*>(anyModeToggle), static_cast<ZuiWidget*>(addShapeButton)})
        bar->addControl(w);
}
