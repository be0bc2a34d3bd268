// The mask hook: limits what a node, the target, does to the area of a matte. Mask(t, m, ...)
// makes no node for the user to wire in: it puts a key mix (ZuiMask) behind t, so that every
// user of t receives t's unprocessed input where m's mask channel is 0 and t's result where
// it is full. t keeps its place and its plug names (ZuiSplice.h): a new input in its input's
// place feeds the mask's Foreground, and a new output of the same name feeds t's users from
// the mask.
// t gains "maskChannel", "maskPercent", "invertMask" and "enableMask", which share their
// values with the mask node and are left out of t's statement (ZuiPlug::Forward).
//
// Hooks on t and on m's node tie the mask to both: deleting t, m's node or the mask node
// undoes the splice while t's plugs still exist. A second mask on t splices on top of the
// first. A target that is not a node's image, or a source without a node, or one that reads
// from t's output (which would make the mask depend on itself), is refused with a message.
// A generator target (no image input) is mixed with a zero constant-colour image of its
// size and depth instead of its input.
#pragma once

#include "ZuiKeyMix.h"
#include "ZuiNode.h"
#include "ZuiSplice.h"

class ZuiMask;

// A hook tying a mask node to its target (side 0, "maskNHook") or to the node of its mask
// image (side 1, "maskMHook"). Deleting the hook while it still points at its mask deletes
// the mask, which undoes the splice.
class ZuiMaskHook : public ZuiHook {
public:
    ZuiMaskHook(ZuiNode* node, const ZuiName& name, ZuiMask* mask, int side);
    ~ZuiMaskHook() override;

    ZuiMask* mask;
    int side;
};

class ZuiMask : public ZuiKeyMix {
public:
    // The splice behind the node owning `out` (its visible image output), keyed by `source`.
    ZuiMask(ZuiIPlug* out, ZuiIPlug* source);
    // The undo.
    ~ZuiMask() override;
    // "Mask", registered under "KeyMix"; a copy made by instantiate is a plain key mix.
    ZUI_CLASS_NAME();

    // Writes "Mask(t, m, channel, percent, invert, enable);" without assignment (not at all
    // when t or m's node is not saved).
    int serialize(ZuiFile& f, int mode) override;

    // Checks the target and the source and splices; the mask node, or null (reported).
    static ZuiMask* createMask(ZuiPlug* target, ZuiPlug* source);
    // The first mask spliced on a node (or on a plug's node); null when none.
    static ZuiMask* getMaskNode(ZuiNode* n);
    static ZuiMask* getMaskNode(ZuiPlug* p) { return getMaskNode(p ? p->getOwner() : nullptr); }

    ZuiNode* getTarget() const;
    ZuiNode* getMask() const;
    // The plugs the splice added to the target.
    ZuiIPlug* getNewIn() const { return m_splice.newIn(); }
    ZuiIPlug* getNewOut() const { return m_splice.newOut(); }

    static const ZuiName targetHookName; // "maskNHook"
    static const ZuiName sourceHookName; // "maskMHook"

private:
    friend class ZuiMaskHook;
    ZuiMaskHook* m_targetHook = nullptr;
    ZuiMaskHook* m_sourceHook = nullptr;
    ZuiSplice m_splice;
    ZuiPlug* m_targetPlugs[4] = {nullptr, nullptr, nullptr, nullptr};
};

extern "C" {
// Splices a mask behind the node of `target`, keyed by `mask`; answers `target` in every case.
#define ZUI_MASK_CALL(T, I)                                                                        \
    I(Target) I(Mask) T(MaskChannel) T(MaskPercent) T(InvertMask) T(EnableMask)
ZUI_CREATOR_OF_CALL_DECL(Mask, ZUI_MASK_CALL);
}
