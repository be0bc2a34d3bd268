// Branches of a fan-out: each call goes to the tee with the branch's number.
#include "ILbranch.h"

#include "ILtee.h"

#include <cstdio>

ILbranch::ILbranch(ILtee* t, int i) : index(i) {
    fxtype = IL_BRANCH;
    desc = t->desc;
    tee = t;
    if (t->tree) settree(t->tree);
}

ILbranch::~ILbranch() {
    if (ILtee* t = tee) {
        tee = nullptr;
        t->delbranch(this);
    }
}

int ILbranch::broken() {
    if (tee) return 0;
    std::fprintf(stderr, "internal error: disconnected N-link\n");
    return -1;
}

int ILbranch::readline(ILline* line) {
    return broken() ? -1 : tee->readline(line, index);
}

int ILbranch::skipline(int n) {
    return broken() ? -1 : tee->skipline(n, index);
}

int ILbranch::flush() {
    if (broken()) return -1;
    return tee->flush() != 0 ? -1 : 0;
}

ILfx* ILbranch::instanciate() {
    return tee ? tee->instanciate() : nullptr;
}

ILfx* ILbranch::getlink(int n) {
    return broken() ? nullptr : tee->getlink(n);
}

int ILbranch::initFX(float t) {
    if (broken()) return -1;
    // The tee's operator step, once per pass whichever consumer comes first.
    if (tee->init(t, IL_NOROI, pass) != 0) return -1;
    desc = tee->desc;
    return 0;
}

int ILbranch::initROI(ILroi* roi) {
    if (broken()) return -1;
    return tee->initROI(roi);
}
