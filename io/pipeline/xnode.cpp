// The expression node and its value record: construction, what a node owns and how it is
// freed, kind names, and the integer value of a constant's text.
#include "xnode.h"

#include "XLexpr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

void* xnode::default_object = nullptr;

const char* XLvtypename(int vtype) {
    static const char* const names[] = {"void",    "int",    "float", "string",
                                        "pointer", "vector", "image"};
    return vtype >= 0 && vtype <= 6 ? names[vtype] : "unknown";
}

xvalue::xvalue() : vtype(0), owns_value(0), target(nullptr), nested(nullptr) {
    value.p = nullptr;
}

xvalue::~xvalue() {
    release();
}

void xvalue::release() {
    if (owns_value && value.p) {
        if (vtype == XL_STRINGT || vtype == XL_IMAGE)
            std::free(value.p);
        else if (vtype == XL_VECTOR)
            delete static_cast<xvector*>(value.p);
    }
    owns_value = 0;
    value.p = nullptr;
    delete nested;
    nested = nullptr;
    native_args.clear();
}

xnode::xnode() : kind(0), lazy(0), precedence(0) {
    val.vtype = XL_FLOATT;
}

xnode::~xnode() {
    // Children are deleted from a work list of this destructor rather than by recursion,
    // so a tree of any depth is freed in bounded stack. Each node taken from the list gives
    // up its children to the list before it is deleted.
    if (!children.count()) return;
    std::vector<xnode*> work;
    for (unsigned i = children.count(); i-- > 0;) work.push_back(children[i]);
    children.clear();
    while (!work.empty()) {
        xnode* n = work.back();
        work.pop_back();
        for (unsigned i = n->children.count(); i-- > 0;) work.push_back(n->children[i]);
        n->children.clear();
        delete n;
    }
}

void xnode::insertchild(unsigned at, xnode* c) {
    unsigned n = children.count();
    if (at > n) at = n;
    children.append(c);
    for (unsigned i = n; i > at; i--) children.set(i, children[i - 1]);
    children.set(at, c);
}

xnode* xnode::replacechild(unsigned i, xnode* c) {
    xnode* old = children[i];
    children.set(i, c);
    return old;
}

const char* xnode::kindname(int kind) {
    switch (kind) {
#define XL_KIND(name, number)                                                                      \
    case number:                                                                                   \
        return #name;
#include "xkinds.def"
#undef XL_KIND
    default:
        return "";
    }
}

uint32_t xnode::atol(const char* text) {
    uint32_t v = 0;
    if (!text) return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (int i = 2; i < 10 && std::isxdigit(static_cast<unsigned char>(text[i])); i++) {
            int c = static_cast<unsigned char>(text[i]);
            v = v * 16 + uint32_t(std::isdigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    }
    if (text[0] == '0' && !std::strpbrk(text + 1, "89")) {
        for (const char* p = text + 1; std::isdigit(static_cast<unsigned char>(*p)); p++)
            v = v * 8 + uint32_t(*p - '0');
        return v;
    }
    for (const char* p = text; std::isdigit(static_cast<unsigned char>(*p)); p++)
        v = v * 10 + uint32_t(*p - '0');
    return v;
}
