// The EDL and capture manager: the panel of the interface from which the user opens edit
// decision lists (one tab each, after the "VTRIn and Reel View" tab), looks at their events
// and the selection's record duration, turns selected events into VTRIn nodes, assembles a
// whole EDL into a node tree, and captures the current script's VTRIn nodes from tape, reel
// by reel, through the deck control (batch capture).
//
// Files: ZuiEdlManager.cpp (the panel, its plugs, opening and closing EDLs, the selection
// summary), ZuiEdlBatchCapture.cpp (batch capture), ZuiEdlAssemble.cpp (VTRIn node generation
// and EDL assembly).
#pragma once

#include "zuui.h"

#include "ZuiArray.h"

class ZuiEdl;
class ZuiEdlCapElem;
class ZuiEdlCapList;
class ZuiEdlCapReel;
class ZuiEdlEvent;
class ZuiFileBrowser;

class ZuiEdlManager : public ZuiRowCol {
public:
    ZUI_NODE_CLASS();

    // The state of one batch capture: whether it stops, and the reel being captured.
    class BatchCaptureContext {
    public:
        virtual ~BatchCaptureContext() = default;
        bool abort = false;
        const ZuiEdlCapReel* currentReel = nullptr;
    };

    ZuiEdlManager();
    ~ZuiEdlManager() override;

    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;

    // The buttons' callbacks; data is the manager.
    static void openEdlButtonStatic(void* manager, int);
    static void closeEdlButtonStatic(void* manager, int);
    static void generateNodesStatic(void* manager, int);
    static void assembleEdlButtonStatic(void* manager, int);
    static void batchCaptureStatic(void* manager, int);

    // Opening EDLs: the file browser (mode 12), its selection callback, the selected files
    // opened last first, and one file.
    void openEdlButton(int);
    static int openEdlStatic(ZuiFileBrowser* browser, void* manager);
    void openEdl(ZuiFileBrowser* browser);
    void openEdlFile(ZuiName path);
    void addView(ZuiEdlView* view);
    void closeView(int position);
    void closeCurrentView();
    void closeEdlButton(int);
    // The list callback of every EDL view: the selection's count and record duration on the
    // view's status line.
    static void actionCallbackStatic(ZuiListView* view, ZuiListActionInfo* info);
    void actionCallback(ZuiListView* view, ZuiListActionInfo* info);
    void setWaitCursor(bool busy);

    // VTRIn nodes for the selected events of the EDL shown (ZuiEdlAssemble.cpp).
    void generateNodes();
    // The whole EDL shown as a tree of VTRIn, Color, TimeScale and Transition nodes.
    void assembleEdl(int);
    static int sortEvents(const ZuiEdlEvent** a, const ZuiEdlEvent** b);

    // Batch capture (ZuiEdlBatchCapture.cpp).
    void batchCapture();
    void fillCapList(ZuiEdlCapList* list, bool all);
    void batchCaptureList(const ZuiEdlCapList& list, BatchCaptureContext* context);
    void batchCaptureReel(const ZuiEdlCapReel& reel, BatchCaptureContext* context);
    void batchCaptureElem(const ZuiEdlCapElem& element, BatchCaptureContext* context);

    // What tests and the panel reach.
    ZuiTabber* tabber() const { return _tabber; }
    ZuiRowCol* topRow() const { return _topRow; }
    ZuiRowCol* edlRow() const { return _edlRow; }
    ZuiRowCol* captureRow() const { return _captureRow; }
    ZuiBatchCaptureView* batchView() const { return _batchView; }
    ZuiTField* infoField() const { return _infoField; }
    ZuiPlug* currentEdlPlug() const { return _currentEdl; }
    ZuiPlug* edlInfoPlug() const { return _edlInfoValue; }
    ZuiPlug* tolerancePlug() const { return _captureOptimizationTolerance; }
    int viewCount() const { return int(_views.getCount()); }
    ZuiEdlView* view(int i) const { return i >= 0 && i < viewCount() ? _views[unsigned(i)] : nullptr; }

private:
    // The EDL buttons on an EDL tab, the batch capture button on the first tab.
    void updateRows();

    ZuiTabber* _tabber;
    ZuiRowCol* _topRow;
    ZuiRowCol* _edlRow;
    ZuiRowCol* _captureRow;
    ZuiBatchCaptureView* _batchView;
    ZuiTField* _infoField;
    ZuiPlug* _edlInfoValue;
    ZuiPArray<ZuiEdlView> _views;
    ZuiPlug* _currentEdl;
    ZuiPlug* _captureOptimizationTolerance;
};
