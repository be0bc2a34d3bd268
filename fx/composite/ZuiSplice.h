// The splice that the in-place hooks (Mask, Ignore) put behind a target node T, and its undo.
// T keeps its place and its plug names: its first visible image input I gets a new input I'
// in its place (reading what I read, and feeding I), and its visible output O a new output
// O' of the same name at the end, which takes O's users. O and I are hidden and marked as
// inner-stage plugs (ZuiPlug::ImageInput), so that a connection made later to O goes to O'
// and one to I goes to I'. A second splice on T stands on the first one's O' and I'.
#pragma once

#include "ZuiIPlug.h"
#include "ZuiNode.h"

class ZuiSplice {
public:
    // The input side: answers the plug that carries T's unprocessed input, I' or, for a
    // generator (no visible image input), the output of a zero constant-colour image of O's
    // size and depth made a child of `holder`.
    ZuiIPlug* spliceInput(ZuiNode* t, ZuiIPlug* o, ZuiNode* holder);
    // The output side: O' added to T, O's users moved to it. Answers O'.
    ZuiIPlug* spliceOutput(ZuiNode* t, ZuiIPlug* o);
    // Hides and marks O and I.
    void mark(ZuiIPlug* o);

    // The undo, in two halves around the hook's own disconnections: `o` is O as the hook
    // node reads it. begin clears the marks; finish gives T back I and O as they were, and
    // deletes I' and O'.
    struct Undo {
        ZuiNode* t = nullptr;
        ZuiIPlug* i = nullptr;
        ZuiIPlug* o = nullptr;
        bool stacked = false;
    };
    Undo begin(ZuiIPlug* o);
    void finish(const Undo& u);

    ZuiIPlug* newIn() const { return m_newIn; }
    ZuiIPlug* newOut() const { return m_newOut; }

    // The first visible image input and output of a node; null when none.
    static ZuiIPlug* firstVisibleInput(ZuiNode* n);
    static ZuiIPlug* visibleOutput(ZuiNode* n);

private:
    // I: the input of T that reads from I'.
    ZuiIPlug* findInput(ZuiNode* t) const;
    ZuiIPlug* m_newIn = nullptr;
    ZuiIPlug* m_newOut = nullptr;
};
