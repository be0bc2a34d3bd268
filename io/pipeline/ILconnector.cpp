// Connectors.
#include "ILconnector.h"

ILconnector::ILconnector(ILfx* fx) {
    islink = 1;
    if (fx) settree(fx->tree);
    connect(fx);
}

// Without an input the result is 1 rather than -1; otherwise the time dependence is taken from the
// operator behind.
int ILconnector::initFX(float) {
    if (!input) return 1;
    desc.timedep = input->desc.timedep;
    return 0;
}

ILfx* ILconnector::instanciate() {
    return input ? input->instanciate() : nullptr;
}

ILfx* ILconnector::getlink(int n) {
    return input ? input->getlink(n) : nullptr;
}
