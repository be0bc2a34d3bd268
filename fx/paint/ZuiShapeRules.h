// The rules that keyframed Bezier shapes share (the QuickShape node here, the roto shapes of
// the roto plug-in, which include this header): the automatic control vertices of a vertex
// from its neighbours and its relative tangent description, the inverse that recovers the
// description from absolute control vertices, the polyline of one segment, and the number of
// motion-blur samples a motion needs at a depth. All in single precision, in the order of
// operations the saved shapes were made with, so that shapes reload to the same pixels.
#pragma once

#include "ZuiMatrix.h"

// A vertex's tangent description: the left and right rotation vectors (which turn the
// automatic tangent directions) and lengths (in thirds of the distance to the neighbour).
struct ZuiShapeTangents {
    float lx, ly, rx, ry, ll, rl;
};

// The absolute left and right control vertices of the vertex at p with the neighbours at
// prev and next. An end of an open shape passes p for both neighbours: no tangents.
void zuiShapeControlVertices(const ZuiV2<float>& p, const ZuiV2<float>& prev,
                             const ZuiV2<float>& next, const ZuiShapeTangents& t,
                             ZuiV2<float>& left, ZuiV2<float>& right);

// The description that gives the control vertices left and right back; rotations (1, 0) and
// lengths 1 when a neighbour lies on the vertex.
ZuiShapeTangents zuiShapeRelativeTangents(const ZuiV2<float>& p, const ZuiV2<float>& prev,
                                          const ZuiV2<float>& next, const ZuiV2<float>& left,
                                          const ZuiV2<float>& right);

// The polyline of the cubic segment p0, c1, c2, p3: 2 points when straight, else 33 points
// at the parameters k/32 by forward differencing, the last exactly p3. Answers the steps (1
// or 32); out holds steps + 1 points.
unsigned zuiShapeSegmentSamples(const ZuiV2<float>& p0, const ZuiV2<float>& c1,
                                const ZuiV2<float>& c2, const ZuiV2<float>& p3, bool straight,
                                ZuiV2<float> out[33]);

// The motion-blur samples for a largest control-point motion of d pixels over the shutter
// and a blur amount: 2 sqrt(d blur) + 0.5 truncated, from 1 to 32 at 8 bits or 64 otherwise,
// then raised at 8 and 16 bits until the quantized coverages of the samples add to full.
unsigned zuiMotionBlurSamples(float d, float blur, int bytes);
