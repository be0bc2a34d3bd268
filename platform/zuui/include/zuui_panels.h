// The panel layer of the toolkit: the parameter panel of a node (ZuiTweek) built row by row
// from registries that libraries fill at load time or when the interface's start-up scripts
// run; the rows (ZuiPCtrlBase, a tree view whose title row holds the row's widgets in
// columns that the panel aligns); named groups of rows; and the widgets rows are made of
// beyond the plain ones: sliders, swatches, animation buttons, drop menus and curve views.
//
// How a panel is built (ZuiTweekReg::makeTweek): the factory registered for the node's class,
// else for its nearest registered ancestor, runs; the root class "ZuiNode" carries the generic
// builder. The generic builder makes one row per public plug of the node, in plug order: a
// plug that a group lists (directly or through a member group), or that a group is named
// after, is shown inside the outermost such group, built once where its first plug comes; any
// other plug gets the row of the first builder registered under "Class.plug" (the node's
// class, then each parent class), under the bare plug name, or under the key its UI hint
// "pctrl" names, else a ZuiPCtrl. Then the columns of all rows are aligned.
//
// Included by zuui.h; not meant to be included alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

class ZuiCurve;
class ZuiTweek;
class ZuiTreeView;

// ---------------------------------------------------------------------------------------
// Widgets of the panels.

// A horizontal slider: own plugs 0 value, 1 min, 2 max, 3 and 4 the fine and coarse steps.
// A press or a drag of the left button sets the value from the pointer, on the fine step.
class ZuiSlider : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    enum { Width = 100 };
    ZuiSlider();
    ZuiPlug* valuePlug() { return getNthPlug(ownPlug(0)); }
    ZuiPlug* minPlug() { return getNthPlug(ownPlug(1)); }
    ZuiPlug* maxPlug() { return getNthPlug(ownPlug(2)); }
    void setSteps(float fine, float coarse);
    // The value at a position along the slider (0 the left edge), held to min .. max.
    float valueAt(int x);
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;
    // A new value or end shows at the next repaint.
    int notify(ZuiPlug* p) override;

private:
    bool m_dragging = false;
};

// The animation button of a plug (own plug 0 points at it): state 1 while the plug is
// animated. A click animates the plug (a key of its value at script.time) or ends its
// animation (the plug keeps the value it has now).
class ZuiTimeToggle : public ZuiToggle {
public:
    ZUI_NODE_CLASS();
    explicit ZuiTimeToggle(ZuiPlug* plug = nullptr);
    ZuiPlug* animated() { return static_cast<ZuiPlug*>(getNthPlug(ownPlug(0))->asPtr()); }
    void activate(int state) override;
    // Shows whether the plug is animated now.
    void refresh();
};

// A colour swatch that is also a toggle (it joins radio groups through plug 23): own plugs
// 2 its label, 4 to 6 red, green and blue (0 to 1), 11 a flag that is only stored.
class ZuiColorToggle : public ZuiToggle {
public:
    ZUI_NODE_CLASS();
    enum { Label = 2, Red = 4, Green = 5, Blue = 6, Alpha = 7, Option = 11 };
    explicit ZuiColorToggle(const ZuiName& label = ZuiName(), int = 0, int = 0, int = 0);
    void preferredSize(int& w, int& h) override;
    // A swatch switched on becomes the colour the interface's colour picker edits.
    int notify(ZuiPlug* p) override;
};

// A drop-down menu of choices: own plug 0 (16) the chosen text. A left press pops the
// choices up below it; choosing one sets the text, and closes the menu when the entry's
// close-on-select mark is set.
class ZuiDropMenu : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiDropMenu();
    ZuiPlug* textPlug() { return getNthPlug(ZuiPText); }
    // Adds one entry per choice of a text of choices separated by '|' (empty ones skipped).
    void addEntry(const ZuiName& choices);
    // The column of ZuiMenuEntry items.
    ZuiRowCol* getPopup() const { return m_items; }
    // The menu's own close-on-select mark (0 when made); entries made later take it.
    void setCloseOnSelect(int on) { m_closeOnSelect = on; }
    int closeOnSelect() const { return m_closeOnSelect; }
    void open();
    // What choosing an entry does.
    void choose(ZuiMenuEntry* entry);
    ZuiWin* popupWindow() const { return m_opener->popupWindow(); }
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;

private:
    ZuiMenuEntry* m_opener;
    ZuiRowCol* m_items;
    int m_closeOnSelect = 0;
};

// The text field of a track's name in a tracker's panel.
class ZuiTrackTField : public ZuiTField {
public:
    ZUI_NODE_CLASS();
    ZuiTrackTField(int a = 0, int b = 0, int c = 0) : ZuiTField(a, b, c) {}
};

// The label button of a parameter row.
class ZuiPCtrlButton : public ZuiButton {
public:
    ZUI_NODE_CLASS();
};

// Metrics of the drawn frames.
class ZuiUIUtils {
public:
    static int etchedDipWidth() { return 2; }
};

// ---------------------------------------------------------------------------------------
// Rows.

