// What the XL fuzz target does with one input, shared with the test that replays the inputs
// the fuzzer kept: the bytes are a whole XL text, compiled in a scope of its own that holds
// a few variables of every type and functions of several signatures; the tree is walked,
// evaluated when it must end soon (no loops, no user calls that may recurse, few texts
// that double, few vectors that grow) and when it names nothing of the global scope (`::`),
// and everything is destroyed again. What an evaluation writes there would outlive the
// input: the inputs after it would start from it, and a text doubled there by each of them
// would grow from input to input until the fuzzer ran out of memory. For the same reason the
// input's scopes do not reach the global scope by plain names: compiling `::name` makes the
// variable there, and a later input's `name += name` would otherwise find and double it.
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

// Visits every node without recursion; answers the count. risky counts the nodes that may
// run long or grow a text without bound.
inline size_t xlFuzzWalk(const xnode* root, size_t* risky = nullptr) {
    size_t n = 0;
    std::vector<const xnode*> work;
    if (root) work.push_back(root);
    while (!work.empty()) {
        const xnode* x = work.back();
        work.pop_back();
        n++;
        xnode::kindname(x->kind);
        if (risky) {
            switch (x->kind) {
            case while_loop:
            case do_loop:
            case for_loop:
            case foreach_loop: // its body runs once per element of a vector that may be huge
                *risky += 1000;
                break;
            case call:
                if (!static_cast<const xfunc*>(x->val.target)->callback) *risky += 1000;
                break;
            case elem_addr: // may grow a vector to 2^24 elements
                *risky += 2;
                break;
            case add_assign:
            case string_concat:
                if (x->vtype() == XL_STRINGT) *risky += 1;
                break;
            default:
                break;
            }
        }
        if (x->val.nested) n += xlFuzzWalk(x->val.nested->tree(), risky);
        for (unsigned i = 0; i < x->children.count(); i++) work.push_back(x->children[i]);
    }
    return n;
}

inline int xlFuzzOne(const uint8_t* data, size_t size) {
    XLsymb parent;
    XLsymb scope;
    scope.setparent(&parent);
    parent.setparent(nullptr);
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
    size_t risky = 0;
    xlFuzzWalk(e.tree(), &risky);
    if (risky < 16 && text.find("::") == std::string::npos) e.eval();
    return rc;
}
