// The pull with a depth plane (ZuiDepthPull.h).
#include "ZuiDepthPull.h"

// Pulls an image through a copy of the request, whose missing depth plane is replaced by a tightly
// packed one of width times rowCount floats.
ZuiIBuf* zuiPullWithDepth(ZuiIPlug* in, const ZuiIBuf& req, int width, ZuiIBuf& desc,
                          std::vector<float>& plane) {
    desc = req;
    if (!desc.depthPtr) {
        plane.resize(size_t(width) * size_t(desc.rowCount > 0 ? desc.rowCount : 0));
        desc.depthPtr = plane.data();
        desc.depthSkip = 0;
    }
    in->iBuf()->set(static_cast<void*>(&desc));
    return in->getOBuf();
}
