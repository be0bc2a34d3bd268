// Test helper for XL: compiles a text in a scope, evaluates it and keeps the status, the
// value and everything printed meanwhile.
#pragma once

#include "XLexpr.h"
#include "XLsymb.h"
#include "stderr_capture.h"
#include "xnode.h"

#include <string>
#include <vector>

struct XLrun {
    int rc;
    float value;
    std::string messages;
    XLexpr expr;

    XLrun(const char* text, XLsymb* scope) {
        StderrCapture capture;
        rc = expr.compile(text, scope, 0, 0);
        value = rc == 0 ? expr.eval() : 0.0f;
        messages = capture.text();
    }
    const xnode* root() const { return expr.tree(); }
    std::string text() const { return static_cast<const char*>(root()->val.value.p); }
    std::vector<float> vec() const {
        const xvector* v = static_cast<const xvector*>(root()->val.value.p);
        return std::vector<float>(v->data(), v->data() + v->count());
    }
};
