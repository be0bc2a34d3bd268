// The widget toolkit: the C++ interface that the programs and the interactive libraries
// build on. Widgets are nodes and their properties are plugs, addressed by position in the
// plug list (enum ZuiProp); children join with addChild. Widgets live under the toolkit's
// own root node, which is never saved. One event source (ZuiEvSrc) per program runs the
// main loop; messages (ZuiMsg) carry X key symbols, buttons 0-2 and X modifier masks.
//
// Two back ends sit under the event source; the headless one, which every test selects,
// has no display: windows are mapped in properties, native events come from the test driver
// (ZUUI_DRIVER) or the test API (zuui_test.h), and the widget tree is dumped as text.
#pragma once

#include "ZuiLock.h"
#include "ZuiName.h"
#include "ZuiNode.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZuiIRect.h"
#include "ZuiMatrix.h"

class ZuiFile;
class ZuiPlug;
class ZuiScript;
class ZuiEvSrc;
class ZuiWin;
class ZuiContainer;

// The persistent interface settings of a script: plugs and widgets registered under a name,
// and the values stored for those names. The hook is attached to the main script when the
// program starts (also for a batch run) and found again by its name at GUI start.
//
// The saved form is script text: one line xuiSetting("name", "value"); per stored value, so
// running a settings file stores its values again; restoreSettings then pushes them into
// the registered plugs.
class ZuiSettingsHook : public ZuiHook {
public:
    // The name the hook carries on its script ("ZuiSettingsHook").
    static const ZuiName settingsHookName;

    explicit ZuiSettingsHook(ZuiScript* script);
    ~ZuiSettingsHook() override;

    // The hook on a node, or null.
    static ZuiSettingsHook* find(ZuiNode* node);

    // Registers a plug under a name. kind 1 saves its value text, kind 2 its expression
    // text (what a user typed, animated or not). A name registered again takes the new plug.
    void addPlug(ZuiPlug* plug, const ZuiName& name, int kind);
    // Registers a widget under a name; the interface saves its geometry. The registration
    // ends with the widget: a widget that is deleted is forgotten.
    void addWidget(ZuiNode* widget, const ZuiName& name);
    // The widget registered under a name, or null.
    ZuiNode* getWidget(const ZuiName& name) const;

    // The value stored for a name (null name when none), and storing one.
    ZuiName getValue(const ZuiName& name) const;
    void setValue(const ZuiName& name, const ZuiName& value);

    // Pushes every stored value into the plug or widget registered under its name; may run
    // any number of times. Values of names without a plug or widget stay stored. A widget's
    // value is a quad's four fractions, a tab container's tab, a toggle's state, or else
    // "x y width height".
    void restoreSettings();
    // Writes the current values of the registered plugs and widgets, then the stored values
    // of names without either, as xuiSetting lines. 0, or -1 when a write failed.
    int serialize(ZuiFile* f, int mode);

    void notify(Event e, void* data) override;

private:
    // A hook on a registered widget, which dies with the widget (its node deletes its hooks)
    // and then clears the registration; the settings hook deletes the watches it still has.
    class WidgetWatch;
    struct Entry {
        ZuiName name;
        ZuiPlug* plug;
        WidgetWatch* widget;
        int kind;
        ZuiName value;
        bool stored;
    };
    Entry* entry(const ZuiName& name, bool create);
    std::vector<Entry> m_entries;
};

// ---------------------------------------------------------------------------------------
// Messages.

// Key symbols, buttons and modifier bits are those of X.
enum ZuiKey {
    ZuiKeySpace = 32,
    ZuiKeyBackSpace = 0xff08,
    ZuiKeyTab = 0xff09,
    ZuiKeyReturn = 0xff0d,
    ZuiKeyEscape = 0xff1b,
    ZuiKeyHome = 0xff50,
    ZuiKeyLeft = 0xff51,
    ZuiKeyUp = 0xff52,
    ZuiKeyRight = 0xff53,
    ZuiKeyDown = 0xff54,
    ZuiKeyPageUp = 0xff55,
    ZuiKeyPageDown = 0xff56,
    ZuiKeyEnd = 0xff57,
    ZuiKeyKPEnter = 0xff8d,
    ZuiKeyKPAdd = 0xffab,
    ZuiKeyKPSubtract = 0xffad,
    ZuiKeyF1 = 0xffbe,
    ZuiKeyDelete = 0xffff,
};
enum ZuiModifier { ZuiShiftMask = 1, ZuiControlMask = 4, ZuiMod1Mask = 8, ZuiMod4Mask = 0x40 };

class ZuiWidget;

class ZuiMsg {
public:
    enum Type {
        KeyPress = 2,
        KeyRelease = 3,
        ButtonPress = 4,
        ButtonRelease = 5,
        Motion = 6,
        Device = 7,
        WindowClosed = 0x40000001,
        // Requests of the event source (nq) travel as messages of these types and above.
        Request = 0x7f000000,
    };

    ZuiMsg(int type, void* ptr);
    virtual ~ZuiMsg();

    int button() const { return code; }
    int key() const { return code; }
    bool isPointer() const { return type >= ButtonPress && type <= Motion; }
    bool isKey() const { return type == KeyPress || type == KeyRelease; }

    int type;
    int code = 0;  // button (0 left, 1 middle, 2 right) or key symbol
    int state = 0; // modifier mask
    int x = 0, y = 0; // the receiver's coordinates, origin at the lower left
    int handled = 0;
    ZuiMsg* next = nullptr;
    void* ptr;
    void* data = nullptr;
    int id = 0;
    ZuiWidget* widget = nullptr; // the receiver; null routes by position
    // Milliseconds of the event source's clock at which the message is due (0: at once).
    int64_t due = 0;
};

// ---------------------------------------------------------------------------------------
// Widgets.

// Property positions fixed for every widget and container class; a class's own plugs
// follow those of its base ("r" plugs are reserved: they only keep the numbering).
enum ZuiProp {
    ZuiPUpdate = 0,
    ZuiPX = 1,
    ZuiPY = 2,
    ZuiPWidth = 3,
    ZuiPHeight = 4,
    ZuiPVisible = 6,
    ZuiPHighlight = 7,
    ZuiPEvSrc = 10,
    ZuiPFitW = 11,
    ZuiPFitH = 12,
    ZuiPHelp = 15,
    ZuiPWidgetEnd = 16,
    // Containers.
    ZuiPSpacing = 16,
    ZuiPContainerEnd = 18,
    // ZuiRowCol.
    ZuiPHorizontal = 18,
    ZuiPKeepSize = 19, // ours: fitted children keep the size they were given
    ZuiPMargin = 23,
    // ZuiTabber.
    ZuiPSide = 18,
    ZuiPTab = 19,
    // ZuiQuad.
    ZuiPPanes = 18,
    ZuiPStacked = 19,
    ZuiPFraction1 = 21,
    ZuiPFraction2 = 22,
    ZuiPFraction3 = 23,
    ZuiPFraction4 = 24,
    // ZuiWin.
    ZuiPTitle = 19,
    ZuiPBorder = 20,
    ZuiPIconic = 21,
    ZuiPCursor = 22, // ours: the name of the cursor set on the window
    // ZuiButton.
    ZuiPStyle = 16,
    ZuiPLabel = 17,
    ZuiPImage = 18, // normal; 19 focus, 20 pressed, 21 inactive
    ZuiPPress = 22,
    ZuiPTextColor = 23,
    ZuiPActive = 24, // ours: 0 shows the inactive image and ignores clicks
    // ZuiToggle.
    ZuiPState = 22,
    ZuiPRadio = 23,
    ZuiPExpr = 24,
    ZuiPDisplayOnly = 25,
    ZuiPPressState = 26,
    // ZuiTField.
    ZuiPText = 16,
    ZuiPReadOnly = 17,
    ZuiPError = 20,
};

// Fixed font metrics in every back end.
enum { ZuiCharWidth = 6, ZuiLineHeight = 13, ZuiImageSize = 20, ZuiPad = 4 };

// A text a widget shows and its box (one line of the fixed font), in the widget's own
// coordinates; with backdrop, a dark box is drawn under it (a text over an image).
struct ZuiShownText {
    std::string text;
    int x, y, w, h;
    bool backdrop;
};

class ZuiWidget : public ZuiNode {
public:
    ZUI_NODE_CLASS();
    ZuiWidget();
    ~ZuiWidget() override;

    // The toolkit's root node: every widget is made under it (flagged NotSaved and
    // NoPublicPlugs, so no script ever holds a widget).
    static ZuiNode* toolkitRoot();
    // Whether a widget is still alive (the event source drops messages for dead ones).
    static bool isLive(const ZuiWidget* w);

    using ZuiNode::getPlug;
    ZuiPlug* getPlug(int i) const { return i >= 0 && i < getNbPlugs() ? getNthPlug(i) : nullptr; }
    // The index of the k-th plug of the widget's own class (after its base's plugs).
    int ownPlug(int k) const { return m_ownBase + k; }

