// An operator tree: the line operators it owns (through their next/pred links), the labels
// by which they are named, a property list the operators inherit and an XL scope holding the
// frame time `t`. Each rendered frame is one initialisation pass, numbered by passcount.
//
// This holds what the operators themselves need of their tree: its node list, labels, scope
// and pass. Building the main chain and rendering frames are still to come.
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
};
