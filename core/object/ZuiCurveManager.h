// The curve manager keeps one animation curve (ZuiCurve) per animated value holder: whoever
// edits the keys of a plug (key setting from scripts and tools, curve editors, the track
// file reader) asks it for the plug's curve. It makes the curve on demand as its child,
// deletes it when the plug or its node goes (through a hook on the node), drops temporary
// keys when the current time changes, and moves animation in time for retimed clips.
#pragma once

#include "ZuiCurve.h"
#include "ZuiHashTable.h"
#include "ZuiNode.h"

class ZuiCurveManager;

// The table of curves, keyed by the address of their plug's logical updater as text.
class ZuiCurveHashTable : public ZuiHashTable<ZuiCurve*> {
public:
    ZuiCurveHashTable() : ZuiHashTable<ZuiCurve*>(277) {}
    static ZuiName keyOf(const ZuiPlug* updater);
    // Removes and deletes every curve whose plug belongs to the node; answers how many.
    int removeCurves(ZuiNode* node);
    // Unlinks the entry of a key; every attempt counts as a change, found or not.
    void unlink(const ZuiName& key) {
        m_removals++;
        remove(key);
    }
    // Grows by one with every insertion and every removal attempt.
    uint64_t getChanges() const { return ZuiHashTable<ZuiCurve*>::getChanges() + m_removals; }

private:
    uint64_t m_removals = 0;
};

// The hook on a node that owns animated plugs: it counts them, removes the curve of a
// plug that leaves the node, and removes every curve of the node when the node goes.
class ZuiCurveHook : public ZuiHook {
public:
    explicit ZuiCurveHook(ZuiNode* node);
    ~ZuiCurveHook() override;
    void notify(Event e, void* data) override;
    int count = 0;
};

class ZuiCurveManager : public ZuiNode {
public:
    ~ZuiCurveManager() override;
    int notify(ZuiPlug* p) override;
    ZuiName className() const override;

    // Makes the manager when there is none; answers it.
    static ZuiCurveManager* initialize();
    static ZuiCurveManager* get() { return s_manager; }

    // The curve of the plug's logical updater; made when missing and create is set. With
    // onDestroy, the pair is registered on the curve returned.
    static ZuiCurve* getCurve(ZuiPlug* plug, int create, void (*onDestroy)(void*) = nullptr,
                              void* data = nullptr);
    // Removes and deletes the curves of the plug's logical updater and its child plugs.
    void removeCurve(ZuiPlug* plug);
    // Appends every curve that is not constant, in table order.
    static void getCurves(ZuiPArray<ZuiCurve>* out);
    static void saveCurve(ZuiCurve* curve, void* list);
    // Moves the animation of a node and the nodes it reads (upstream) or feeds in time.
    static void shiftCurves(ZuiNode* node, float offset, int upstream);
    // 1 when a dependency of the plug is a plug named "time" (recursively when asked).
    static int hasTimeDependency(ZuiPlug* plug, int recursive);
    ZuiCurveHook* findHook(ZuiPlug* plug);

    ZuiCurveHashTable& table() { return m_table; }
    int getNbHooks() const { return int(m_hooks.getCount()); }

private:
    friend class ZuiCurveHook;
    ZuiCurveManager();
    // Takes plugs out of script.globalCurves; the key is set again when any was there.
    static void dropFromGlobalCurves(const ZuiPArray<ZuiPlug>& plugs);

    ZuiCurveHashTable m_table;
    ZuiPArray<ZuiCurveHook> m_hooks;
    ZuiPlug* m_time;
    static ZuiCurveManager* s_manager;
};
