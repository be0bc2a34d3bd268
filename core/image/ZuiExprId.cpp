// The identity parts of expressions (ZuiExprId.h).
#include "ZuiExprId.h"

#include "ZuiMDA.h"
#include "ZuiPlug.h"

#include <cstdio>

namespace {

// Appends v formatted by fmt. snprintf returns the length the full text needs, so the count is cut
// to the 63 characters that fit in buf, and a negative result appends nothing.
void appendNumber(std::string& out, const char* fmt, double v) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

} // namespace

void ZuiExprId::appendValue(std::string& out, ZuiPlug* dep) {
    // Written before the type is looked at, so a plug of a type without a case below still leaves
    // a lone '@'.
    out += '@';
    if (dep->isSource()) {
        const ZuiName t = dep->asExpr();
        out.append(t.text(), t.length());
        return;
    }
    switch (dep->getType()) {
    case ZuiPlug::IntType:
        out += std::to_string(dep->asInt());
        break;
    case ZuiPlug::FloatType:
        appendNumber(out, "%.7g", double(dep->asFloat()));
        break;
    case ZuiPlug::DoubleType:
        appendNumber(out, "%.16g", dep->asDouble());
        break;
    case ZuiPlug::StringType: {
        const ZuiName s = dep->asString();
        out.append(s.text(), s.length());
        break;
    }
    default:
        break;
    }
}

std::string ZuiExprId::values(ZuiPlug* expr) {
    std::string out;
    const ZuiPArray<ZuiPlug>& deps = expr->getDependencies();
    // Null entries in the list are skipped and leave no '@'.
    for (unsigned i = 0; i < deps.getCount(); i++)
        if (deps[i]) appendValue(out, deps[i]);
    return out;
}

ZuiName ZuiExprId::of(const ZuiName& text, ZuiPlug* expr) {
    std::string part(text.text(), text.length());
    // The values join the text before bounding, so the digest covers them even when the text alone
    // passes MaxKept.
    part += values(expr);
    return bound(part);
}

ZuiName ZuiExprId::of(ZuiPlug* expr) {
    return of(expr->asExpr(), expr);
}

ZuiName ZuiExprId::bound(const std::string& part) {
    if (part.size() <= MaxKept) return ZuiName::getString(part.c_str(), unsigned(part.size()));
    // The digest takes a 32-bit length; no expression text comes near 4 GB.
    unsigned long long d[3] = {0, 0, 0};
    // Clamped because a plain cast would wrap: a length of 2^32 + 5 would digest only 5 bytes.
    const size_t n = part.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : part.size();
    ZuiMDA::tiger192(reinterpret_cast<const unsigned char*>(part.data()), unsigned(n), d);
    // Three 64-bit words of 16 digits each, plus the terminator. A shortened part thus has 4096 +
    // 1 + 48 = 4145 characters.
    char digest[49];
    std::snprintf(digest, sizeof digest, "%016llx%016llx%016llx", d[0], d[1], d[2]);
    std::string shortened(part, 0, MaxKept);
    shortened += '#';
    shortened += digest;
    return ZuiName::getString(shortened.c_str(), unsigned(shortened.size()));
}

ZuiName ZuiExprId::bound(const ZuiName& part) {
    return bound(std::string(part.text(), part.length()));
}
