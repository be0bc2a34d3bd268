// The ignore hook: bypasses a node, the target. Ignore(t) makes no node for the user to wire
// in: it puts a switch (ZuiIgnore, a Select) behind t whose first input is t's result and
// whose second is t's unprocessed input, and chooses the second, so every user of t receives
// t's input and t is not evaluated for them. t keeps its place and its plug names
// (ZuiSplice.h). Setting the ignore node's `branch` to 1 shows t's result again; the saved
// script then holds no Ignore statement. A hook on t ties the ignore node to it: deleting t
// deletes the ignore node first, and deleting the ignore node undoes the splice. A generator
// target (no image input) passes a zero constant-colour image of its size and depth.
#pragma once

#include "ZuiNode.h"
#include "ZuiSelect.h"
#include "ZuiSplice.h"

class ZuiIgnore;

// The hook on the target ("ignoreHook"): deleting it while it still points at its ignore node
// deletes that node, which undoes the splice.
class ZuiIgnoreHook : public ZuiHook {
public:
    ZuiIgnoreHook(ZuiNode* node, ZuiIgnore* ignore);
    ~ZuiIgnoreHook() override;

    ZuiIgnore* ignore;
};

class ZuiIgnore : public ZuiSelect {
public:
    // The splice behind the node owning `out` (its visible image output).
    explicit ZuiIgnore(ZuiIPlug* out);
    // The undo.
    ~ZuiIgnore() override;
    // "Ignore", registered under "Select"; a copy made by instantiate is a plain switch.
    ZUI_CLASS_NAME();

    // Writes "Ignore(t);" without assignment, while the node passes t's input.
    int serialize(ZuiFile& f, int mode) override;

    // Checks the target and splices; the ignore node, or null (reported).
    static ZuiIgnore* createIgnore(ZuiPlug* target);
    // The first ignore node spliced on a node (or on a plug's node); null when none.
    static ZuiIgnore* getIgnoreNode(ZuiNode* n);
    static ZuiIgnore* getIgnoreNode(ZuiPlug* p) {
        return getIgnoreNode(p ? p->getOwner() : nullptr);
    }

    ZuiNode* getIgnored() const;
    ZuiIPlug* getNewIn() const { return m_splice.newIn(); }
    ZuiIPlug* getNewOut() const { return m_splice.newOut(); }

    static const ZuiName hookName; // "ignoreHook"

private:
    friend class ZuiIgnoreHook;
    ZuiIgnoreHook* m_hook = nullptr;
    ZuiSplice m_splice;
};

extern "C" {
// Splices an ignore node behind the node of `target`; answers `target` in every case.
#define ZUI_IGNORE_CALL(T, I) I(Target)
ZUI_CREATOR_OF_CALL_DECL(Ignore, ZUI_IGNORE_CALL);
}
