// Curve plugs sampled into tables over a variable of their node. The colour nodes whose
// settings are curves of a variable of their own (HueCurves over `xhue`) bind a member float
// into the node's scope (ZuiScope::defExternVar), give each curve plug the flags that keep
// it an expression and run it again at every read (ZuiPlug::NoFold | ZuiPlug::XFunction),
// and, when their identity is evaluated, step the variable over [0, 1) here; their pixel
// passes read only the tables, never an expression.
#pragma once

#include "ZuiPlug.h"

// For i from 0 to n - 1: sets `var` to i / n, then reads each of the `count` plugs as a float
// in order and stores the value as entry i of its table (tables[k] has n entries). Leaves
// `var` at the last sample. Runs on the evaluating thread: the plugs' expressions read `var`.
inline void zuitpSampleCurves(float& var, ZuiPlug* const* plugs, float* const* tables, int count,
                              int n) {
    for (int i = 0; i < n; i++) {
        var = float(i) / float(n);
        for (int k = 0; k < count; k++) tables[k][i] = plugs[k]->asFloat();
    }
}