// A title (child 0) with rows below it, as a column; own plugs 18 horizontal (0) and 19 the
// title text. A right-button press on the tree view or on a widget inside it, left
// unhandled by that widget, opens the parameter rows' pop-up menu (ZuiTweek::popupRowMenu).
class ZuiTreeView : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    explicit ZuiTreeView(ZuiWidget* title = nullptr, int = 0, int = 0, int = 0,
                         ZuiToggle* = nullptr, int = 0);
    ZuiWidget* title() const { return widgetAt(0); }
    void setTitleText(const char* t) { getNthPlug(ownPlug(1))->set(t); }
    void layout() override;
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;
    // Lays out again when the geometry changes; other plugs (a control's own) do not.
    int notify(ZuiPlug* p) override;
};

// One parameter row: a tree view whose title is a horizontal row-column (titleRowCol) that
// holds the row's widgets in columns: 0 the label, 1 a box, then the value widgets. The panel
// asks every row for the minimum width of column n and sets the widest on all of them.
// The row's highlight (plug 7, with the notify flag) is 1 while the pointer is over it.
class ZuiPCtrlBase : public ZuiTreeView {
public:
    ZUI_NODE_CLASS();
    ZuiPCtrlBase();
    ~ZuiPCtrlBase() override;
    ZuiRowCol* titleRowCol() const;
    ZuiPlug* highlightPlug() { return getNthPlug(ZuiPHighlight); }
    // 0 for a column the row does not have; setting such a column does nothing.
    virtual int getNthColMinWidth(int n);
    virtual void setNthColWidth(int n, int w);
    int event(ZuiMsg* msg) override;

protected:
    // When p is the highlight plug: the label's text colour becomes onColour while the row
    // is lit, else gui.fontColor; answers whether p was the highlight plug.
    bool highlightLabel(ZuiPlug* p, ZuiButton* label, int onColour = 0xff00);
};

// The default row of a plug, named after it: a label (column 0), an empty box (column 1), a
// slider for a number plug and a text field that shows the plug's value or expression and
// takes typed text (for a connected input, such as an image, the name of the node it comes
// from, to read only). Own plugs "value" (tied to the plug; number and text plugs only) and
// "text" (tied to the field).
class ZuiPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    ZuiPCtrl(ZuiPlug* plug, int = 0, int = 0);
    ZuiPlug* valuePlug() { return getPlug("value"); }
    ZuiButton* label() const { return m_label; }
    ZuiSlider* slider() const { return m_slider; }
    ZuiTField* field() const { return m_field; }
    void setSliderMin(float v);
    // A number, or an expression (a plug's full path) that the slider follows.
    void setSliderMax(const ZuiName& v);
    void setSteps(float fine, float coarse);
    void setLabel(const ZuiName& text);
    int notify(ZuiPlug* p) override;
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

private:
    void showValue();
    ZuiButton* m_label;
    ZuiRowCol* m_box;
    ZuiSlider* m_slider = nullptr;
    ZuiTField* m_field;
    int m_syncing = 0;
};

// ---------------------------------------------------------------------------------------
// Panels.

// The panel of one node: a column whose children are the first row-column (getRowCol(0)),
// then one child per row or group, then the last row-column. Rows added with addChild go
// before the last row-column. Own plug 0 names the node. The panel forgets its node when the
// node goes, and its window then shows nothing.
class ZuiTweek : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    explicit ZuiTweek(ZuiNode* node = nullptr, ZuiName name = ZuiName());
    ~ZuiTweek() override;
    ZuiNode* node() const { return m_node; }
    // Section 0 is the first row-column; there are no other sections (null).
    ZuiRowCol* getRowCol(int section) const;
    ZuiRowCol* getLastRowCol() const { return m_last; }
    void addChild(ZuiNode* c) override;
    // Gives every row the widest minimum width of each column (n = 0, 1, ... until every
    // row answers 0), for the rows below the panel (not those of panels inside it).
    void alignColumns();
    // Rows that do not fit scroll: the wheel over the panel moves them by three rows, Page Up
    // and Page Down by a panel's height less a row, and a bar at the right edge, beside the
    // rows, shows which part is in view.
    void layout() override;
    int notify(ZuiPlug* p) override;
    int event(ZuiMsg* msg) override;
    // How far the rows are moved up, and how far they can be (0 when they all fit).
    int scroll() const { return m_scroll; }
    int overflow() const { return m_overflow; }
    // Moves the rows by px (up for more than 0), held to 0 .. overflow().
    void scrollBy(int px);
    // Whether the window holding the panel builds it again when its node gains or loses a
    // plug (ZuiTweekWin::rebuildLater); on unless a panel keeps state of its own in its rows.
    bool followsPlugs = true;
    static const int ScrollBarWidth = 8;

    // The pop-up menu of parameter rows: its entries come from xuiMenuItem("row", ...).
    static ZuiMenuEntry* rowMenu();
    // Sets gui._curPupParam to the widget and pops the row menu up at the pointer (when it
    // has entries).
    static void popupRowMenu(ZuiWidget* pressed);