    // The widget's name (any text; node names are identifiers, widget names are not).
    void setName(const ZuiName& name) { m_wname = name; }
    void setName(const char* name) { m_wname = ZuiName::getString(name); }
    const ZuiName& getWidgetName() const { return m_wname; }

    // Geometry, in the parent's coordinates with the origin at the lower left.
    int x() { return getNthPlug(ZuiPX)->asInt(); }
    int y() { return getNthPlug(ZuiPY)->asInt(); }
    int width() { return getNthPlug(ZuiPWidth)->asInt(); }
    int height() { return getNthPlug(ZuiPHeight)->asInt(); }
    void setPosition(int x, int y);
    void setSize(int w, int h);
    void setGeometry(int x, int y, int w, int h);
    bool isVisible() { return getNthPlug(ZuiPVisible)->asInt() != 0; }
    void setVisible(int on) { getNthPlug(ZuiPVisible)->set(on); }
    // Visible itself and every widget above it (a window must also be shown).
    bool isShown();
    void setHelp(const char* text) { getNthPlug(ZuiPHelp)->set(text); }

    // The window above the widget (or the widget itself), null when none.
    ZuiWin* getTopWidgetParent();
    ZuiWidget* parentWidget() const;
    // The lower-left corner in screen coordinates.
    void screenPosition(int& sx, int& sy);
    // Whether the screen point lies in the widget: [x, x + w) by [y, y + h).
    bool containsScreenPoint(int sx, int sy);
    // The deepest visible widget under a screen point, from this one (which holds the point).
    ZuiWidget* deepestAt(int sx, int sy);

    // Repaint requests: the widget's update plug is unset; the next pull repaints.
    virtual void damage();
    virtual void damageLLUR(int l, int b, int r, int t);
    virtual void damageLLDim(int x, int y, int w, int h);
    // A filled rectangle in the current GL colour and coordinates: corners, or corner and size.
    void rectLLUR(int x1, int y1, int x2, int y2);
    void rectLLDim(int x, int y, int w, int h);

    // Sizes the widget from its content: 6 px per character, 13 per line, a ".zui" image
    // 20 by 20, with a margin of 4 on every side.
    virtual void fitToContent();
    // The size the widget asks for (its content size, or its current size).
    virtual void preferredSize(int& w, int& h);

    // A message for the widget; non-zero (or msg->handled) stops bubbling.
    virtual int event(ZuiMsg* msg);
    int eval(ZuiPlug* p) override;
    // Draws the widget (called when its update plug is pulled invalid).
    virtual void paint() {}
    // The texts the widget shows (look.cpp): on a display they are drawn over the widgets'
    // drawing, and the tree dump lists them with their places ([labels]).
    virtual void shownTexts(std::vector<ZuiShownText>&) {}

    // Dump support: the value a property plug has when a widget of the class is made.
    ZuiName propDefault(int i) const;
    bool isReservedProp(int i) const;
    // Pointer properties naming nodes print the node's full name.
    bool isNodeProp(int i) const;

protected:
    // Adding the plugs of a class: begin the class, add its properties in position order.
    void beginOwnPlugs() { m_ownBase = getNbPlugs(); }
    ZuiPlug* addProp(const char* name, int v);
    ZuiPlug* addProp(const char* name, float v);
    ZuiPlug* addPropText(const char* name, const char* v);
    ZuiPlug* addPropPtr(const char* name, bool node);
    void addReserved(int n);
    // Changes a property's class default (a derived class's constructor).
    void setPropDefault(int i, int v);
    // The default's text as the dump writes it (a pointer the widget sets to itself).
    void setPropDefaultText(int i, const char* text);

private:
    struct PropInfo {
        ZuiName def;
        bool reserved;
        bool node;
    };
    ZuiPlug* addPropPlug(const char* name, ZuiId type);
    std::vector<PropInfo> m_props;
    ZuiName m_wname;
    int m_ownBase = 0;
};

class ZuiContainer : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiContainer();
    // Places the children in the container; containers end a change of children with it.
    virtual void layout();
    // Sizes the container to hold its children, then lays them out.
    virtual void fitContent();
    void preferredSize(int& w, int& h) override;
    void addChild(ZuiNode* c) override;
    // A change of a property flagged Notify (size, spacing, fractions) lays out again.
    int notify(ZuiPlug* p) override;
    // Widget children in order.
    int widgetCount() const;
    ZuiWidget* widgetAt(int i) const;
    int indexOf(ZuiWidget* w) const;
};

// Lays the shown children of a container out along a row or down a column (ZuiRowCol's
// layout, for containers of other classes), and the size that asks for.
void zuiLineLayout(ZuiContainer* c, bool row, int spacing, int margin, bool keep);
void zuiLinePreferredSize(ZuiContainer* c, bool row, int spacing, int margin, bool keep,
                          int& w, int& h);

// A row (horizontal 1) or a column (0) of widgets. With keepSize (19) a child that fits its
// content keeps the length it was given (a parameter row's aligned columns), and the line
// keeps its own height (width for a column) once it has one.
class ZuiRowCol : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    explicit ZuiRowCol(int horizontal = 0);
    void layout() override;
    void preferredSize(int& w, int& h) override;
};

// Four panes split by two dividers, or two panes of a split (panes 2: the first pane on the
// left, or with stacked 1 at the bottom, its share of the width or height in fraction 21).
// In four panes (top left, top right, bottom left, bottom right) each fraction is the first
// pane's share: 21 of the top band's width, 22 of the bottom band's, 23 of the left
// column's height (from the top), 24 of the right column's.
class ZuiQuad : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    ZuiQuad();
    void setFractions(float f1, float f2, float f3, float f4);
    void layout() override;
};

// A tab container: shows one of its children (tab 19) below a strip of tabs.
class ZuiTabber : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    enum { StripHeight = 18 };
    ZuiTabber();
    // Moves to the next tab, wrapping.
    void tabChange();
    void showTab(int i);
    int currentTab();
    ZuiWidget* currentPanel();
    void layout() override;
    void preferredSize(int& w, int& h) override;
    int notify(ZuiPlug* p) override;
    void addChild(ZuiNode* c) override;
    void removeChild(ZuiNode* c) override;
    // The strip shows one tab per panel, titled by the panel's title (a parameter window's
    // plug 18) or name; a click on a tab shows its panel.
    static std::string tabTitle(ZuiWidget* panel);
    // The tabs' boxes along the strip (x and width), cut to share the strip when too wide.
    void tabBoxes(std::vector<std::pair<int, int>>& boxes);
    void shownTexts(std::vector<ZuiShownText>& out) override;
    int event(ZuiMsg* msg) override;
};

class ZuiWin;

// A window's graphics context; getGC makes it current on the calling thread.
class ZuiGC {
public:
    explicit ZuiGC(ZuiWin* w) : win(w) {}
    ZuiWin* win;
};

// The drawing child of a window, which receives the window's graphics context.
class ZuiCanvas : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    void setGC(ZuiGC* gc) { m_gc = gc; }
    ZuiGC* getGC() const { return m_gc; }

private:
    ZuiGC* m_gc = nullptr;
};

// The toolkit's GL layer, set up once for the current window.
class ZuiGL {
public:
    static void init();
    static bool initDone;
};

// A top-level window: its position and size are screen coordinates (origin at the lower
// left); it is shown once mapped (addNow, or nq kind 1), visible and not iconified.
class ZuiWin : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    typedef int (*KeyHandler)(ZuiMsg*, void*);

    ZuiWin();
    ~ZuiWin() override;

    void setTitle(const char* t) { getNthPlug(ZuiPTitle)->set(t); }
    ZuiName title() { return getNthPlug(ZuiPTitle)->asString(); }
    // Fits the window to the screen, or centres it there.
    void screenFit();
    void screenCenter();
    // Iconifies the window; shows and raises it.
    void stow();
    void pop();
    void map();
    void unmap();
    bool isMapped() const { return m_mapped; }
    // Mapped, visible and not iconified.
    bool isShownWindow();

    // A handler that sees keys before any widget; non-zero consumes the key.
    void setKeyHandler(KeyHandler fn, void* data) {
        m_keyHandler = fn;
        m_keyData = data;
    }
    int callKeyHandler(ZuiMsg* msg) { return m_keyHandler ? m_keyHandler(msg, m_keyData) : 0; }

    // The window-closed message hides a plain window; the main window overrides it.
    int event(ZuiMsg* msg) override;
    void layout() override;
    // Draws every shown widget of the window into the window's context (on a display, plain
    // widgets as labelled outlines).
    void paint() override;
    // Title, iconic state and cursor reach the window manager.
    int notify(ZuiPlug* p) override;
    // Whether the window or a shown widget in it waits for a repaint.
    bool damaged();

    // Top-level windows in creation order, and in stacking order (last on top).
    static const std::vector<ZuiWin*>& windows();
    static const std::vector<ZuiWin*>& stacking();

    // The window's graphics context, made current on the calling thread.
    ZuiGC* getGC();
    // The drawing child, made on first use; it fills the window.
    ZuiCanvas* canvas();

private:
    ZuiGC m_gc{this};
    ZuiCanvas* m_canvas = nullptr;
    bool m_mapped = false;
    KeyHandler m_keyHandler = nullptr;
    void* m_keyData = nullptr;
};

