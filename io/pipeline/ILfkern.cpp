// The kernel registry and the cumulative tables; the kernels themselves are in
// ILfkernels.cpp.
#include "ILfkern.h"

#include "FLlinks.h"

#include <strings.h>

namespace {

// The registry, created by the first kernel constructed (static objects of another file may
// be constructed before any static object of this one).
FLlinks<ILfkern>& registry() {
    static FLlinks<ILfkern> list(&ILfkern::next, &ILfkern::pred);
    return list;
}

} // namespace

ILfkern::ILfkern(float s) : next(nullptr), pred(nullptr), support(s), step(0), table(nullptr) {
    registry().append(this);
}

ILfkern::~ILfkern() {
    registry().remove(this);
    delete[] table;
}

ILfkern* ILfkern::find(const char* name) {
    if (!name) return nullptr;
    for (ILfkern* k = registry().head; k; k = k->next)
        if (strcasecmp(k->name(), name) == 0) return k;
    return nullptr;
}

void ILfkern::build() {
    float* t = new float[1024];
    step = (support + support) / 1023.0f;
    long double sum = 0;
    for (int i = 0; i < 1024; i++) {
        sum += func(float(i) * step - support);
        t[i] = float(sum);
    }
    table = t;
}

float ILfkern::cumulative(float v) const {
    float p = (v + support) / step;
    if (!(p >= 0)) return 0; // below the support, or not a number
    if (p >= 1023.0f) return table[1023];
    int i = int(p);
    return table[i] + (table[i + 1] - table[i]) * (p - float(i));
}

float ILfkern::integral(float a, float b) {
    std::call_once(m_built, [this] { build(); });
    return cumulative(b) - cumulative(a);
}
