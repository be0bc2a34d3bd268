// Clipping of a closed polygon (the last point joined to the first) against an axis-aligned
// box, in two or three dimensions, with float or double points. Image operators cut outlines
// to an image area or a viewing volume with it.
//
// The box is given by two corners, the first corner's coordinates then the second's; either
// corner may be the smaller one, but every extent must be non-zero. The polygon is mapped
// into the unit box, clipped there plane by plane (x >= 0, x <= 1, y >= 0, y <= 1, then
// z >= 0, z <= 1), points on a plane counting as inside, and mapped back; the clipped polygon
// keeps the orientation of the input and new vertices lie exactly on the planes they cut.
//
// The answer is the vertex count written to out, 0 when nothing of the polygon lies in the
// box (or n <= 0). out must hold n + 4 points in two dimensions, n + 6 in three, which is
// enough for any convex polygon; in and out may be the same array. A concave polygon can
// come out with more vertices than that: then nothing is written and the answer is minus the
// number of points out must hold, so that the caller can retry with a larger array given as
// room (0 stands for the default n + 4 or n + 6).
#pragma once

#include "ZuiMatrix.h"

int ZuiClip(ZuiV2<float>* out, const ZuiV2<float>* in, int n, float x1, float y1, float x2,
            float y2, int room = 0);
int ZuiClip(ZuiV2<double>* out, const ZuiV2<double>* in, int n, double x1, double y1, double x2,
            double y2, int room = 0);
int ZuiClip(ZuiV3<float>* out, const ZuiV3<float>* in, int n, float x1, float y1, float z1,
            float x2, float y2, float z2, int room = 0);
int ZuiClip(ZuiV3<double>* out, const ZuiV3<double>* in, int n, double x1, double y1, double z1,
            double x2, double y2, double z2, int room = 0);