// A push button: label and images; the callback gets its data and the press's modifier
// mask (plus 0x2000 when Control is held). A button whose press plug is 0 is a plain label.
class ZuiButton : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    typedef void (*Callback)(void*, int);

    ZuiButton();
    void setLabel(const char* l) { getNthPlug(ZuiPLabel)->set(l); }
    ZuiName label() { return getNthPlug(ZuiPLabel)->asString(); }
    // Plain buttons only: an inactive button ignores clicks.
    void setActive(bool on);
    bool isActive();
    void setImages(const char* normal, const char* focus, const char* pressed,
                   const char* inactive = nullptr);
    void setCallback(Callback fn, void* data) {
        m_callback = fn;
        m_data = data;
    }
    // What a click does: the callback (a plain label, press 0, does nothing).
    virtual void activate(int state);
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;
    // The label, else the name of its image (images are not drawn: "general/title.load.zui"
    // shows "load"), else its help; cut with "..." when the button is too narrow, the whole
    // text then becoming the help when the button has none.
    std::string shownLabel();
    void shownTexts(std::vector<ZuiShownText>& out) override;

    // The callback's state word for a modifier mask.
    static int callbackState(int mask) { return mask | ((mask & ZuiControlMask) ? 0x2000 : 0); }

protected:
    // A toggle shares the style, label and image plugs (16-21) and puts its own after them.
    explicit ZuiButton(bool plain);

private:
    bool m_plain;
    Callback m_callback = nullptr;
    void* m_data = nullptr;
    bool m_armed = false;
};

// A button with states numbered from 0; a click moves to the next state, wrapping, unless
// the toggle is display-only (25). The modifier mask of the last press is kept in 26.
class ZuiToggle : public ZuiButton {
public:
    ZUI_NODE_CLASS();
    // A toggle that starts on (state 1) or off (0).
    explicit ZuiToggle(bool on = false);
    int addState(const ZuiName& img, const ZuiName& focus, int, const ZuiName& label, int);
    int addState(const ZuiName& img, int, const ZuiName& label, int);
    int stateCount() const { return int(m_states.size()); }
    int state() { return getNthPlug(ZuiPState)->asInt(); }
    void setState(int s) { getNthPlug(ZuiPState)->set(s); }
    void activate(int state) override;
    void preferredSize(int& w, int& h) override;
    int notify(ZuiPlug* p) override;
    // Toggles whose radio plugs (23) are connected form a group: switching one on writes its
    // id (its place in the group, from 1) into the shared value and switches the others off;
    // the value is 0 while none is on. A click on the member that is on keeps it on.
    bool inRadioGroup() const;
    int radioId();

private:
    void showState();
    void radioStateChanged();
    void radioValueChanged();
    struct State {
        ZuiName image, focus, label;
    };
    std::vector<State> m_states;
};

// An entry of a menu: a label, and either a callback or a popup menu (a row-column).
class ZuiMenuEntry : public ZuiButton {
public:
    ZUI_NODE_CLASS();
    typedef void (*EntryCallback)(void*, void*, int);

    explicit ZuiMenuEntry(int entry = 0);
    int entry() const { return m_entry; }
    void setPopup(ZuiRowCol* popup) { m_popup = popup; }
    ZuiRowCol* getPopup() const { return m_popup; }
    void setModes(int a, int b, int c, int d) {
        m_modes[0] = a;
        m_modes[1] = b;
        m_modes[2] = c;
        m_modes[3] = d;
    }
    int mode(int i) const { return m_modes[i]; }
    void setCallback(EntryCallback fn, void* d1, void* d2) {
        m_fn = fn;
        m_d1 = d1;
        m_d2 = d2;
    }
    void setCloseOnSelect(int on) { m_closeOnSelect = on; }
    // Appends an entry to a menu's popup (made when the menu has none), in call order.
    static void addRecursiveEntry(ZuiMenuEntry* menu, ZuiWidget* entry);
    int closeOnSelect() const { return m_closeOnSelect; }
    void activate(int state) override;
    // Shows the popup in a window of its own at the entry's position.
    void popup();
    ZuiWin* popupWindow() const { return m_popupWin; }

private:
    int m_entry;
    ZuiRowCol* m_popup = nullptr;
    int m_modes[4] = {0, 0, 0, 0};
    EntryCallback m_fn = nullptr;
    void* m_d1 = nullptr;
    void* m_d2 = nullptr;
    int m_closeOnSelect = 1;
    ZuiWin* m_popupWin = nullptr;
};

// A one-line text field. A person edits one that is not read-only on a display: a left click
// that no control above the field takes starts the edit with the caret where it clicked (or
// moves the caret), and from then on every key goes to the field first, wherever the pointer
// is: printable characters are put in at the caret, BackSpace and Delete take one out, Left,
// Right, Home and End move the caret, Return, Enter or Tab set the field's text to what was
// typed, and Escape leaves the text as it was. A press anywhere else sets the text too. Until
// then the text plug keeps its value, so nothing reads a half-typed expression.
class ZuiTField : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    static int xp; // the text margin
    ZuiTField(int = 0, int = 0, int = 0);
    ~ZuiTField() override;
    void setText(const char* t) { getNthPlug(ZuiPText)->set(t); }
    ZuiName text() { return getNthPlug(ZuiPText)->asString(); }
    void preferredSize(int& w, int& h) override;
    void shownTexts(std::vector<ZuiShownText>& out) override;
    int event(ZuiMsg* msg) override;
    // A new text, error mark or read-only state shows at the next repaint.
    int notify(ZuiPlug* p) override;
    int frame = 1;
    // Whether a click starts an edit; off for the fields of windows whose key handler edits
    // them itself (the dialogs).
    bool personEdits = true;

    // The field being edited, or null.
    static ZuiTField* editing();
    // A left press at x that no widget took (the event source asks the field under the
    // pointer once the press has bubbled up unused, so that a control holding the field may
    // take presses on it first): starts an edit or moves the caret; false when the field
    // takes no edit.
    bool leftPress(int x);
    // Ends the edit of this field: with take, the text becomes what was typed.
    void endEdit(bool take);
    // While editing: the text typed so far, the caret (characters before it) and the first
    // character shown (the line scrolls to keep the caret in the field).
    const std::string& editText() const { return m_edit; }
    int caret() const { return m_caret; }
    int firstShown() const { return m_first; }

private:
    void beginEdit(int x);
    void keepCaretShown();
    std::string m_edit;
    int m_caret = 0, m_first = 0;
};

// ---------------------------------------------------------------------------------------
// The panels of the main window. Most are placeholders that hold their place, name and
// help in the layout; the issues that give them behaviour fill them.

// The tool box: a tab container of tool rows, on its first tab.
class ZuiDoBox : public ZuiTabber {
public:
    ZUI_NODE_CLASS();
    // The row of tools of a tab, made when missing.
    ZuiRowCol* toolRow(const char* tab);
};

// The node view: a graph editor of a script's top level. Every node the script shows (a
// group node as one box) is a box with its name, coloured by its kind (input, operator,
// output), marked when it is the viewed node (gui._viewedNode) or the tweaked node
// (gui._tweakedNode); each connected image input is a curve from the producer's output to
// the consumer's input in the colour gui.nodeView.noodleRed/Green/Blue, bent by
// gui.nodeView.noodleTension (0 draws it straight). Nodes the user moved stay where they
// were left: their positions are kept in the user-settings registry ("nodeView.<node>.pos"),
// which the script's saved form carries; the others are laid out automatically.
//
// Pointer and keys: a click on a box selects its node (Shift adds to the selection, Control
// toggles it) and makes it the viewed and the tweaked node; a band from empty space selects
// the nodes it touches; a drag moves the selection; a drag from a node's output (the port on
// its bottom edge) to another node's input (the ports on its top edge, or the box for its
// first free input) connects them, refusing a cycle; a drag of a connected input's end off
// it disconnects it (or moves the connection to the input it is dropped on); Delete removes
// the selection; the middle button pans, the wheel zooms about the pointer, Home frames the
// whole graph; the right button opens the add-node menu. Every edit of the script is one
// undo step.
class ZuiNodeView : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    explicit ZuiNodeView(ZuiScript* script = nullptr, const ZuiName& name = ZuiName());
    ~ZuiNodeView() override;
    ZuiScript* script() const { return m_script; }
    // Shows another script (null: none).
    void setScript(ZuiScript* script);
    const ZuiName& viewName() const { return m_viewName; }
    // The node view of a name ("NV1"), or null.
    static ZuiNodeView* find(const ZuiName& name);
    // The tree dump's section of the node views ("[nodes]", none without a node view):
    // each view's zoom and pan, each node's box (in the view's coordinates), name, kind and
    // marks, each curve's two ends, and the add-node menu while it is open.
    static std::string dumpSection();
    // Runs the file's text into the script (its nodes are added, renamed when their names
    // are taken); 0, or -1 when the file cannot be read.
    int pasteFile(const ZuiName& name);
    // Item 39 renders every frame of the script's time range.
    void menuEvent(int item, int, int, int);
    // Asks for a name (wildcards allowed) and selects the nodes whose names match, shows
    // them and tweaks the first; counts its calls (own plug 0).
    void doSelectByName();

    // The view: a graph point (gx, gy) shows at pan + zoom * (gx, gy) of the view.
    float zoom() const;
    float panX() const;
    float panY() const;
    void setView(float zoom, float panX, float panY);
    // Frames the whole graph (Home).
    void frameAll();
    // The selection, in the order it was made.
    std::vector<ZuiNode*> selection();
    void select(ZuiNode* node, bool add);
    void clearSelection();
    // Makes the node the viewed and the tweaked node, and asks the updater to render.
    void makeCurrent(ZuiNode* node);
    // Edits of the script, each one undo step; false, with a message on the info line
    // (gui.globalInfo), when refused.
    bool connectNodes(ZuiNode* producer, ZuiNode* consumer, int input);
    bool disconnectInput(ZuiNode* consumer, int input);
    void deleteSelection();
    // Adds a node made by an image script function with its start-up defaults, connected
    // to the last selected node's output and placed below it when one is selected; the new
    // node is selected and tweaked. Null when the function makes no node.
    ZuiNode* addNode(const ZuiName& function);
    // The add-node menu at a point of the view (families, then the functions of one).
    void openMenu(int x, int y);
    void closeMenu();
    bool menuOpen() const;

    void paint() override;
    int event(ZuiMsg* msg) override;
    void layout() override;

