// The transform operators: which base plugs each shows and what it calls them, Move4x4's
// explicit matrix, and the script functions (Move3D's reading of the older layout).
#include "ZuiTransforms.h"

#include <cstdio>
#include <cstring>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiMove2D, "Move2D", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiMove3D, "Move3D", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiMove4x4, "Move4x4", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiPan, "Pan", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiRotate, "Rotate", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiScale, "Scale", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiShear, "Shear", ZuiMove);

namespace {

// The motion-blur plugs every operator shows.
const int shutterPlugs[3] = {ZuiMove::MotionBlur, ZuiMove::ShutterTiming, ZuiMove::ShutterOffset};

} // namespace

ZuiMove2D::ZuiMove2D() {
    for (int k : {int(XPan), int(YPan), int(Angle), int(AspectRatio), int(XScale), int(YScale),
                  int(XShear), int(YShear), int(XCenter), int(YCenter), int(XFilter),
                  int(YFilter), int(TransformationOrder), int(InverseTransform), shutterPlugs[0],
                  shutterPlugs[1], shutterPlugs[2], int(UseReference), int(ReferenceFrame)})
        show(k);
}
ZuiMove2D::~ZuiMove2D() {}

ZuiMove3D::ZuiMove3D() {
    getAngleX()->setName(ZuiName("xAngle"));
    getAngleY()->setName(ZuiName("yAngle"));
    getAngle()->setName(ZuiName("zAngle"));
    for (int k : {int(XPan), int(YPan), int(ZPan), int(AngleX), int(AngleY), int(Angle),
                  int(AspectRatio), int(XScale), int(YScale), int(ZScale), int(XCenter),
                  int(YCenter), int(ZCenter), int(FieldOfView), int(XFilter), int(YFilter),
                  int(TransformationOrder), int(InverseTransform), shutterPlugs[0], shutterPlugs[1],
                  shutterPlugs[2], int(UseReference), int(ReferenceFrame)})
        show(k);
}
ZuiMove3D::~ZuiMove3D() {}

ZuiMove4x4::ZuiMove4x4() {
    m_source = Explicit;
    for (int k = 0; k < 16; k++) {
        char name[8];
        std::snprintf(name, sizeof name, "m%d%d", k / 4, k % 4);
        plugAt(k)->setName(ZuiName(name));
        show(k);
    }
    for (int k : {int(XFilter), int(YFilter), int(InverseTransform), shutterPlugs[0], shutterPlugs[1],
                  shutterPlugs[2], int(UseReference), int(ReferenceFrame)})
        show(k);
}
ZuiMove4x4::~ZuiMove4x4() {}

ZuiPan::ZuiPan() {
    for (int k : {int(XPan), int(YPan), shutterPlugs[0], shutterPlugs[1], shutterPlugs[2]}) show(k);
}
ZuiPan::~ZuiPan() {}

ZuiRotate::ZuiRotate() {
    for (int k : {int(Angle), int(AspectRatio), int(XCenter), int(YCenter), shutterPlugs[0], shutterPlugs[1],
                  shutterPlugs[2]})
        show(k);
}
ZuiRotate::~ZuiRotate() {}

ZuiScale::ZuiScale() {
    for (int k : {int(XScale), int(YScale), int(XCenter), int(YCenter), shutterPlugs[0], shutterPlugs[1],
                  shutterPlugs[2]})
        show(k);
}
ZuiScale::~ZuiScale() {}

ZuiShear::ZuiShear() {
    for (int k : {int(XShear), int(YShear), int(XCenter), int(YCenter), shutterPlugs[0], shutterPlugs[1],
                  shutterPlugs[2]})
        show(k);
}
ZuiShear::~ZuiShear() {}

// ---------------------------------------------------------------------------------------
// Script functions. The moves share the base's one table and each shows its own rows, so their
// arguments are the rows shown (in table order), which the table alone does not say: these
// creators list them.

extern "C" ZuiIPlug* Move2D(ZuiPlug* In, const char* xPan, const char* yPan, const char* angle,
                            const char* aspectRatio, const char* xScale, const char* yScale,
                            const char* xShear, const char* yShear, const char* xCenter,
                            const char* yCenter, const char* xFilter, const char* yFilter,
                            const char* transformationOrder, const char* inverseTransform,
                            const char* motionBlur, const char* shutterTiming,
                            const char* shutterOffset, const char* useReference,
                            const char* referenceFrame) {
    return ZuiFx::create<ZuiMove2D>(
        {In}, {xPan, yPan, angle, aspectRatio, xScale, yScale, xShear, yShear, xCenter, yCenter,
               xFilter, yFilter, transformationOrder, inverseTransform, motionBlur,
               shutterTiming, shutterOffset, useReference, referenceFrame});
}

