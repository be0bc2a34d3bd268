// RotoShape drawn by every worker at once: the same bytes from one worker and from eight, at
// every depth, with feathers.
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "fx_kit.h"
#include "script_kit.h"

#include <cstring>

namespace {

// Builds a fresh node with one curved four-point shape for each depth, then hands its output to
// the kit's comparison of one worker against eight.
class RotoRenderThreads : public ScriptThreadTest {};

TEST_F(RotoRenderThreads, OneWorkerOrEightMakeTheSameImage) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        ZuitpRotoShape* r = new ZuitpRotoShape;
        r->setParent(ZuiNode::getRoot());
        r->getWidth()->set(37);
        r->getHeight()->set(23);
        r->getBytes()->set(bytes);
        for (ZuiPlug* p : {r->getXPan(), r->getYPan(), r->getAngle()}) p->set(0.0f);
        for (ZuiPlug* p : {r->getAspectRatio(), r->getXScale(), r->getYScale()}) p->set(1.0f);
        const float points[4][2] = {{4, 3}, {30, 5}, {28, 19}, {6, 17}};
        for (int i = 0; i < 4; i++) {
            ZuitpVertex::VData d;
            std::memset(&d, 0, sizeof d);
            // The rings are eight floats apart in the vertex values; rings 0 and 1 coincide, and
            // only ring 2, the soft edge, is moved.
            for (int ring = 0; ring < 3; ring++) {
                float* v = d.values() + 8 * ring;
                // The soft edge shifts 2.5 right at every point rather than outwards: x 30 becomes
                // 32.5, outside the shape, while x 4 becomes 6.5, inside it.
                v[0] = points[i][0] + (ring == 2 ? 2.5f : 0), v[1] = points[i][1];
                // Tangent lengths of 1 curve the sides; left at the zero from memset they would be
                // straight.
                v[2] = 1, v[4] = 1, v[6] = 1, v[7] = 1;
            }
            d.values()[24] = 1;
            r->createVertex(unsigned(i))->setKey(0, d, 0);
        }
        expectSameOnOneAndEightWorkers(r->getOut(), ZuiIRect(0, 0, 37, 23), {23, 5, 1}, false, 15);
        delete r;
    }
}

} // namespace
