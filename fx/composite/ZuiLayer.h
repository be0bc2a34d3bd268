// Layer: two images combined by a two-input operation chosen by name ("Over", "Atop",
// "Screen", ...). The node computes nothing itself: it owns one inner operator of the named
// class, feeds it its own two images (swapped for "Under", an Over of the Background over the
// Foreground), shows the inner operator's settings as plugs of its own, after "operation", and
// passes the inner operator's image on, identity included. Changing "operation" replaces the
// inner operator and its settings; only clipMode keeps its value from one operation to the
// next. A name the node does not know is reported and makes an Over, keeping the text.
//
// Until "operation" is first set (a node made by instantiate) there is no inner operator, and
// the node's image is an empty one of the script's default size, without channels.
#pragma once

#include "ZuiBlackImage.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiDiadic;

// "_pOut": the inner operator's image, which "Out" passes on (all but its identity).
#define ZUI_LAYER_PLUGS(P)                                                                         \
    P(Background, "Background", Image, nullptr, 0)                                                 \
    P(Operation, "operation", String, nullptr, 0)                                                  \
    P(POut, "_pOut", Image, nullptr, Output | Hidden)

class ZuiLayer : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_LAYER_PLUGS)
    // "Layer", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiLayer();
    ~ZuiLayer() override;

    // A change of "operation" builds the inner operator anew.
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    // The inner operator, or null before "operation" is first set.
    ZuiDiadic* getInner() const { return m_inner; }
    // Whether a plug of the inner operator is a setting the layer node shows: a plain input
    // that is neither a pointer nor hidden (nor a script variable of a node below the global
    // root).
    static bool isTweekable(ZuiPlug* p);
    // The settings the inner operator shows, in its order.
    ZuiPArray<ZuiPlug> innerSettings() const;

private:
    void build();
    // Gives "_pOut" the empty image of a node without an inner operator.
    void blacken();

    ZuiDiadic* m_inner = nullptr;
    ZuiBlackImage m_black;
};

// The script function: the Foreground, the Background, the operation's name and the values of
// its settings in order. A count that does not match the operation's settings is reported;
// the values given are assigned in order and no argument beyond the count is read.
#define ZUI_LAYER_CALL(T, I) I(Foreground) I(Background) T(Operation)
ZUI_COUNTED_DECL(Layer);