namespace {

bool is(const char* t, const char* v) {
    return t && std::strcmp(t, v) == 0;
}

// "0" or "1"; a 0 written as a number arrives as a null text.
bool zeroOrOne(const char* t) {
    return !t || is(t, "0") || is(t, "1");
}

// Empty, or made of the letters of an order only.
bool orderLetters(const char* t) {
    if (!t) return true;
    for (; *t; t++)
        if (!std::strchr("tTrRsSxX", *t)) return false;
    return true;
}

} // namespace

extern "C" ZuiIPlug* Move3D(ZuiPlug* In, const char* xPan, const char* yPan, const char* zPan,
                            const char* xAngle, const char* yAngle, const char* zAngle,
                            const char* aspectRatio, const char* xScale, const char* yScale,
                            const char* zScale, const char* xCenter, const char* yCenter,
                            const char* zCenter, const char* fieldOfView, const char* xFilter,
                            const char* yFilter, const char* transformationOrder,
                            const char* inverseTransform, const char* motionBlur,
                            const char* shutterTiming, const char* shutterOffset,
                            const char* useReference, const char* referenceFrame) {
    const char* a[23] = {xPan,         yPan,        zPan,       xAngle,
                         yAngle,       zAngle,      aspectRatio, xScale,
                         yScale,       zScale,      xCenter,    yCenter,
                         zCenter,      fieldOfView, xFilter,    yFilter,
                         transformationOrder, inverseTransform, motionBlur, shutterTiming,
                         shutterOffset, useReference, referenceFrame};
    // The older layout had no zScale: its texts from the 10th on come one place early, and
    // the declaration's default filled the last with "time".
    const bool old = is(a[22], "time") &&
                     (is(a[13], "default") || zeroOrOne(a[16]) || orderLetters(a[15]));
    if (old) {
        for (int i = 22; i > 9; i--) a[i] = a[i - 1];
        a[9] = "yScale";
    }
    return ZuiFx::create<ZuiMove3D>(
        {In}, {a[0],  a[1],  a[2],  a[3],  a[4],  a[5],  a[6],  a[7],  a[8],  a[9],  a[10], a[11],
               a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22]});
}

extern "C" ZuiIPlug* Move4x4(ZuiPlug* In, const char* m00, const char* m01, const char* m02,
                             const char* m03, const char* m10, const char* m11, const char* m12,
                             const char* m13, const char* m20, const char* m21, const char* m22,
                             const char* m23, const char* m30, const char* m31, const char* m32,
                             const char* m33, const char* xFilter, const char* yFilter,
                             const char* inverseTransform, const char* motionBlur,
                             const char* shutterTiming, const char* shutterOffset,
                             const char* useReference, const char* referenceFrame) {
    return ZuiFx::create<ZuiMove4x4>(
        {In}, {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33,
               xFilter, yFilter, inverseTransform, motionBlur, shutterTiming, shutterOffset,
               useReference, referenceFrame});
}

extern "C" ZuiIPlug* Pan(ZuiPlug* In, const char* xPan, const char* yPan, const char* motionBlur,
                         const char* shutterTiming, const char* shutterOffset) {
    return ZuiFx::create<ZuiPan>({In}, {xPan, yPan, motionBlur, shutterTiming, shutterOffset});
}

extern "C" ZuiIPlug* Rotate(ZuiPlug* In, const char* angle, const char* aspectRatio,
                            const char* xCenter, const char* yCenter, const char* motionBlur,
                            const char* shutterTiming, const char* shutterOffset) {
    return ZuiFx::create<ZuiRotate>(
        {In}, {angle, aspectRatio, xCenter, yCenter, motionBlur, shutterTiming, shutterOffset});
}

extern "C" ZuiIPlug* Scale(ZuiPlug* In, const char* xScale, const char* yScale,
                           const char* xCenter, const char* yCenter, const char* motionBlur,
                           const char* shutterTiming, const char* shutterOffset) {
    return ZuiFx::create<ZuiScale>(
        {In}, {xScale, yScale, xCenter, yCenter, motionBlur, shutterTiming, shutterOffset});
}

extern "C" ZuiIPlug* Shear(ZuiPlug* In, const char* xShear, const char* yShear,
                           const char* xCenter, const char* yCenter, const char* motionBlur,
                           const char* shutterTiming, const char* shutterOffset) {
    return ZuiFx::create<ZuiShear>(
        {In}, {xShear, yShear, xCenter, yCenter, motionBlur, shutterTiming, shutterOffset});
}
