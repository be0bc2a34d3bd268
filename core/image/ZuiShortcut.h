// Operators that fold the like operators feeding them: two lookups in a row are one lookup,
// two matrix transforms one matrix. For each render pass a ZuiShortcut finds the chain of
// shortcut operators that feed it and that it accepts (validateShortcut), keeps them as its
// folded operators (nearest first), and reads its pixels from the input of the earliest of
// them through the private input "_scIn". The concrete operator's eval combines its own
// parameters with theirs and computes the whole chain in one pass. The folded operators stay
// in the graph, unchanged for every other consumer: folding rewires private plugs only.
#pragma once

#include "ZuiFx.h"

#include <vector>

class ZuiShortcut : public ZuiMonadic {
public:
    // The state flags.
    enum State {
        Resolved = 1,   // the fold list and the source of "_scIn" are current for this pass
        Revalidate = 2, // the direct source is unchanged: ask the folded operators again
        Changed = 4,    // the direct source changed at this pass
    };
    ZuiShortcut();
    // Resets every operator that folded this one.
    ~ZuiShortcut() override;
    ZUI_NODE_CLASS();

    int bgnExec() override;
    // Non-zero refuses folding f into this operator. The base refuses everything while this
    // operator's own output carries a mask hook (the inner-stage mark ZuiPlug::ImageInput);
    // derived classes call it first.
    virtual int validateShortcut(ZuiShortcut* f);

    // Resolves the folds when needed and answers "_scIn", the plug to read pixels from.
    ZuiIPlug* getEffectiveInput();
    // The nearest upstream output whose strip or background its own node computes, looking
    // through fan-outs and plain connections; null when the chain ends at an open input.
    static ZuiIPlug* findDirectConnection(ZuiIPlug* p);
    void connectScIn(ZuiIPlug* p);
    void disconnectScIn();

    ZuiIPlug* getScIn() const { return m_scIn; }
    int getState() const { return m_state; }
    const std::vector<ZuiShortcut*>& getFolded() const { return m_folded; }

protected:
    ZuiIPlug* m_scIn;
    int m_state = 0;
    std::vector<ZuiShortcut*> m_folded;
    ZuiName m_scName;
    ZuiIPlug* m_lastSource = nullptr;
    // The folds were resolved while the output carried the mask mark (so nothing folded):
    // once the mark is gone they are resolved anew.
    bool m_resolvedMasked = false;
};

// A shortcut operator with its own image-cache node in front of its output: it computes on
// the private output "_cacheOut", which feeds the cache, whose output feeds "Out". The cache
// compares the result with the identity of the effective input.
class ZuiCShortcut : public ZuiShortcut {
public:
    ZuiCShortcut();
    ~ZuiCShortcut() override;
    ZUI_NODE_CLASS();
    ZuiICache* getCache() const { return m_cache; }

protected:
    ZuiIPlug* m_cacheOut;
    ZuiICache* m_cache;
};
