// What the XL fuzz target does with one input, shared with the test that replays the inputs
// the fuzzer kept: the bytes are a whole XL text, compiled in a scope of its own that holds
// a few variables of every type and functions of several signatures; the tree is walked
// and everything is destroyed again.
#pragma once

#include "XLexpr.h"
#include "XLsymb.h"
#include "xnode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline void xlFuzzNop(void*, int, const void*) {}

// Visits every node without recursion; answers the count.
inline size_t xlFuzzWalk(const xnode* root) {
    size_t n = 0;
    std::vector<const xnode*> work;
    if (root) work.push_back(root);
    while (!work.empty()) {
        const xnode* x = work.back();
        work.pop_back();
        n++;
        xnode::kindname(x->kind);
        if (x->val.nested) n += xlFuzzWalk(x->val.nested->tree());
        for (unsigned i = 0; i < x->children.count(); i++) work.push_back(x->children[i]);
    }
    return n;
}

inline int xlFuzzOne(const uint8_t* data, size_t size) {
    XLsymb parent;
    XLsymb scope;
    scope.setparent(&parent);
    parent.set("a", 1, 0);
    parent.set("v", 1, 0);
    parent.set("v", 2, 1);
    char** s = parent.ptr_s("s", 1, nullptr);
    std::free(*s);
    *s = strdup("blur1");
    parent.define("d", "a + 1");
    parent.define("loop", "loop * 2");
    parent.deffunc("f", "fs", 2, 0, xlFuzzNop, nullptr, nullptr, nullptr);
    parent.deffunc("g", "+fq", 5, 1, xlFuzzNop, nullptr, nullptr, nullptr);
    parent.deffunc("h", "*v", 3, 8, xlFuzzNop, nullptr, nullptr, nullptr);
    parent.deffunc("k", "k", 0, 2, xlFuzzNop, nullptr, nullptr, nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    XLexpr e;
    int rc = e.compile(text.c_str(), &scope, 0, 0);
    xlFuzzWalk(e.tree());
    return rc;
}
