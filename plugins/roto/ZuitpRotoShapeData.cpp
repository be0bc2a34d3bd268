// ZuitpRotoShape's readers of the shape-data tokens (ZuitpRotoShape.h): the layer order, the
// bones with their centres, and the colours. Every field is converted in place with an end
// pointer on the token; an index is checked against the shapes before use.
#include "ZuiAnim.h"
#include "ZuiSys.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The fields of a token, each up to the next ',' or the token's end.
struct Fields {
    const char* at;
    const char* end;
    bool more() const { return at < end; }
    // The next field as a whole decimal number; false for none.
    bool integer(long& v) {
        const std::string f = next();
        char* stop = nullptr;
        v = std::strtol(f.c_str(), &stop, 10);
        return !f.empty() && stop != f.c_str();
    }
    double real() { return std::strtod(next().c_str(), nullptr); }
    std::string next() { return upTo(','); }
    std::string upTo(char c) {
        const char* stop = static_cast<const char*>(std::memchr(at, c, size_t(end - at)));
        const std::string f(at, stop ? stop : end);
        at = stop ? stop + 1 : end;
        return f;
    }
};

} // namespace

void ZuitpRotoShape::setLayer(const char* token) {
    const char* end = token + std::strlen(token);
    const char* comma = static_cast<const char*>(std::memchr(token, ',', size_t(end - token)));
    if (!comma) return;
    Fields f{comma + 1, end};
    const size_t n = m_shapes.size();
    std::vector<int> order;
    std::vector<bool> seen(n, false);
    for (size_t i = 0; i < n && f.more(); i++) {
        long v = 0;
        if (!f.integer(v) || v < 0 || size_t(v) >= n || seen[size_t(v)]) {
            ZuiSys::error("%E%N - corrupted input data (layer)\n", this);
            return;
        }
        seen[size_t(v)] = true;
        order.push_back(int(v));
    }
    if (order.size() != n) {
        ZuiSys::error("%E%N - corrupted input data (layer)\n", this);
        return;
    }
    m_layerOrder = order;
    for (size_t l = 0; l < n; l++) m_shapes[size_t(order[l])]->layer = int(l);
}

void ZuitpRotoShape::createBone(const char* token) {
    const char* end = token + std::strlen(token);
    const char* at = token;
    if (at < end && *at == 'b') at++;
    if (at == end) return;
    const bool still = *at == 't';
    if (still) at++;
    Fields f{at, end};
    long s = 0, autoCenter = 0, count = 0;
    const long n = long(m_shapes.size());
    if (!f.integer(s) || s < 0 || s >= n) {
        ZuiSys::error("%E%N - corrupted input data (bone)\n", this);
        return;
    }
    ZuitpRSList* e = m_shapes[size_t(s)];
    f.integer(autoCenter);
    e->autoCenter = int(autoCenter);
    if (still) {
        e->centerX = float(f.real());
        e->centerY = float(f.real());
    } else {
        std::string x = f.upTo('@'), y = f.upTo('@');
        e->centerKeys(0).loadString(&x[0]);
        e->centerKeys(1).loadString(&y[0]);
        e->centerAnimated = 1;
        if (f.more() && *f.at == ',') f.at++;
    }
    f.integer(count);
    for (long k = 0; k < count && f.more(); k++) {
        long c = 0;
        // A child must be another shape without a parent, and not one of s's ancestors.
        if (!f.integer(c) || c < 0 || c >= n || m_shapes[size_t(c)]->parent ||
            e->tplookforparnet(m_shapes[size_t(c)])) {
            ZuiSys::error("%E%N - corrupted input data (bone)\n", this);
            return;
        }
        e->tpbuildChild(m_shapes[size_t(c)]);
    }
}

void ZuitpRotoShape::setColors(const char* token) {
    const char* end = token + std::strlen(token);
    Fields f{token, end};
    const std::string head = f.next();
    long s = -1;
    if (head.size() > 2) {
        char* stop = nullptr;
        s = std::strtol(head.c_str() + 2, &stop, 10);
        if (stop == head.c_str() + 2) s = -1;
    }
    if (s < 0 || s >= long(m_shapes.size())) {
        ZuiSys::error("%E%N - corrupted input data (colors)\n", this);
        return;
    }
    for (float& c : m_shapes[size_t(s)]->colorValues) c = f.more() ? float(f.real()) : c;
}