private:
    class Watch;
    friend class Watch;
    void nodeGone();
    ZuiNode* m_node;
    Watch* m_watch = nullptr;
    ZuiRowCol* m_first;
    ZuiRowCol* m_last = nullptr;
    int m_scroll = 0, m_overflow = 0;
};

// The registries of panel factories (by class name) and row builders (by key).
class ZuiTweekReg {
public:
    typedef ZuiTweek* (*TweekFunc)(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode);
    typedef void (*PCtrlFunc)(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);

    // A later registration under the same name replaces the earlier one. Answers 0.
    static int registerTweekFunc(const ZuiName& cls, TweekFunc fn);
    static int registerPCtrlFunc(const ZuiName& key, PCtrlFunc fn);
    static PCtrlFunc findPCtrlFunc(const ZuiName& key);
    // Runs the factory of cls, or of its nearest registered ancestor, for the node, into the
    // panel (a new ZuiTweek when null). Null when the node is null.
    static ZuiTweek* makeTweek(const ZuiName& cls, ZuiNode* node, const ZuiName& name,
                               ZuiTweek* panel, int mode);
    // The row of one plug of the node, from the first builder found (see the header).
    static ZuiWidget* makePCtrl(ZuiNode* node, ZuiPlug* plug);
    // The generic builder, registered for "ZuiNode".
    static ZuiTweek* genericTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode);
    // The registrations in name order, each as "name function" (but the generic builder).
    static std::vector<std::string> tweekFuncs();
    static std::vector<std::string> pctrlFuncs();
};

// Named groups of rows: an ordered list of member names (plug names or names of other
// groups), defined by xuiPushControlGroup, xuiGroupControl and xuiPopControlGroup, and a
// builder that may lay a built group out in its own way.
class ZuiControlGroup {
public:
    typedef ZuiTreeView* (*Builder)(ZuiTreeView* group, ZuiPArray<ZuiPlug>* plugs);

    // The builder receives the group's tree view, already in the panel (its title, then one
    // row per plug), and the group's plugs; the tree view it answers takes the place of the
    // group's (answering the group's own keeps the rows). Answers 0.
    static int registerGroupBuilderFunc(const ZuiName& name, Builder fn);
    // The group of a name, or null.
    static ZuiControlGroup* findGroup(const ZuiName& name);
    // Every group, in the order they were first named.
    static const std::vector<ZuiControlGroup*>& groups();

    const ZuiName& name() const { return m_name; }
    const std::vector<ZuiName>& members() const { return m_members; }
    Builder builder() const { return m_builder; }

private:
    friend struct ZuiControlGroupStack;
    explicit ZuiControlGroup(const ZuiName& name) : m_name(name) {}
    static ZuiControlGroup* make(const ZuiName& name);
    ZuiName m_name;
    std::vector<ZuiName> m_members;
    Builder m_builder = nullptr;
};

// ---------------------------------------------------------------------------------------
// Curve views.

// The curve editor of a curve view: own plugs 0 its mode word, 1 whether it is time-based,
// 2 the list of plugs it shows (a ZuiPArray<ZuiPlug>*, the view's list unless it is fed
// another). Each plug of the list is shown with its curve, but for those on the list of
// curves that start hidden. (It keeps the curves; it draws and edits nothing yet.)
class ZuiCurveEditor : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiCurveEditor();
    void setMode(int mode) { getNthPlug(ownPlug(0))->set(mode); }
    int mode() { return getNthPlug(ownPlug(0))->asInt(); }
    void setTimeBased(int on) { getNthPlug(ownPlug(1))->set(on); }
    int timeBased() { return getNthPlug(ownPlug(1))->asInt(); }
    ZuiPlug* plugListPlug() { return getNthPlug(ownPlug(2)); }
    ZuiPArray<ZuiPlug>* plugList() {
        return static_cast<ZuiPArray<ZuiPlug>*>(plugListPlug()->asPtr());
    }
    // Frames the curves within a margin in pixels (-1 until asked).
    void frame(int margin) { m_frame = margin; }
    int framed() const { return m_frame; }
    void hideCurve(ZuiPlug* plug);
    bool isHidden(const ZuiPlug* plug) const;
    // The plugs of the list with their curves (null for a plug without one), in list order.
    std::vector<std::pair<ZuiPlug*, ZuiCurve*>> curves();

private:
    std::vector<const ZuiPlug*> m_hidden;
    int m_frame = -1;
};

// A view holding a curve editor: own plugs 0 and 1 its two construction arguments, 12 the
// list of plugs it shows, which the editor's list follows.
class ZuiCEView : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    explicit ZuiCEView(int kind = 0, int direction = 0);
    ZuiPlug* plugListPlug() { return getNthPlug(ownPlug(12)); }
    ZuiCurveEditor* getCurveEditor() const { return m_editor; }
    void layout() override;

private:
    ZuiCurveEditor* m_editor;
};

extern "C" {
// Defines a named group of rows: push starts it (as a member of the group open around it),
// each xuiGroupControl appends a member name (a plug or another group), pop closes it.
void xuiPushControlGroup(const char* name);
void xuiGroupControl(const char* member);
void xuiPopControlGroup();
}