private:
    struct State;
    friend struct State;
    // Brings the model up to date with the script.
    void refresh();
    void info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void edited();
    void pressLeft(int x, int y, int state);
    void releaseLeft(int x, int y);
    void finishConnection(int x, int y);
    int menuEventAt(ZuiMsg* msg);
    ZuiScript* m_script;
    ZuiName m_viewName;
    std::unique_ptr<State> m_state;
};

class ZuiColorToggle;
class ZuiSlider;

// The colour picker (colorpicker.cpp): the colour of the colour row whose swatch was switched
// on last in a panel, as red, green, blue and alpha, each with a slider (0 to 1) and a typed
// value (any number: a value above 1 is kept). Setting either sets the row's colour, and a
// change of the row's colour shows here. Alpha is shown when the row's swatch carries one.
// Keys with the pointer over a value's field edit it: Return takes it, Escape puts the value
// back; a text that is no number is refused.
class ZuiColorPicker : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    enum Channel { Red, Green, Blue, Alpha };
    ZuiColorPicker();
    ~ZuiColorPicker() override;
    // The picker of the interface (gui._globalColorPicker), or null.
    static ZuiColorPicker* current();
    // Edits the swatch's colour (null: none).
    void edit(ZuiColorToggle* swatch);
    ZuiColorToggle* editing();
    ZuiPlug* channel(int c) { return getNthPlug(ownPlug(c)); }
    ZuiSlider* slider(int c) const { return m_sliders[c]; }
    ZuiTField* field(int c) const { return m_fields[c]; }
    ZuiButton* title() const { return m_title; }
    // Takes the text of a channel's field: a number sets the channel; other text is refused
    // (false) and the field shows the channel's value again.
    bool takeText(int c);
    int notify(ZuiPlug* p) override;
    int event(ZuiMsg* msg) override;

private:
    void showValue(int c);
    ZuiColorToggle* m_target = nullptr;
    ZuiButton* m_title = nullptr;
    ZuiRowCol* m_rows[4] = {};
    ZuiSlider* m_sliders[4] = {};
    ZuiTField* m_fields[4] = {};
    ZuiPlug* m_texts[4] = {};
    int m_syncing = 0;
};

class ZuiViewer;
template <class T> struct ZuiV2;

// The pixel analyzer (analyzer.cpp): the values of the pixel under the pointer in a viewer,
// at the image's depth and as 0-1 floats, and the minimum, maximum and mean of each channel
// over the box last dragged with the left button. Every analyzer shows what the viewers
// report.
class ZuiPixelAnalyzer : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiPixelAnalyzer();
    ~ZuiPixelAnalyzer() override;
    // A viewer reports the pointer, and a dragged box (viewer pixels) while and when dragged.
    static void viewerPointer(ZuiViewer* v, const ZuiV2<float>& p);
    static void viewerBox(ZuiViewer* v, const ZuiV2<float>& lo, const ZuiV2<float>& hi, bool done);
    // The lines shown.
    const std::vector<std::string>& lines() const { return m_lines; }
    void shownTexts(std::vector<ZuiShownText>& out) override;
    void preferredSize(int& w, int& h) override;

private:
    void showPointer(ZuiViewer* v, int x, int y);
    void showBox(ZuiViewer* v, int x0, int y0, int x1, int y1);
    std::vector<std::string> m_lines;
    std::string m_pointer[3], m_box[4];
};

// A container whose one child fills it.
class ZuiScrollCtrl : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    void layout() override;
};

// An image as the viewer shows it: B, G, R, A bytes, rows from the bottom, under the
// identity of the rendering it came from (its name) and a serial that stays the same while
// the same rendering is redrawn. Its reference count may change on any thread; the last
// release deletes it.
class ZuiIBuffer {
public:
    ZuiIBuffer(int w, int h, const ZuiName& name, const ZuiIRect& dod);
    // Adds delta to the count and answers the new count (0: deleted). buf and size are the
    // caller's own scratch area, which the toolkit never fills.
    int refAdd(int delta, void** buf, int* size);
    int isBlack() const;
    int isLuminance() const { return 0; }
    const uint8_t* getBits() const { return m_bits.data(); }
    uint8_t* bits() { return m_bits.data(); }
    int realPixelWidth() const { return m_w; }
    int getWidth() const { return m_w; }
    int getHeight() const { return m_h; }
    const ZuiName& getName() const { return m_name; }
    unsigned getSerial() const { return m_serial; }
    void getDod(ZuiIRect& out) const { out = m_dod; }
    // The pixels at the image's own depth (1, 2 or 4 bytes a channel, the image core's
    // A, B, G, R order, rows from the bottom), for the pixel analyzer.
    int rawBytes() const { return m_rawBytes; }
    void setRawBytes(int bytes) { m_rawBytes = bytes; }
    std::vector<uint8_t>& raw() { return m_raw; }
    // A pixel's red, green, blue and alpha as 0-1 floats; false outside the image.
    bool pixel(int x, int y, float rgba[4]) const;

private:
    ~ZuiIBuffer() = default;
    int m_w, m_h;
    ZuiName m_name;
    unsigned m_serial;
    ZuiIRect m_dod;
    std::vector<uint8_t> m_bits;
    std::vector<uint8_t> m_raw;
    int m_rawBytes = 0;
    std::atomic<int> m_refs{1};
};

// The image of a node's output at a time as an 8-bit buffer: `previous` itself when it holds
// the same rendering (nothing is pulled), else a new buffer (count 1), or null.
ZuiIBuffer* zuiViewImage(ZuiNode* node, float time, ZuiIBuffer* previous);

// The blast hook: the viewer hands every image it draws to the function held in the pointer
// setting gui._viewerBlastHook, with the data in gui._viewerBlastHookData, on the UI thread.
// Its arguments are the image, where the image's lower-left corner lies in the viewer
// (pixels), the zoom, and the background around the image as a pixel word of the image
// (blue in bits 0-7, green 8-15, red 16-23, as the image's B, G, R bytes read as a
// little-endian word). A hook keeps an image beyond the call by taking a reference.
//
// The settings hold plain numbers that any script may write, so the viewer calls only a pair
// of function and data that C++ code registered here: a number a script writes is never
// called.
typedef void (*ZuiBlastHook)(ZuiIBuffer* image, int x, int y, float zoom, int background,
                             void* data);
class ZuiBlastHooks {
public:
    static void add(ZuiBlastHook hook, void* data);
    static void remove(ZuiBlastHook hook, void* data);
    static bool isRegistered(ZuiBlastHook hook, void* data);
    // Calls the hook of the settings when it is registered; whether it was called.
    static bool call(ZuiIBuffer* image, int x, int y, float zoom, int background);
};

// A text at a point, for drawing many at once.
struct ZuiTextAt {
    const char* text;
    float x, y;
};

// The fixed font: 6 px a character, 13 a line, in every back end.
class ZuiUIFont {
public:
    explicit ZuiUIFont(const char* = nullptr) {}
    static ZuiUIFont stdFnt, smallFnt;
    int width(const char* text) const { return 6 * int(text ? std::strlen(text) : 0); }
    int height() const { return 13; }
    void bbox(const char* text, int& w, int& h) const {
        w = width(text);
        h = height();
    }
    static int strSize(const ZuiName& text) { return 6 * int(std::strlen(text.text())); }
    void draw(const char* text, float x, float y) const;
    // Many texts in the current colour, at points given in the window's pixels (the
    // coordinates a window's drawing sets: orthographic over the whole window); on a
    // display, far faster than one at a time.
    void draw(const std::vector<ZuiTextAt>& texts) const;
};

class ZuiUIOverlay;
class ZuiScrubValues;

