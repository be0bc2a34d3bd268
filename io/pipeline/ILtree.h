// An operator tree: the line operators it owns (through their next/pred links), the labels
// by which they are named, a property list the operators inherit and an XL scope holding the
// frame time `t`. Each rendered frame is one initialisation pass, numbered by passcount.
//
// Command words and XL functions build a tree along its main chain (append, add); exec
// renders one frame: it initialises the outputs in two passes, pulls them line by line in
// proportion to their heights and flushes them. One tree renders one frame at a time.
#pragma once

#include "FLlinks.h"
#include "FLsema.h"
#include "ILfx.h"
#include "ILlabel.h"
#include "ILproplist.h"
#include "XLsymb.h"

class ILtree : public ILproplist {
public:
    ILtree();
    // Deletes the labels and every operator of the tree.
    ~ILtree();
    ILtree(const ILtree&) = delete;
    ILtree& operator=(const ILtree&) = delete;

    // The time and number of the current pass.
    float state(float& t, unsigned long& pass) const {
        t = time;
        pass = passcount;
        return time;
    }

    // A new label of the operator; the label record.
    ILlabel* addlabel(ILfx* fx, const char* text);
    // "__input__" (any case) answers the first operator; any other name the operator of the
    // first label of exactly that text; null when none.
    ILfx* getlabel(const char* text) const;
    void dellabel(void* label);
    void delfxlabels(ILfx* fx);
    // A new label "$%d" of the operator; its text.
    const char* tmplabel(ILfx* fx);

    // Drops every reference of the tree to an operator being deleted: a chain end falls
    // back to what preceded it, chain predecessors and group marks are cleared.
    void forget(ILfx* fx);

    // ---- building ----
    // The main-chain step: an ordinary operator is connected to the chain end; a source or
    // link node only records it. The operator becomes the chain end and joins the tree.
    void append(ILfx* fx);
    // Puts the operator first: the first operator of the tree takes it as input.
    void prepend(ILfx* fx);
    // Adds an operator whose input is the labelled one ("__input__": none): 0, or -1 after
    // a message when the tree has no such label.
    int add(ILfx* fx, const char* label);
    // Sets the scope whose variables add copies into each added operator; the previous one.
    XLsymb* setlsymb(XLsymb* s);
    void maxThreads(int n) { maxthreads = n; }
    // The largest package level of the operators (0 for none).
    int pkgLevel();
    // Multiplies "XPixelSize" and "YPixelSize" by the factors (defined as them when missing).
    void multpixelsize(float fx, float fy);

    // ---- groups ----
    // Opens a group at the chain end, which gets the group's label: that label, or null
    // when the chain is empty.
    ILlabel* pushgroup();
    // Closes the oldest open group: a copy of its label text ("__input__" when it opened
    // on an empty chain). With none open: a copy of a new temporary label of the first
    // operator upstream of the labelled one (the chain end for null) that is no link node,
    // or null. The caller frees the text.
    char* popgroup(const char* label);

    // ---- rendering ----
    // Renders one frame at time t of the given output, or of every sink: 0, 5 when the
    // progress report asked to stop, 1 when an initialisation failed or the interrupt test
    // fired, else the first failing readline or flush result. An output that, once
    // initialised, neither feeds another operator nor is a sink is deleted with a warning.
    int exec(float t, ILfx* output, int (*interrupt)(void), int (*progress)(float));

    FLsema mutex;
    FLlinks<ILfx> nodes;
    ILfx* chainend;
    XLsymb scope;
    unsigned long passcount;
    float time;
    FLlinks<ILlabel> labels;
    XLsymb* lsymb;
    int level;
    int maxthreads;

    struct Group {
        Group* next;
        Group* pred;
        ILfx* mark; // the chain end when the group was opened
        char text[32];
    };
    FLlinks<Group> groups;
    int groupcount;

    // The live tree that an object is, or null: the XL evaluator's default object may be
    // anything, and only a tree has a chain to build on.
    static ILtree* live(void* object);
};
