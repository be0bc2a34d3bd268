// Curve types and cycle modes. A curve type names an interpolator and says how its keys are
// laid out: how many numbers a key carries (its kind, frame included) and how many keys
// around the evaluation position a curve node hands to it (its window). The registry is
// what an animation curve consults to recognise a plug's expression as a curve and to write
// it back. "Const" exists from the registry's first use; every other type is registered by
// the start-up header's DefCurveType calls, which bind the type to the exported C function
// of its name.
//
// Cycle modes say what a curve does before its first and after its last key; the number is
// what curve texts store.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <cstdarg>

class ZuiCurveType {
public:
    enum Flags : unsigned { Tangents = 1, Weights = 2 };
    enum Cycle {
        KeepValue = 0,
        KeepSlope = 1,
        RepeatValue = 2,
        MirrorValue = 3,
        OffsetValue = 4,
        InvalidCycle = 5
    };
    // An evaluation function: the argument count (keys plus 2), the position, the cycle
    // mode, then one pointer per key. The position travels as a double: the script bridge
    // passes the floats of a variable argument list promoted, as C does.
    typedef float (*Function)(int argc, double x, int cycle, ...);

    ZuiCurveType(const ZuiName& name, int kind, int window);

    unsigned flags;
    ZuiName name;
    ZuiName vName;
    ZuiName lTanName;
    ZuiName rTanName;
    int kind;
    int window;
    Function function; // null when no loaded library exports the name

    bool hasTangents() const { return (flags & Tangents) != 0; }

    // Registers a type (the window limited to 5). A name already registered keeps its
    // type object, which takes the new kind, window and function, so that curves holding
    // it never hold a dangling type; "Const" cannot be redefined. Answers the registered
    // type, or null when refused.
    static ZuiCurveType* defCurveType(const ZuiName& name, int kind, int window);
    static ZuiCurveType* refCurveType(const ZuiName& name);
    // 0 .. 4 for the names of the first five cycle modes, 5 for any other name.
    static int refCycle(const ZuiName& name);
    static int clampCycle(int cycle) { return cycle < 0 ? 0 : cycle > 5 ? 5 : cycle; }
    // Copies the n key pointers of an argument list into out, skipping nulls; answers how
    // many were copied.
    static int processKeys(const float** out, int n, va_list args);

    class CurveList {
    public:
        // The list in registration order, made with "Const" on first use.
        static ZuiPArray<ZuiCurveType>& curves();
        static ZuiCurveType* defCurveType(ZuiCurveType* type);
        static ZuiCurveType* refCurveType(const ZuiName& name);
    };

    static const ZuiName cCurveNm;    // "Const"
    static const ZuiName dCurveNm;    // "Hermite": the type of keys added to a plain plug
    static const ZuiName dxCurveNm;   // "JSpline": the type of a new curve of x
    static const ZuiName stepCurveNm; // "Step"
    static ZuiCurveType* cCurve;
    static ZuiCurveType* dCurve;
    static ZuiCurveType* dxCurve;
    static const int dCycle = KeepValue;
    static const ZuiName cycleNames[6];
    // Which of several keys at one frame an exact hit answers (0: the first). Only the
    // curve node changes it, while it re-reads keys; process-wide scratch.
    static int cvInstance;

private:
    void setKind(int kind, int window);
};

// The script built-in that registers a curve type.
extern "C" void DefCurveType(const char* name, int kind, int window);
