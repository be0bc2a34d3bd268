// List views: a scrolling list of entries with a selection, a status line and an action
// callback; the EDL view (one entry per event of an edit decision list), the batch capture
// view (the current script's VTRIn nodes) and the reel view beside it. (Included by zuui.h.)
//
// The toolkit reads only the data members of the EDL and its events (video/edl/ZuiEdl.h); it
// does not link the EDL library.
#pragma once

class ZuiEdl;
class ZuiEdlEvent;
class ZuiListView;

// One line of a list: its text, and whether it is selected or highlighted.
class ZuiListEntry {
public:
    explicit ZuiListEntry(const ZuiName& text = ZuiName()) : text(text) {}
    virtual ~ZuiListEntry();
    ZuiName text;
    bool selected = false;
    bool highlighted = false;
};

// What a list view tells its action callback: kind 1 when its selection changed; the entry
// concerned (-1 for several); the data given with the callback.
struct ZuiListActionInfo {
    int kind = 0;
    int entry = -1;
    void* userData = nullptr;
};

// The lines of a list, one line high each (13 px), the first at the top. Own plugs 0 and 1 are
// two ints a caller may set (how the lines are drawn); a left press selects the line under it
// (with Shift or Control added to the selection, or taken from it).
class ZuiListCanvas : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiListCanvas();
    ~ZuiListCanvas() override;
    int count() const { return int(m_entries.size()); }
    // The entry at an index, or null.
    ZuiListEntry* getEntry(int index) const;
    // Takes ownership.
    void append(ZuiListEntry* entry);
    void clear();
    // Which line a point of the canvas lies on, or -1.
    int lineAt(int y);
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;

private:
    friend class ZuiListView;
    std::vector<ZuiListEntry*> m_entries;
    ZuiListView* m_view = nullptr;
};

// A list view: its canvas, then a status line (a text field, shown unless hidden). Own plug 0
// is the busy flag (1 while an operation runs over the list).
class ZuiListView : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();
    typedef void (*ActionCallback)(ZuiListView*, ZuiListActionInfo*);
    ZuiListView();
    ZuiListCanvas* canvas() const { return m_canvas; }
    ZuiTField* statusLine() const { return m_status; }
    void setStatus(const char* text);
    ZuiPlug* busyPlug() { return getNthPlug(ownPlug(0)); }
    // The callback and its data; the int is the kinds asked for (a mask, kept).
    void setActionCallback(ActionCallback fn, int kinds, void* data);
    // Selects an entry or deselects it, alone (extend false: the others are deselected) or
    // added to the selection, and tells the callback (kind 1).
    void select(int index, bool on, bool extend = true);
    void clearSelection();
    std::vector<int> selection() const;
    // Tells the callback.
    void action(int kind, int entry);

private:
    ZuiListCanvas* m_canvas;
    ZuiTField* m_status;
    ActionCallback m_callback = nullptr;
    int m_kinds = 0;
    void* m_data = nullptr;
};

// An event of an EDL as a line of its view.
class ZuiEdlEntry : public ZuiListEntry {
public:
    explicit ZuiEdlEntry(ZuiEdlEvent* event);
    ZuiEdlEvent* event;
};

// The events of an EDL, one entry each, in the EDL's order. The view owns the EDL.
class ZuiEdlView : public ZuiListView {
public:
    ZUI_NODE_CLASS();
    ZuiEdlView() = default;
    ~ZuiEdlView() override;
    void setEdl(ZuiEdl* edl);
    ZuiEdl* getEdl() const { return m_edl; }

private:
    ZuiEdl* m_edl = nullptr;
};

// A VTRIn node of the current script as a line of the batch capture view.
class ZuiBatchCaptureEntry : public ZuiListEntry {
public:
    explicit ZuiBatchCaptureEntry(ZuiNode* node);
    ZuiNode* node;
};

// The reels the batch capture view's nodes name, one line each ("<reel> (<mode>)").
class ZuiBCReelView : public ZuiListView {
public:
    ZUI_NODE_CLASS();
    ZuiBCReelView() = default;
};

// The current script's VTRIn nodes (script.currentScript), one entry each in the script's
// order, selection kept across refreshes; its reel view lists their reels.
class ZuiBatchCaptureView : public ZuiListView {
public:
    ZUI_NODE_CLASS();
    ZuiBatchCaptureView() = default;
    // Lists the nodes again (event 3; the node is not used).
    void refresh(int event, ZuiNode* node);
    void setReelView(ZuiBCReelView* reels) { m_reels = reels; }
    ZuiBCReelView* reelView() const { return m_reels; }
    // Highlights the reel's line in the reel view.
    void highlightReel(const ZuiName& reel, const ZuiName& mode);
    // Highlights the node's entry: its handle, or null.
    ZuiListEntry* highlightVtrIn(ZuiNode* node);
    void unhighlightEntry(ZuiListEntry* entry);
    // The entry of a node, or null.
    ZuiBatchCaptureEntry* entryOf(ZuiNode* node) const;

private:
    ZuiBCReelView* m_reels = nullptr;
};