// A viewer: the first viewer plug k (16) is the node shown, k + 1 the zoom, k + 2 and
// k + 3 the pan, k + 9 the viewer itself and k + 10 its link. It draws the node's image
// centred at gui.viewerZoom, over the background gui.color.background, then the overlay of
// the node (overlay.cpp): when the node changes, the viewer deletes the old overlay and its
// control, makes a new overlay and asks the registered factories for a control, whose bar
// widgets are made in the current viewer only. Pointer and key messages go to the control;
// buttons 1 and 2 that the control leaves pan the view.
// While gui.inputScrubRefCnt is above 0 (panels that take colour samples are open), a left
// press over the image and the motion of its drag set gui.viewerMouseDown to 1 and point
// gui.inputScrubData at the 3 x 3 pixels around the pointer (a ZuiScrubValues, 0 to 1); the
// release sets gui.viewerMouseDown back to 0.
class ZuiViewer : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiViewer();
    ~ZuiViewer() override;
    void paint() override;
    int notify(ZuiPlug* p) override;
    int event(ZuiMsg* msg) override;
    const ZuiIBuffer* image() const { return m_image; }
    static int firstViewerPlug() { return ZuiPWidgetEnd; }
    ZuiNode* getNode();
    // The viewer adds no nodes of its own to a script: null.
    ZuiNode* appendViewerScript(ZuiScript*, ZuiNode*) { return nullptr; }
    // Makes this the current viewer (gui._currentViewer), which shows gui._viewedNode.
    void makeCurrent();
    bool isCurrent();
    // The overlay of the node shown, null when no factory made a control for it.
    ZuiUIOverlay* getOverlay() const { return m_overlay; }
    // Brings the overlay up to date with the node shown (done when the node changes).
    void syncOverlay();
    // The view matrix M: image units (pixels times the current script's pixel units) to
    // viewer pixels (origin at the viewer's lower left), for the image as the last repaint
    // placed it.
    ZuiM4f viewMatrix();
    // The node shown is being deleted (the viewer watches it): its overlay and control go at
    // once, and the viewer shows nothing.
    void nodeGone(ZuiNode* node);
    // Deletes the overlay and its control (which deletes its bar widgets).
    void deleteOverlay();
    // While a direct buffer is set, the viewer shows it instead of the node's image: w by h
    // pixels of 4 bytes (B, G, R, A, rows from the bottom) at the zoom given, centred. The
    // memory stays the caller's and must live until disableDirectBuffer.
    void paintDirectBuffer(void* pixels, int w, int h, float zoom);
    void disableDirectBuffer();
    bool hasDirectBuffer() const { return m_direct != nullptr; }

    // The view (viewer_ui.cpp). The zoom is gui.viewerZoom times the viewer's own zoom
    // (plug k + 1, which the user's zooming changes). The first image a viewer shows is
    // fitted into it when it is larger than the viewer (a viewer of a test keeps its zoom).
    float zoom();
    void setFitOnShow(bool on) { m_fitOnShow = on; }
    // Zooms to z keeping the image point under the viewer pixel (px, py) where it is.
    void zoomAbout(float z, float px, float py);
    // The whole image in the viewer; one image pixel to one viewer pixel, centred.
    void fitToPanel();
    void oneToOne();
    // Keys: + or = (and keypad +) zoom in twice, - (and keypad -) out, 1 one to one, f or
    // Home fit; the wheel (buttons 3 and 4) zooms about the pointer. Non-zero when used.
    int viewKey(int key);
    // The image pixel under a viewer pixel (false outside the image).
    bool imagePixelAt(float px, float py, int& ix, int& iy);
    // The status line (frame, size, zoom), which the viewer control shows below the viewer,
    // and the notice over the viewer: "no viewed node", or why the image could not be shown.
    std::string statusText();
    const std::string& notice() const { return m_notice; }
    void shownTexts(std::vector<ZuiShownText>& out) override;

private:
    friend class ZuiUIOverlay;
    class NodeWatch;
    void pullImage();
    bool m_fitOnShow = true;
    bool m_fitted = false;
    std::string m_notice;
    void drawOverlay();
    void* m_direct = nullptr;
    int m_directW = 0, m_directH = 0;
    float m_directZoom = 1;
    ZuiIBuffer* m_image = nullptr;
    ZuiUIOverlay* m_overlay = nullptr;
    ZuiNode* m_overlayNode = nullptr; // the node the overlay was made for
    NodeWatch* m_watch = nullptr;
    bool m_syncing = false;
    // A drag of the control, a rubber band, or a pan, from the press point.
    enum Drag { NoDrag, ControlDrag, BandDrag, PanDrag };
    Drag m_drag = NoDrag;
    ZuiV2<float> m_origin = {0, 0};
    ZuiV2<float> m_last = {0, 0};
    // The colour samples published under the pointer (viewer.cpp).
    void publishScrub(ZuiMsg* msg);
    void endScrub();
    ZuiScrubValues* m_scrub = nullptr;
    bool m_scrubbing = false;
};

// The status line under a viewer (in its viewer control): the viewer's statusText.
class ZuiViewStatus : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    enum { Height = 17 };
    ZuiViewStatus();
    void preferredSize(int& w, int& h) override;
    void shownTexts(std::vector<ZuiShownText>& out) override;
};

// A viewer with its status line and its control bar below it, shown while the viewer has an overlay control:
// the toolkit's "delete keys" button and "auto key" toggle, then the widgets the control
// adds. The bar lays out the control's widgets but never deletes them.
class ZuiViewCtrl : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    ZuiViewCtrl();
    // The viewer's control goes before the bar that holds its widgets.
    ~ZuiViewCtrl() override;
    ZuiViewer* getViewer();
    void markForRedisplay();
    int redisplays() const { return m_redisplays; }
    // Appends a widget to the control bar and lays the bar out again.
    void addControl(ZuiWidget* w);
    void resizeControls();
    // How many times the bar was laid out again (resizeControls).
    int resizeCount() const { return m_resizes; }
    // The bar, made with its own two widgets on first use.
    ZuiRowCol* controlBar();
    // Shows or hides the bar.
    void showControlBar(bool on);
    // The bar's auto-key toggle (null before the bar is made).
    ZuiToggle* autoKeyToggle() const { return m_autoKey; }

private:
    int m_redisplays = 0;
    int m_resizes = 0;
    ZuiRowCol* m_bar = nullptr;
    ZuiToggle* m_autoKey = nullptr;
};

// ---------------------------------------------------------------------------------------
// Viewer overlays (overlay.cpp).

class ZuiCurve;

// The interactive part of a viewer for the node it shows, made by a factory registered with
// a priority. The viewer calls, in this order: init, createControlPanel (in the current
// viewer, once), draw on every repaint with the view matrix M loaded (image units to viewer
// pixels), and for its messages:
//  - a press of any button: pick(p, M), then event; with button 0 a non-zero pick starts a
//    drag and calls move(p, M, p, state) once, a zero pick starts a rubber band;
//  - motion: in a drag move(p, M, press point, state), in a band select(smaller corner,
//    larger corner, M, state); then event;
//  - a release: event, then endInteraction after a drag or a last select after a band;
//  - a key press: processKey(key, state), then event.
// p is in viewer pixels. The base class does nothing but map BackSpace to processDelKey and
// Shift+BackSpace to processDelAllKey, and end a drag with one undo step.
//
// A control keeps a list of registered plugs and, at the same places, their curves, which
// key deletion acts on; an entry whose curve is deleted (its plug left its node) is null.
class ZuiOverlayControl : public ZuiNode {
public:
    ZUI_NODE_CLASS();
    typedef ZuiOverlayControl* (*Factory)(ZuiUIOverlay*);

    explicit ZuiOverlayControl(ZuiUIOverlay* overlay = nullptr);
    ~ZuiOverlayControl() override;

    // Factories are asked from the highest priority down, ties in registration order; the
    // first control answered is the overlay's (the toolkit owns it).
    static void registerControl(Factory factory, int priority);
    // Takes a factory back (a library that goes, or a test).
    static void unregisterControl(Factory factory);
    // The control for an overlay and the priority of the factory that made it; null when no
    // factory answers.
    static ZuiOverlayControl* makeControl(ZuiUIOverlay* overlay, int& priority);
    // The factories in the order they are asked, one "<name> priority=<p>" line each.
    static std::string registryText();

    ZuiUIOverlay* getOverlay() const { return m_overlay; }
    // The control joins the overlay (its node becomes the overlay's child).
    void setOverlay(ZuiUIOverlay* overlay);

    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;

    virtual void endInteraction();
    virtual void init();
    virtual void draw(int);
    // Non-zero takes hold of something: a drag follows.
    virtual int pick(const ZuiV2<float>& p, const ZuiM4f& m);
    virtual void move(const ZuiV2<float>& p, const ZuiM4f& m, ZuiV2<float>& origin, int state);
    virtual int select(const ZuiV2<float>& p1, const ZuiV2<float>& p2, const ZuiM4f& m, int state);
    virtual void createControlPanel();
    // Non-zero when the key was used.
    virtual int processKey(int key, int state);
    virtual void processDelKey();
    virtual void processDelAllKey();
    virtual int event(ZuiMsg* msg);

