// What the fuzz target does with one input, shared with the test that replays the inputs
// the fuzzer kept: the bytes are a script text, parsed in a scope of its own; the trees are
// then walked, copied, turned into argument lists and released, and everything made is
// destroyed again.
#pragma once

#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"

#include <cstddef>
#include <cstdint>

struct ParseOutcome {
    int result;      // what parse answered
    unsigned errors; // the errors counted by the compiler
};

inline ParseOutcome parseBytes(const uint8_t* data, size_t size) {
    ZuiScope* scope = new ZuiScope(nullptr, 0);
    ParseOutcome out;
    {
        ZuiCmplr c;
        c.setSource(ZuiName::getString(reinterpret_cast<const char*>(data), unsigned(size)),
                    ZuiName("fuzz"));
        out.result = c.parse(scope, nullptr);
        out.errors = c.getErrors();
        if (ZuiExpr* list = c.getStatements()) {
            ZuiPArray<const ZuiExpr> nodes;
            list->getAllChildren(nodes);
            for (const ZuiExpr* n : nodes) {
                n->getSource(nullptr);
                // Calls as the semantic pass sees them.
                if (n->id == ZuiToken::LParen && n->left && n->right) {
                    ZuiExpr* args = ZuiCmplr::cExprToArgList(new ZuiExpr(*n->right, 1));
                    if (args) args->unref();
                }
            }
            ZuiExpr::findFirstExpr(list, nullptr);
            ZuiExpr::findLastExpr(list, nullptr);
            ZuiExpr* copy = new ZuiExpr(*list, 1);
            copy->unref();
        }
    }
    // The scope keeps the scopes of the texts it included.
    delete scope;
    return out;
}
