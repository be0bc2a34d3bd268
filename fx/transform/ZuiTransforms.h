// The transform operators: Move2D, Move3D, Move4x4, Pan, Rotate, Scale and Shear. Each is a
// matrix transform (ZuiMove.h) that shows a subset of the base's transform plugs, in the
// base's order, and names some of them; the base builds the matrix, folds consecutive
// transforms and renders through its inner nodes. Move3D calls its angles xAngle, yAngle and
// zAngle; Move4x4 calls plugs 0 to 15 m00 ... m33 (row, column) and builds its matrix from
// them.
#pragma once

#include "ZuiMove.h"

class ZuiMove2D : public ZuiMove {
public:
    // "Move2D", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove2D();
    ~ZuiMove2D() override;
};

class ZuiMove3D : public ZuiMove {
public:
    // "Move3D", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove3D();
    ~ZuiMove3D() override;
};

class ZuiMove4x4 : public ZuiMove {
public:
    // "Move4x4", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove4x4();
    ~ZuiMove4x4() override;
};

class ZuiPan : public ZuiMove {
public:
    // "Pan", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiPan();
    ~ZuiPan() override;
};

class ZuiRotate : public ZuiMove {
public:
    // "Rotate", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiRotate();
    ~ZuiRotate() override;
};

class ZuiScale : public ZuiMove {
public:
    // "Scale", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiScale();
    ~ZuiScale() override;
};

class ZuiShear : public ZuiMove {
public:
    // "Shear", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiShear();
    ~ZuiShear() override;
};

// Script functions: a transform under the current root reading `In`, its public plugs set
// from the texts in order (a null text, a saved 0, sets 0); each answers its output. Move3D
// also reads calls of the older layout without zScale (23 texts ending in "time" whose 14th
// is "default", whose 17th is "0" or "1", or whose 16th is empty or made of the letters of an
// order): zScale then follows yScale.
extern "C" {
ZuiIPlug* Move2D(ZuiPlug* In, const char* xPan, const char* yPan, const char* angle,
                 const char* aspectRatio, const char* xScale, const char* yScale,
                 const char* xShear, const char* yShear, const char* xCenter, const char* yCenter,
                 const char* xFilter, const char* yFilter, const char* transformationOrder,
                 const char* inverseTransform, const char* motionBlur, const char* shutterTiming,
                 const char* shutterOffset, const char* useReference,
                 const char* referenceFrame);
ZuiIPlug* Move3D(ZuiPlug* In, const char* xPan, const char* yPan, const char* zPan,
                 const char* xAngle, const char* yAngle, const char* zAngle,
                 const char* aspectRatio, const char* xScale, const char* yScale,
                 const char* zScale, const char* xCenter, const char* yCenter,
                 const char* zCenter, const char* fieldOfView, const char* xFilter,
                 const char* yFilter, const char* transformationOrder,
                 const char* inverseTransform, const char* motionBlur, const char* shutterTiming,
                 const char* shutterOffset, const char* useReference,
                 const char* referenceFrame);
ZuiIPlug* Move4x4(ZuiPlug* In, const char* m00, const char* m01, const char* m02,
                  const char* m03, const char* m10, const char* m11, const char* m12,
                  const char* m13, const char* m20, const char* m21, const char* m22,
                  const char* m23, const char* m30, const char* m31, const char* m32,
                  const char* m33, const char* xFilter, const char* yFilter,
                  const char* inverseTransform, const char* motionBlur,
                  const char* shutterTiming, const char* shutterOffset,
                  const char* useReference, const char* referenceFrame);
ZuiIPlug* Pan(ZuiPlug* In, const char* xPan, const char* yPan, const char* motionBlur,
              const char* shutterTiming, const char* shutterOffset);
ZuiIPlug* Rotate(ZuiPlug* In, const char* angle, const char* aspectRatio, const char* xCenter,
                 const char* yCenter, const char* motionBlur, const char* shutterTiming,
                 const char* shutterOffset);
ZuiIPlug* Scale(ZuiPlug* In, const char* xScale, const char* yScale, const char* xCenter,
                const char* yCenter, const char* motionBlur, const char* shutterTiming,
                const char* shutterOffset);
ZuiIPlug* Shear(ZuiPlug* In, const char* xShear, const char* yShear, const char* xCenter,
                const char* yCenter, const char* motionBlur, const char* shutterTiming,
                const char* shutterOffset);
}