    // Appends a plug and its curve (made when missing).
    void registerPlug(ZuiPlug* p);
    // Empties both lists of the control given.
    static void removeCurves(void* control);
    std::vector<ZuiPlug*> plugList() const;
    std::vector<ZuiCurve*> curveList() const;

    // Non-zero when p lies within tol (viewer pixels) of the segment from a to b, or of q.
    static int pickSegment(const ZuiV2<float>& p, const ZuiV2<float>& a, const ZuiV2<float>& b,
                           float tol);
    static int pickPoint(const ZuiV2<float>& p, const ZuiV2<float>& q, float tol);
    // The drawing colour from a packed int: red in bits 0-7, green 8-15, blue 16-23.
    static void glCPack(int color);
    // A 5 by 5 pixel marker at a point in image units (style 1 a filled square, -1 a hollow
    // one, 0 a cross), its label, if any, 6 pixels to the right.
    static void glMarkerv(const ZuiV3<float>& p, int style, const char* label);
    // The matrix glMarkerv maps its points by; the viewer sets it around draw.
    static void setDrawMatrix(const ZuiM4f& m);

private:
    struct Registered;
    static void curveGone(void* entry);
    ZuiUIOverlay* m_overlay;
    std::vector<std::unique_ptr<Registered>> m_registered;
};

// The overlay of a viewer for the node it shows: the node, the viewer and its bar, the
// control, and four int plugs: update (the viewer's repaint depends on it; controls unset it
// after their edits), autoKey (the bar's auto-key toggle), delKey (1 while the bar's
// delete-keys button runs processDelKey) and xform (a control's transform display).
class ZuiUIOverlay : public ZuiNode {
public:
    ZUI_NODE_CLASS();
    explicit ZuiUIOverlay(ZuiViewer* viewer = nullptr, ZuiNode* node = nullptr);
    // Deletes the control (whose destructor deletes its bar widgets).
    ~ZuiUIOverlay() override;
    ZuiNode* getNode() const { return m_node; }
    ZuiViewer* getViewer() const { return m_viewer; }
    ZuiViewCtrl* getViewCtrl() const;
    ZuiOverlayControl* getControl() const { return m_control; }
    int priority() const { return m_priority; }
    ZuiPlug* updatePlug() const { return getNthPlug(0); }
    ZuiPlug* autoKeyPlug() const { return getNthPlug(1); }
    ZuiPlug* delKeyPlug() const { return getNthPlug(2); }
    ZuiPlug* xformPlug() const { return getNthPlug(3); }
    // Keys the plug with the value at script.time (a plug without animation gets a curve).
    void setKey(ZuiPlug* p, float value);
    // Asks the factories for a control; false when none answers.
    bool makeControl();
    // createControlPanel, once per control.
    void makePanel();
    bool panelMade() const { return m_panelMade; }

private:
    ZuiViewer* m_viewer;
    ZuiNode* m_node;
    ZuiOverlayControl* m_control = nullptr;
    int m_priority = 0;
    bool m_panelMade = false;
};

// The desktop of viewers: holds viewer controls at their own places.
class ZuiVDesk : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    bool holdsNoViewer() const;
    // A new viewer control at a place and size in the desktop.
    ZuiViewCtrl* addViewer(int x, int y, int w, int h);
    // A new viewer control that fills the desktop but for a margin of 10 pixels, and keeps
    // filling it as it is laid out at other sizes: the desktop's first viewer.
    ZuiViewCtrl* addViewer();
    void layout() override;
    static const int Margin = 10;

private:
    ZuiViewCtrl* m_filling = nullptr;
};

class ZuiTweek;

// A parameter window: shows the panel of the node in its plug 31 (titled by plug 18), made by
// the panel registry under the window's own name. A change of the node builds the panel
// again once the messages queued before it are handled (at once without an event source).
class ZuiTweekWin : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    enum { TitlePlug = 18, NodePlug = 31 };
    explicit ZuiTweekWin(const ZuiName& name = ZuiName());
    void setTitle(const char* t) { getNthPlug(TitlePlug)->set(t); }
    ZuiNode* node() { return static_cast<ZuiNode*>(getNthPlug(NodePlug)->asPtr()); }
    // Replaces the panel shown by the panel of the node now in plug 31 (none without one).
    void rebuild();
    // The same once the queue is handled (at once without an event source); requests made
    // before then make one rebuild. The panel asks for it when its node gains or loses a plug
    // (a track added, another track type), so that its rows are the node's.
    void rebuildLater();
    // Whether a window is building its panel now (the plugs a panel's making adds to its node
    // ask for no rebuild).
    static bool building();
    ZuiTweek* panel() const { return m_panel; }
    int notify(ZuiPlug* p) override;
    int event(ZuiMsg* msg) override;
    void layout() override;
    void preferredSize(int& w, int& h) override;

private:
    friend class ZuiTweek;
    ZuiTweek* m_panel = nullptr;
    bool m_pending = false;
    // The node whose panel was shown when that node went: plug 31 may still point at it.
    void* m_gone = nullptr;
};

// The proxy toggle: off and on, both labelled "proxy" (the on state shows highlighted).
class ZuiProxyToggle : public ZuiToggle {
public:
    ZUI_NODE_CLASS();
    ZuiProxyToggle();
};

class ZuiTimeTrack;

// The time bar (timebar.cpp): buttons to the range's start, a frame back, play, a frame on
// and to the range's end, then the track of the current script's time range (timeRange) with
// the current frame (script.time). A click or a drag on the track sets script.time; with the
// pointer over the bar, Left and Right step one frame, Home and End jump to the ends and the
// space bar plays. Playing shows the frames at the script's framesPerSecond as far as the
// renders allow (a slower render holds the frame; none is dropped), from the current frame
// around the range, until any key or button press.
class ZuiTimeBar : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    ZuiTimeBar();
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;
    // The range [first, last] of the current script, and the frame shown.
    static void range(float& first, float& last);
    static float frame();
    static void setFrame(float f);
    // One frame back or on (held to the range), or to an end.
    void step(int by);
    void jump(bool toEnd);
    // Plays until stopped; answers the number of frames shown.
    int play();
    ZuiTimeTrack* track() const { return m_track; }

private:
    ZuiTimeTrack* m_track;
};

// The track of the time bar: the range's ends and the current frame.
class ZuiTimeTrack : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiTimeTrack();
    // The frame at a position along the track, and the position of a frame.
    float frameAt(int x);
    int xOf(float frame);
    int event(ZuiMsg* msg) override;
    void paint() override;
    void shownTexts(std::vector<ZuiShownText>& out) override;

private:
    bool m_dragging = false;
};

class ZuiTimeView : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
};

class ZuiToolBar : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    ZuiToolBar();
};

class ZuiCmdLine : public ZuiTField {
public:
    ZUI_NODE_CLASS();
};

// The file browser's persistent settings: the widget whose plugs follow the
// gui.fileBrowser settings (fullPath, width, height and the column sizes).
class ZuiFileBrowser : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    // The settings widget also holds the plug "path": the path last chosen.
    static ZuiWidget* getSettingsWidget();

    struct Entry {
        ZuiName name;
        bool selected;
        bool directory;
    };
    ZuiFileBrowser();
    // The entry list: its plug (own 0, in error when the directory cannot be listed) and
    // the entries shown.
    ZuiPlug* entryListPlug() { return getNthPlug(ownPlug(0)); }
    std::vector<Entry>& entries() { return m_entries; }
    // The directory shown (own 1, ending with '/') and the name typed (own 2).
    ZuiName directory() { return getNthPlug(ownPlug(1))->asString(); }
    ZuiName typedName() { return getNthPlug(ownPlug(2))->asString(); }

private:
    friend class ZuiFileBrowserWin;
    std::vector<Entry> m_entries;
};

