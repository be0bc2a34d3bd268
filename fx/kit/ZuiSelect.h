// Select: the N-way switch. It has any number of image inputs and passes exactly one of them
// through unchanged, chosen by "branch" (1 is "In", 2 the first added input "In1", and so
// on; 1 or below passes "In", beyond the last input the last). It computes no pixels: its
// output is connected to the chosen input, so the image, its description and its buffers
// are that input's. The inputs not chosen are disabled and asked for no channels, so
// nothing upstream of them is evaluated. An input connected to nothing delivers an empty
// image of the script's default size (times the pixel units) with no channels, whose
// identity is "Black(width,height,1)". The output's time range is the union of all inputs'.
//
// Other operators build it inside themselves as a switch (the video file output chooses
// between its sizing modes with it).
#pragma once

#include "ZuiBlackImage.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"

#define ZUI_SELECT_PLUGS(P)                                                                   \
    P(BranchPlug, "branch", Int, "0", 0)                                                      \
    P(ChosenId, "_cacheId", String, nullptr, Hidden)

class ZuiSelect : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SELECT_PLUGS)
    // "Select", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiSelect();
    ~ZuiSelect() override;

    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    // Adds one more image input ("In1" for the second branch, "In2" for the third, ...), read
    // from `from` (none when null) and left inactive until it is chosen; 0, or -1 when the
    // connection failed.
    int addBranch(ZuiIPlug* from);
    // The n-th image input, from 1 ("In"); null for 0 and past the last.
    ZuiIPlug* getBranch(unsigned n) const;
    unsigned getBranchCount() const { return m_branches.getCount(); }
    // The index (from 0) of the input passed on now.
    int getCurrent() const { return m_current; }
    // Brings the choice up to date with "branch" (evaluating it).
    void choose();

private:
    // Makes an input inactive: its request follows the output's except that it is neither
    // enabled nor asked for any channel.
    void connectBranch(ZuiIPlug* b);
    // Gives every input connected to nothing the empty image of the default size.
    void blackenUnconnected();

    ZuiPArray<ZuiIPlug> m_branches;
    int m_current = 0;
    ZuiBlackImage m_black;
    ZuiTimeRange m_range;
};

// The script function: the branch text, the first image, then any number of images; a call
// without an image is refused with a message and answers null.
#define ZUI_SELECT_CALL(T, I) T(Branch) I(In)
ZUI_COUNTED_DECL(Select);
