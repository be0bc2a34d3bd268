// Transition: joins two clips in time. Its output shows the first clip (In1), the second
// (In2) or the image of a mixer built inside it, by the time asked and the two clips' frame
// ranges: where both clips cover the time a mixer blends them (the cut, the mixer "cut",
// shows the clip that starts later), elsewhere the clip there is, and outside both the
// nearest sensible one. The position inside the overlap is the hidden plug `x` (0 to 100),
// which the mixer's percentage follows. The output is connected to one of three inner
// branches; the transition never touches pixels nor offsets time.
//
// The mixer is chosen by name from the registry (ZuiMixerType.h); its editable plugs become
// the transition's controls, after In1, In2, overlap and mixer. Editing `overlap` slides the
// second clip's image inputs (their in and out points and time slide, through time remaps
// and inner nodes) so that it starts `overlap` frames before the first clip ends. Append
// makes a transition with the cut whose second clip starts where the first ends.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiTimeRange.h"

#include <vector>

class ZuiIInput;

#define ZUI_TRANSITION_PLUGS(P)                                                                    \
    P(POut, "_pOut", Image, nullptr, Output | Hidden)                                              \
    P(HIn1, "_In1", Image, nullptr, Hidden)                                                        \
    P(In2, "In2", Image, nullptr, 0)                                                               \
    P(HIn2, "_In2", Image, nullptr, Hidden)                                                        \
    P(MixerIn, "Mixer", Image, nullptr, Hidden)                                                    \
    P(Overlap, "overlap", Int, "0", 0)                                                             \
    P(MixerName, "mixer", String, "cut", 0)                                                        \
    P(MixerType, "_mixerType", Int, nullptr, Output | Hidden)                                               \
    P(X, "x", Float, nullptr, Output | Hidden)                                                     \
    P(In1TimeRange, "_in1TimeRange", Pointer, nullptr, Hidden)                                     \
    P(In2TimeRange, "_in2TimeRange", Pointer, nullptr, Hidden)                                     \
    P(CurrentBranch, "_currentBranch", Int, nullptr, Output | Hidden)

class ZuiTransition : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_TRANSITION_PLUGS)
    // "Transition", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiTransition();
    ~ZuiTransition() override;
    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;
    int bgnExec() override;

    // The branch plug of a number: 1 In2's, 2 the mixer's, any other In1's.
    ZuiIPlug* getBranch(int b);
    // Makes a branch a side branch: it receives the request of the branch shown, asking for
    // nothing.
    void connectBranch(ZuiIPlug* branch);
    // The mixer node built, or null.
    ZuiNode* getMixerNode() const { return m_mixerNode; }
    // Takes the clips' present sources as known: connecting them does not count as a change.
    void noteSources();
    // Marks the overlap as edited: the next evaluation of the output's range slides the second
    // clip to hold it.
    void markOverlapEdited() { m_overlapEdited = true; }

private:
    int chooseBranch();
    float mixPosition();
    void buildMixer();
    void slideSecondClip(const ZuiTimeRange& r1, const ZuiTimeRange& r2);
    void getInputs(ZuiNode* node);
    bool present(int clip);
    void measureOverlap();

    ZuiPlug* m_lastIn1Source = nullptr;
    ZuiPlug* m_lastIn2Source = nullptr;
    ZuiNode* m_mixerNode = nullptr;
    bool m_overlapEdited = false;
    bool m_inNotify = false;
    // The clips' ranges changed while their sources stayed: the overlap is measured again at
    // the transition's next evaluation.
    bool m_measurePending = false;
    int m_currentBranch = 0;
    ZuiName m_lastMixerName;
    ZuiTimeRange m_outRange;
    std::vector<ZuiIInput*> m_retimeInputs;
    std::vector<ZuiNode*> m_visited;
};

// The script functions: Transition takes the two clips, the overlap, the mixer's name and the
// values of the mixer's controls; Append the two clips, joined by the cut. The controls are
// those of the mixer named, in its node's order (the dissolve's are the texts of Mix's table;
// a macro mixer's are what its script makes when it runs), so no row of this table can state
// them: they are the counted tail.
#define ZUI_TRANSITION_CALL(T, I) I(In1) I(In2) T(Overlap) T(Mixer)
#define ZUI_APPEND_CALL(T, I) I(In1) I(In2)
ZUI_COUNTED_DECL(Transition);
ZUI_CREATOR_OF_CALL_DECL(Append, ZUI_APPEND_CALL);
