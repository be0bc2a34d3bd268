// A pass-through operator used as a handle on another operator's output
// (ILfx::getconnection). It is a link node: it carries the description of the operator
// behind it and answers getlink and instanciate with that operator's.
#pragma once

#include "ILfx.h"

class ILconnector : public ILfx {
public:
    // Takes the operator's tree and connects to it, through a fan-out when the operator
    // already feeds another.
    explicit ILconnector(ILfx* fx);

    int initFX(float t) override;
    ILfx* instanciate() override;
    ILfx* getlink(int n) override;
};
