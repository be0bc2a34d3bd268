// A further consumer's end of a fan-out (ILtee): consumer `index` reads the tee's buffered
// lines through it.
#pragma once

#include "ILfx.h"

class ILbranch : public ILfx {
public:
    ILbranch(ILtee* tee, int index);
    // Leaves the tee.
    ~ILbranch() override;

    // 0 while the branch has a tee; else -1 after a message.
    int broken();

    int readline(ILline* line) override;
    int skipline(int n) override;
    int flush() override;
    ILfx* instanciate() override;
    ILfx* getlink(int n) override;
    int initFX(float t) override;
    int initROI(ILroi* roi) override;

    int index; // 1 to the tee's branch count
};
