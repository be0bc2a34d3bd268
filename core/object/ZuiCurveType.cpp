// The registry of curve types and the names of the cycle modes.
#include "ZuiCurveType.h"

#include "ZuiSys.h"

// Holds the process-wide list of curve types, which other code extends by name, kind and window. A
// definition builds a new type object and hands it to the list, which either keeps it or copies
// its settings into the type already registered under that name. The list is made on first use and
// starts with the constant type, so cCurve is null until curves() has run once.
const ZuiName ZuiCurveType::cCurveNm("Const");
const ZuiName ZuiCurveType::dCurveNm("Hermite");
const ZuiName ZuiCurveType::dxCurveNm("JSpline");
const ZuiName ZuiCurveType::stepCurveNm("Step");
ZuiCurveType* ZuiCurveType::cCurve = nullptr;
ZuiCurveType* ZuiCurveType::dCurve = nullptr;
ZuiCurveType* ZuiCurveType::dxCurve = nullptr;
const ZuiName ZuiCurveType::cycleNames[6] = {ZuiName("KeepValue"),   ZuiName("KeepSlope"),
                                             ZuiName("RepeatValue"), ZuiName("MirrorValue"),
                                             ZuiName("OffsetValue"), ZuiName("InvalidCycle")};
int ZuiCurveType::cvInstance = 0;

ZuiCurveType::ZuiCurveType(const ZuiName& n, int k, int w)
    : flags(0), name(n), vName(n + ZuiName("V")), lTanName(n + ZuiName("LTan")),
      rTanName(n + ZuiName("RTan")), kind(0), window(0), function(nullptr) {
    setKind(k, w);
    function = reinterpret_cast<Function>(ZuiSys::findSymbol(name.text(), nullptr));
}

void ZuiCurveType::setKind(int k, int w) {
    kind = k;
    // A window above 5 is cut down, so 8 is stored as 5.
    window = w > 5 ? 5 : w;
    flags = k == 3 ? Weights : k == 4 ? Tangents : k == 5 ? Tangents | Weights : 0;
}

ZuiPArray<ZuiCurveType>& ZuiCurveType::CurveList::curves() {
    // Lives until the process ends, with every type registered.
    static ZuiPArray<ZuiCurveType>* list = [] {
        auto* l = new ZuiPArray<ZuiCurveType>;
        cCurve = new ZuiCurveType(cCurveNm, 0, 3);
        l->append(cCurve);
        return l;
    }();
    return *list;
}

ZuiCurveType* ZuiCurveType::CurveList::refCurveType(const ZuiName& name) {
    for (ZuiCurveType* t : curves())
        if (t->name == name) return t;
    return nullptr;
}

// Takes ownership of type, which is either kept or deleted, so callers must go on with the
// returned pointer. A redefinition changes the old object in place, and pointers to it stay valid.
ZuiCurveType* ZuiCurveType::CurveList::defCurveType(ZuiCurveType* type) {
    ZuiCurveType* old = refCurveType(type->name);
    if (!old) {
        curves().append(type);
        return type;
    }
    if (old == cCurve) {
        ZuiSys::error("%Ethe curve type %s cannot be redefined\n", type->name.text());
        delete type;
        return nullptr;
    }
    old->setKind(type->kind, type->window);
    old->function = type->function;
    delete type;
    return old;
}

ZuiCurveType* ZuiCurveType::defCurveType(const ZuiName& name, int kind, int window) {
    ZuiCurveType* t = CurveList::defCurveType(new ZuiCurveType(name, kind, window));
    if (t && name == dCurveNm) dCurve = t;
    if (t && name == dxCurveNm) dxCurve = t;
    return t;
}

ZuiCurveType* ZuiCurveType::refCurveType(const ZuiName& name) {
    return CurveList::refCurveType(name);
}

int ZuiCurveType::refCycle(const ZuiName& name) {
    // Stops before the sixth name, so "RepeatValue" gives 2 and an unknown name falls through to
    // InvalidCycle.
    for (int i = 0; i < 5; i++)
        if (cycleNames[i] == name) return i;
    return InvalidCycle;
}

// Packs the non-null pointers at the front of out, which needs room for n. With n = 3 and the
// arguments a, null, b it stores a, b and returns 2.
int ZuiCurveType::processKeys(const float** out, int n, va_list args) {
    int count = 0;
    for (int i = 0; i < n; i++)
        if (const float* k = va_arg(args, const float*)) out[count++] = k;
    return count;
}

extern "C" void DefCurveType(const char* name, int kind, int window) {
    // Refused before a type is built, so this entry point cannot add a nameless type.
    if (!name || !*name) {
        ZuiSys::error("%Ea curve type needs a name\n");
        return;
    }
    ZuiCurveType::defCurveType(ZuiName(name), kind, window);
}