// A file browser window of a mode: 2 image input, 3 image output, 4 script to read,
// 5 script to write, 8 and 9 UI settings to read and write (and the modes of later
// panels). Before wait: the start name and option (own plugs 0 and 1); wait answers
// non-zero when a file was chosen, and the plugs then hold the chosen name and option flag.
// Headless, the choice comes from the answer queue (zuui_test.h).
class ZuiFileBrowserWin : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    typedef int (*SelectionCallback)(ZuiFileBrowser*, void*);
    explicit ZuiFileBrowserWin(int mode = 4);
    int mode() const { return m_mode; }
    ZuiPlug* fileNamePlug() { return getNthPlug(ownPlug(0)); }
    ZuiPlug* optionPlug() { return getNthPlug(ownPlug(1)); }
    static ZuiWidget* getSettings() { return ZuiFileBrowser::getSettingsWidget(); }
    ZuiFileBrowser* browser() { return m_browser; }
    void setSelectionCallback(SelectionCallback fn, void* data) {
        m_callback = fn;
        m_data = data;
    }
    int wait(ZuiEvSrc* src);

    // A person's browser (dialogs_ui.cpp), which wait shows on a display when no answer is
    // queued and no driver runs: the folder's entries (folders first, then files, each
    // sequence once as "name.#.ext 1-50"), filtered by the mode's extensions (scripts,
    // settings files or images) unless all files are shown; the name typed; Up, OK, Cancel.
    // Typed keys go to the name, Return confirms (a folder's name or path goes into it),
    // Escape cancels; a click on a folder goes into it, on a file takes its name, and a
    // second click on it confirms. Names are taken as they are typed, never interpreted.
    // A long list scrolls: the wheel moves it three entries a step, Up and Down (Page Up and
    // Page Down) move the selection an entry (a page), the list following it and the name
    // taking the selected entry's; a line under the list says which entries it shows.
    struct Listed {
        std::string shown, name; // as listed, and the name chosen ("img.#.tif")
        bool folder;
    };
    void showPerson(const std::string& start);
    bool showFolder(const std::string& dir);
    const std::string& folder() const { return m_folder; }
    const std::vector<Listed>& listed() const { return m_listed; }
    void setShowAll(bool on);
    void clickEntry(int index);
    void up();
    void confirm();
    void cancel();
    int personKey(int key);
    // The entry selected (-1 for none), the first entry shown and how many rows fit.
    void select(int index);
    int selected() const { return m_selected; }
    int firstShown() const { return m_first; }
    int rowsShown() const;
    void scrollBy(int rows);
    int event(ZuiMsg* msg) override;
    bool finished() const { return m_finished; }
    // The path chosen, empty when cancelled.
    const std::string& chosenPath() const { return m_chosen; }
    ZuiTField* nameField() const { return m_name; }

private:
    void rebuildList();
    int m_mode;
    ZuiFileBrowser* m_browser;
    SelectionCallback m_callback = nullptr;
    void* m_data = nullptr;
    std::string m_folder, m_chosen;
    std::vector<Listed> m_listed;
    bool m_showAll = false, m_finished = false;
    int m_first = 0, m_clicked = -1, m_selected = -1;
    ZuiTField* m_name = nullptr;
    ZuiButton* m_position = nullptr;
    ZuiTField* m_dirField = nullptr;
    ZuiRowCol* m_list = nullptr;
};

// Answers a dialog on a display (dialogs_ui.cpp): whether dialogs with no answer queued wait
// for the person (a display is open and no driver runs, or a test asks for it: 1 always,
// 0 never, -1 as the run says).
bool zuiDialogsWaitForPerson();
void zuiSetDialogsForPerson(int on);
// Runs a shown window as the modal one until `done` or until it is closed; the window is
// taken off the screen after.
void zuiRunModal(ZuiWin* win, const std::function<bool()>& done);

// The settings a track selection window holds for smoothing: own plugs 0 the list, 1 the
// preset, 2 the width (float, 3 when made) and 3 the weight (float, 1 when made; it may be
// animated: it is read at a time with asFloat(t)), and 4 the time an animated weight, or an
// expression of "time", reads its frame from.
class ZuiTrackSelectSettings : public ZuiNode {
public:
    enum { List = 0, Preset = 1, Width = 2, Weight = 3 };
    ZuiTrackSelectSettings();
};

// A window that picks tracks from a list of entries separated by '|' ("Tracker1.track1|
// MatchMove1.track2"): with count 1 one entry, with count 4 four fields separated by blanks,
// each an entry or "none". The preset is the entry chosen when the window opens; with
// settings 1 the window holds the smoothing settings. wait answers the choice, or the null
// name when the user closes the window; it may be waited on again, and the settings are
// read after each answer. Headless, the answers come from the answer queue (zuui_test.h).
class ZuiTrackSelectWin : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    explicit ZuiTrackSelectWin(ZuiName list = ZuiName(), int count = 1, ZuiName preset = ZuiName(),
                               int settings = 0);
    ~ZuiTrackSelectWin() override;
    const ZuiName& list() const { return m_list; }
    int count() const { return m_count; }
    const ZuiName& preset() const { return m_preset; }
    // The smoothing settings; null in a window made without them.
    ZuiTrackSelectSettings* getSettings() const { return m_settings; }
    ZuiName wait();

private:
    ZuiName m_list;
    int m_count;
    ZuiName m_preset;
    ZuiTrackSelectSettings* m_settings = nullptr;
};

// Modal dialogs. simpleModal shows a title, a message and buttons given as pairs of a label
// and a key (an X key symbol, a letter, or 0), ended by a null label, and answers the index
// of the button chosen. Headless, the answer comes from the answer queue; an unanswered
// dialog takes the button whose key is Return, else the first (strict mode aborts).
class ZuiModalWin {
public:
    static int simpleModal(ZuiEvSrc* src, ZuiName title, ZuiName message, const char* label,
                           int key, ...);
    // The form variant: the form widget (text fields connected to settings, with their
    // labels) above the buttons; the fields edit the settings directly. Headless it is
    // answered and logged as the message form, the log giving each field's label and text.
    static int simpleModal(ZuiEvSrc* src, ZuiName title, ZuiWidget* form, const char* label,
                           int key, ...);
    // Runs a modal window until it is closed.
    static int wait(ZuiWin* win);
    // Asks for a line of text under a title and a message, starting from `initial`: the
    // text given, or the null name when the question was cancelled. Headless, the answer
    // comes from the answer queue (a text answer); unanswered, it is cancelled.
    static ZuiName askText(ZuiEvSrc* src, ZuiName title, ZuiName message, ZuiName initial);
};

// A cursor by name ("cursors/hourglass.zui", "cursors/arrow.zui"); set records it on a
// window (its plug 22).
class ZuiCursor {
public:
    static const ZuiCursor* find(const ZuiName& name, ZuiEvSrc* src);
    void set(ZuiWin* win) const;
    const ZuiName& name() const { return m_name; }

private:
    explicit ZuiCursor(const ZuiName& n) : m_name(n) {}
    ZuiName m_name;
};

// The main window: six callbacks, a title following sys.version, and the main script's
// proxyScale and scriptName in its own plugs 0 and 1. A close request calls the exit
// callback. It sets gui._mainWin to itself.
class ZuiMainWin : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    typedef int (*IntCommand)();
    typedef void (*VoidCommand)();
    typedef void (*ExitCommand)(int);

    ZuiMainWin(IntCommand save = nullptr, IntCommand saveAs = nullptr,
               IntCommand newScript = nullptr, VoidCommand load = nullptr,
               VoidCommand find = nullptr, ExitCommand exit = nullptr);
    ~ZuiMainWin() override;
    int event(ZuiMsg* msg) override;

    IntCommand save, saveAs, newScript;
    VoidCommand load, find;
    ExitCommand exit;
};

// A gap in a row or column: own plug 0 its kind, own plug 3 its size (5 px). A gap of kind 6
// (the panels') asks for the width and height it was given rather than its size.
class ZuiSpacer : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiSpacer();
    void preferredSize(int& w, int& h) override;
};

// The expression field of the gui.hsp layout.
class ZuiGTField : public ZuiTField {
public:
    ZUI_NODE_CLASS();
};

// A panel that would run an outside program: it records the program and its arguments as
// an argument vector (own plugs 0 and 1 hold the texts) and never starts a process, so no
// setting can make it run a command.
class ZuiEmbed : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    explicit ZuiEmbed(const char* program = nullptr, const char* args = nullptr);
    // The program's words then the arguments' words, split at blanks.
    const std::vector<std::string>& argv() const { return m_argv; }

private:
    std::vector<std::string> m_argv;
};

class ZuiRenderQDisp;

// The render queue panel; it owns the remote render dispatcher.
class ZuiRenderQ : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    ZuiRenderQ();
    ~ZuiRenderQ() override;
    ZuiRenderQDisp* dispatcher() const { return m_disp; }

private:
    ZuiRenderQDisp* m_disp;
};

// The remote render dispatcher of the render queue: null until a render queue exists, and
// never busy unless a test marks it so.
class ZuiRenderQDisp {
public:
    static ZuiRenderQDisp* GetRenderDispatcher();
    static int DispatcherBusy();
    void setBusy(int on) { m_busy = on; }

private:
    friend class ZuiRenderQ;
    int m_busy = 0;
};

// The about box: an image name; shown, then waited on until closed.
class ZuiAbout : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    explicit ZuiAbout(const ZuiName& image = ZuiName(), int = 0);
};

// The flipbook render window: it records the temporary script, the full name of the node to
// render and the name of the node the viewer added, and deletes the temporary file when its
// list is cleared or it is destroyed.
class ZuiRenderWin : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    explicit ZuiRenderWin(int = 1, ZuiWidget* canvas = nullptr);
    ~ZuiRenderWin() override;
    void clear();
    void add(const ZuiName& tempScript, const ZuiName& node, const ZuiName& added);
    const ZuiName& tempScript() const { return m_temp; }

private:
    ZuiName m_temp;
};

// The global-variable window of a node (or of none).
class ZuiVariableWin : public ZuiWin {
public:
    ZUI_NODE_CLASS();
    explicit ZuiVariableWin(ZuiNode* node = nullptr);
};

