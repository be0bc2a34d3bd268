// Operators that fold the like operators feeding them: two lookups in a row are one lookup,
// two matrix transforms one matrix. For each render pass a ZuiShortcut finds the chain of
// shortcut operators that feed it and that it accepts (validateShortcut), keeps them as its
// folded operators (nearest first), and reads its pixels from the input of the earliest of
// them through the private input "_scIn". The concrete operator's eval combines its own
// parameters with theirs and computes the whole chain in one pass. The folded operators stay
// in the graph, unchanged for every other consumer: folding rewires private plugs only.
//
// Writing a leaf.
//
// An operator that two in a row can do as one (two depth conversions, two lookups, two matrix
// transforms) derives from ZuiShortcut (core/image/ZuiShortcut.h; ZuiCShortcut with an
// image cache of its own). For each render pass the base finds the chain of shortcut operators
// feeding it that it accepts, keeps them as its folded operators (getFolded(), nearest first)
// and connects the private input _scIn to the input of the earliest. The leaf:
//
// - accepts what it can fold in validateShortcut(f): it calls the base's first (which
//   refuses everything while its output carries a mask hook) and answers 0 for an operator it
//   folds, non-zero otherwise;
// - computes from getEffectiveInput() (which resolves the folds for the pass) its identity,
//   combining its own parameters with those of the folded operators;
// - reads its pixels from _scIn, so that the chain is computed in one pass and an intermediate
//   result never quantises the image.
//
// The folded operators stay in the graph, unchanged for every other consumer. ZuiBytes
// (fx/color/ZuiBytes.cpp) is the example: a chain of depth converters converts straight from
// the first one's input, and a converter whose depth is its effective input's passes it through.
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
    // Forgets the folds: "_scIn" reads this operator's own input again.
    void unfold();

    ZuiIPlug* getScIn() const { return m_scIn; }
    int getState() const { return m_state; }
    const std::vector<ZuiShortcut*>& getFolded() const { return m_folded; }

protected:
    // Folds f, the next operator up the chain, into this one.
    void fold(ZuiShortcut* f);
    // Forgets the folded operators; they forget this one among their folders.
    void clearFolds();

    ZuiIPlug* m_scIn;
    int m_state = 0;
    std::vector<ZuiShortcut*> m_folded;
    // The operators whose folds hold this one.
    std::vector<ZuiShortcut*> m_folders;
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
