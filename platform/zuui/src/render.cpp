// Rendering a node's image for the interface: a private consumer plug reads the node's
// output at a time, over its domain of definition, strip by strip into scratch memory.
#include "zuui.h"

#include "ZuiIBuf.h"
#include "ZuiIPlug.h"
#include "ZuiPixels.h"

#include <vector>

// The request is settled up to the producer first (a fan-out works out the region of all
// its branches), which may raise the interrupt that stops a pass running; then the interrupt
// is cleared, as a render clears it before its strips, or every strip would fail.
void zuiBeginPass(ZuiIPlug* out) {
    out->getRoi();
    out->getMask();
    ZuiNode::clearInterrupt();
}

int zuiRenderNode(ZuiNode* node, float time) {
    ZuiIPlug* out = node ? ZuiIPlug::cast(node->getOutput()) : nullptr;
    if (!out) return -1;
    // The consumer lives on a node of its own under the toolkit's root, for this render only.
    ZuiNode* holder = new ZuiNode;
    holder->setParent(ZuiWidget::toolkitRoot());
    ZuiIPlug* in = new ZuiIPlug(ZuiName("view"), ZuiPlug::Input);
    holder->addPlug(in, 1);
    int result = -1;
    if (in->connect(out) == 0) {
        in->time()->set(time);
        in->enable()->set(1);
        in->mask()->set(ZuiIBuf::RGBA);
        ZuiIRect dod = in->getDod();
        in->roi()->set(static_cast<void*>(&dod));
        const int bytes = in->getBytes();
        const int w = dod.width(), h = std::max(1, in->getBestTileHeight());
        result = 0;
        if (w > 0 && dod.height() > 0 && bytes > 0) {
            zuiBeginPass(out);
            std::vector<unsigned char> strip(size_t(w) * 4 * size_t(zuiChannelSize(bytes)) * size_t(h));
            for (int y = dod.y1; y < dod.y2 && result == 0; y += h) {
                ZuiIBuf req;
                req.colorPtr = strip.data();
                req.firstRow = y;
                req.rowCount = std::min(h, dod.y2 - y);
                in->iBuf()->set(static_cast<void*>(&req));
                if (!in->getOBuf()) result = -1;
            }
        }
        in->disconnect();
    }
    delete holder;
    return result;
}