// The undo and redo hook kept on the main script. Its statics are the undo and redo
// buttons, enabled while their stack is not empty, and structureChange, set by edits of the
// script's structure and cleared when an undo step is taken.
class ZuiUndoRedoHook : public ZuiHook {
public:
    static const ZuiName hookName;
    static ZuiButton* ub;
    static ZuiButton* rb;
    static int structureChange;

    explicit ZuiUndoRedoHook(ZuiScript* script);
    void notify(Event e, void* data) override;
    // Enables the buttons from the updater's stacks.
    static void updateButtons();
};

// The updater: its mode plug (own 0) takes gui.updateMode as input (0 manual, 1 on release,
// 2 always); pulling its update plug (0) renders the viewed node (gui._viewedNode) at
// script.time unless the mode is manual, counting the renders in own plug 1.
class ZuiUpdater : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    explicit ZuiUpdater(ZuiScript* script = nullptr);
    ~ZuiUpdater() override;
    // The first updater made that still lives.
    static ZuiUpdater* global();

    int mode();
    void setMode(int m);
    // Renders once as in mode 1, whatever the mode, and leaves the mode as it was.
    void forceRender();
    // Empties the undo and redo stacks; the script as it is now is the state undo returns to.
    void reset();
    // One undo step when the script changed since the last step; then the redo stack is
    // emptied and structureChange cleared.
    void step();
    // Brings back the script as it was before the last step, or after the step undone.
    void undo();
    void redo();
    // The interaction statics: a finished edit is one undo step (cycleInteraction); nested
    // begin and end pairs make one step at the outermost end; a pulse and cycleGUIInteraction
    // repaint only.
    static void cycleInteraction();
    // The number of interactions finished so far (calls of cycleInteraction, also those of
    // the outermost endInteraction).
    static int interactionCount();
    static void cycleGUIInteraction();
    static void beginInteraction();
    static void pulseInteraction();
    static void endInteraction();
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    int eval(ZuiPlug* p) override;
    void preferredSize(int& w, int& h) override;

private:
    void renderViewed();
    ZuiName snapshot();
    void bringBack(const ZuiName& text);
    ZuiScript* m_script;
    std::vector<ZuiName> m_undo, m_redo;
    ZuiName m_current;
};

// Renders a node's image output at a time over its domain of definition (every strip is
// pulled and dropped); 0, or -1 when the node has no image output or a strip failed.
int zuiRenderNode(ZuiNode* node, float time);
class ZuiIPlug;
// Starts a pass of the interface on a producer's output whose request (time, channels,
// region) is set: the request reaches the producer, and the interrupt an earlier change
// raised, which would fail every strip, is cleared.
void zuiBeginPass(ZuiIPlug* out);

// ---------------------------------------------------------------------------------------
// The event source.

class ZuiBackend;

class ZuiEvSrc {
public:
    // Request kinds of nq.
    enum { PullUpdate = 0, OpenWindow = 1, DeleteWidget = 4 };

    // The first event source made is the program's; null display means the default one.
    explicit ZuiEvSrc(const char* display);
    virtual ~ZuiEvSrc();
    ZuiEvSrc(const ZuiEvSrc&) = delete;
    ZuiEvSrc& operator=(const ZuiEvSrc&) = delete;

    static ZuiEvSrc* theEvSrc;

    // Posts a request after delayMs: kind 0 pulls the target's update plug, kind 1 maps
    // the target window, kind 4 deletes the target widget (after every message queued
    // before the request; met inside a nested update, when the outermost drain ends).
    void nq(int kind, ZuiWidget* target, int delayMs);
    // Shows a window at once.
    void addNow(ZuiWin* win);
    // Any thread: appends a message (the queue takes it and deletes it after delivery),
    // and wakes the UI thread.
    void queue(ZuiMsg* msg);
    void asyncMsg();
    // The queue head under the queue's lock word (qlock): read and pop.
    ZuiLockWord& qlock() { return m_qlock; }
    ZuiMsg* head() const { return m_head; }
    ZuiMsg* pop();

    // The main loop; headless, it returns once the queue and the driver are exhausted.
    // 0, or 1 when a driver line failed.
    int run();
    // Ends run.
    void quit() { m_quit = true; }
    // Handles pending native events, then dispatches what is due now (re-entrant); for a
    // program that reads its own queue, only the first.
    void update();
    // Native events already pending, turned into queued messages (no blocking).
    void handlePending();
    // Blocks until a message is queued or a native event arrives (or timeoutMs passes;
    // -1 waits without limit).
    void waitNext(int timeoutMs = -1);
    // Non-zero on a user abort (Escape, any key, or a button press), taken from the display's
    // events; headless, the n-th call after interruptAfter(n) (the keys) or mouseDownAfter(n)
    // answers 1.
    int checkForInterrupt();
    int checkForKeyPress();
    int checkForMouseDown();
    // While held, a display's key and button presses wait for the polls instead of being
    // dispatched by update: a long operation that polls for a user abort between its steps
    // and updates the display meanwhile sees the press.
    void holdInput(bool on);
    void interruptAfter(int n) { m_interruptAfter = n; }
    void mouseDownAfter(int n) { m_mouseDownAfter = n; }
    int getKBDState() const { return m_kbdState; }
    void getDisplayDimensions(int& w, int& h);

    // The event source's clock, in milliseconds.
    static int64_t nowMs();
    // Drawing was flushed (it delays the idle close of windows).
    void noteActivity() { m_lastActivity = nowMs(); }
    // The last pointer position, in screen coordinates.
    void pointer(int& x, int& y) const {
        x = m_px;
        y = m_py;
    }
    ZuiBackend* backend() const { return m_backend; }
    bool headless() const;
    // Whether an event source made later says so when it falls back to headless because no
    // display opened (the interface of the main program asks for it).
    static void setWarnHeadless(bool on) { s_warnHeadless = on; }

    // Dispatches one message now (the drain's step for each message).
    void dispatch(ZuiMsg* msg);
    // Pointer messages go to the widget given (and bubble up from it) wherever the pointer
    // is, until the grab is released with null: a drag that leaves its widget goes on.
    void grabPointer(ZuiWidget* w) { m_grab = w; }
    ZuiWidget* pointerGrab() const { return m_grab; }
    // Whether the program takes its messages from the queue itself (see setReadsOwnQueue).
    bool readsOwnQueue() const { return m_ownQueue; }
    // While a modal window is set, keys go to it wherever the pointer is, and pointer
    // messages outside it are dropped. Answers the window set before.
    ZuiWin* setModal(ZuiWin* win) {
        ZuiWin* was = m_modal;
        m_modal = win;
        return was;
    }
    ZuiWin* modal() const { return m_modal; }

protected:
    // For a program that reads the queue itself (head, pop) instead of running the loop:
    // update() then only turns pending native events into messages and never dispatches
    // them, the driver's next line runs when the program asks for pending events with an
    // empty queue (on a display too), and a waiting driver line looks once each time, so
    // that the program's own thread goes on between the looks.
    void setReadsOwnQueue(bool on) { m_ownQueue = on; }

private:
    friend class ZuiDriver;
    void drain(bool all);
    void runRequest(ZuiMsg* msg);
    void route(ZuiMsg* msg);
    bool driverPending() const;

    ZuiBackend* m_backend = nullptr;
    ZuiLockWord m_qlock{0};
    ZuiMsg* m_head = nullptr;
    ZuiMsg* m_tail = nullptr;
    int m_wakeFd = -1;
    int m_depth = 0;
    bool m_quit = false;
    int m_interruptAfter = 0;
    int m_mouseDownAfter = 0;
    int m_kbdState = 0;
    int m_px = 0, m_py = 0;
    ZuiWidget* m_grab = nullptr;
    // Widgets whose deletion waits for the outermost drain to end.
    std::vector<ZuiWidget*> m_pendingDeletes;
    class ZuiDriver* m_driver = nullptr;
    static bool s_warnHeadless;
    std::atomic<int64_t> m_lastActivity{0};
    bool m_lingered = false;
    bool m_running = false;
    bool m_ownQueue = false;
    ZuiWin* m_modal = nullptr;
};

extern "C" {
// Stores a settings value in the settings hook of the current script document (the hook is
// made when the document has none). Settings files are made of these calls.
void xuiSetting(const char* name, const char* value);
// Adds an entry to a menu of the menu bar (gui._currentMenuBar), the menu made when
// missing; choosing it runs the command text in the global scope (source name "menu"). The
// menu "row" is the pop-up menu of parameter rows (ZuiTweek::rowMenu).
void xuiMenuItem(const char* menu, const char* label, const char* command);
// Adds a tool button to a tab of the tool box (gui._currentToolBox).
void xuiToolItem(const char* tab, const char* label, const char* command);
// Run after every UI start-up file: warn of a menu entry or a tool without a label.
void xuiVerifyMenu(const char* file);
void xuiVerifyToolBox(const char* file);
// The layout bar of the gui.hsp layout.
ZuiRowCol* getHspBar();
// Opens the add-node menu of the node view gui._globalNodeView in the middle of the view,
// showing the view's tab first.
void xuiNodeMenu();
}

#include "zuui_panels.h"
#include "zuui_video.h"
#include "zuui_lists.h"
