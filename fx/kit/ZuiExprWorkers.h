// The per-worker expression set of the per-pixel expression operators (ColorX, LayerX,
// WarpX, DisplaceX): each worker of a fork evaluates the operator's expressions in a scope of
// its own, with its own evaluators, its own evaluation stack and its own copies of the
// variables the expressions read (r, g, b, a, z, x, y, ...), so that no two workers share
// mutable evaluation state (ZuiEval.h says what a worker may run).
//
// Use, from the operator's node:
//   - construct with the variable names, in the order the pixel loop fills them, and the
//     number of expressions:  ZuiExprWorkers m_workers{{"a", "b", "g", "r", "z", "x", "y"}, 5};
//   - on the evaluating thread, before every fork (and at bgnExec), call
//         m_workers.prepare(exprPlugs, count);
//     with the expression plugs (their current texts, ZuiPlug::asExpr; a null plug is an
//     unused slot) and the number of workers the fork will run. It (re)builds the sets when
//     their count differs, gives every evaluator the current text (a changed text compiles
//     anew, an unchanged one keeps what was compiled), compiles each of them there and then,
//     and brings every plug the expressions read up to date, so that no worker compiles or
//     starts a plug evaluation (DECISIONS 8). A message about a text names the plug's full
//     path, ".evaluator" and the worker's number from 1;
//   - fork with ZuiThread::m_fork(fn, arg, count): worker `self->index` uses set(index),
//     writes the pixel's values into set(index).vars() and calls set(index).eval(n, v) for
//     each expression it computes. eval answers false when the expression failed (it did not
//     compile, or its run stopped at an error); the caller then keeps the channel's input
//     value;
//   - an unchanged text keeps its compiled code, which refers to the script variables of the
//     plugs it reads: an operator whose texts read plugs calls clear() whenever its analysis
//     runs again, so that a plug deleted (and perhaps made again) since is looked up anew.
#pragma once

#include "ZuiExpr.h"
#include "ZuiName.h"

#include <initializer_list>
#include <vector>

class ZuiEval;
class ZuiPlug;
class ZuiScope;

// One worker's scope, evaluators, stack and variables.
class ZuiExprWorker {
public:
    ZuiExprWorker(ZuiScope* parent, const std::vector<ZuiName>& varNames, int nExprs);
    ~ZuiExprWorker();
    ZuiExprWorker(const ZuiExprWorker&) = delete;
    ZuiExprWorker& operator=(const ZuiExprWorker&) = delete;

    // The variables, in the order of the names; the expressions read them directly.
    float* vars() { return m_vars.data(); }
    // Expression n at the variables' current values: true with v set, false when it failed.
    bool eval(int n, float& v);
    ZuiEval* evaluator(int n) const { return m_evals[size_t(n)]; }

private:
    ZuiScope* m_scope;
    std::vector<ZuiEval*> m_evals;
    std::vector<float> m_vars; // sized once: the scope holds their addresses
    ZuiExpr::Stack m_stack;
};

class ZuiExprWorkers {
public:
    ZuiExprWorkers(std::initializer_list<const char*> varNames, int nExprs);
    ~ZuiExprWorkers();
    ZuiExprWorkers(const ZuiExprWorkers&) = delete;
    ZuiExprWorkers& operator=(const ZuiExprWorkers&) = delete;

    // See above. `exprs` holds nExprs plugs (null for an unused slot) of the node whose scope
    // the worker scopes nest in (the first non-null plug's owner).
    void prepare(ZuiPlug* const* exprs, int count);
    // The sets made by the last prepare.
    int getCount() const { return int(m_workers.size()); }
    ZuiExprWorker& set(int k) { return *m_workers[size_t(k)]; }
    // Deletes every set.
    void clear();

private:
    std::vector<ZuiName> m_varNames;
    int m_nExprs;
    std::vector<ZuiExprWorker*> m_workers;
    std::vector<ZuiName> m_texts; // the texts the sets were given, per expression
};
