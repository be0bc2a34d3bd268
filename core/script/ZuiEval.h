// Evaluation contexts: script text compiled once and evaluated as often as asked. An
// operator that takes an expression (per pixel, per channel, per frame) makes a context in
// a scope nested in its node's scope, binds its own C variables into that scope as script
// variables (ZuiScope::defExternVar), sets the wanted result type and the text, and calls
// eval for every value it needs; animation curves and command execution use it the same
// way. A text is compiled at its first use and again only when it changes; a text that fails
// to compile fails every eval at once, without repeating its messages.
//
// Evaluating on worker threads. A per-pixel operator evaluates on every worker of a fork of
// the worker pool at once (ZuiThread::m_fork). This is safe when:
//   - each worker has its own context, its own scope for it (nested in the node's scope, so
//     that the node's plugs and the script's functions are still found) with the worker's
//     own C variables bound in it, and its own ZuiExpr::Stack (or passes none: each thread
//     has a default stack of its own);
//   - every context is compiled (compile or getType) on the evaluating thread before the
//     fork: compiling touches tables that all threads share (types, constants of the global
//     scope, bindings of extern functions);
//   - the text reads and writes only the worker's variables and its own locals, and only
//     reads variables of enclosing scopes; script functions may be called from any number of
//     workers at once (each call has locals of its own on its thread), and so may C
//     functions that are themselves safe to call so;
//   - the text neither reads nor writes plugs, nor builds nodes: the graph belongs to the
//     evaluating thread, which is waiting for the fork.
// Errors met on a worker are reported and counted as anywhere else. Debug and sanitizer
// builds (ZU_CHECK_FORK_SHARES) report as internal errors, and refuse, a plug write, a plug
// evaluation, a node made or moved or a plug connected in a share of a fork, and a context
// compiled there.
#pragma once

#include "ZuiExpr.h"
#include "ZuiName.h"
#include "ZuiType.h"
#include "ZuiValue.h"

class ZuiCmplr;
class ZuiScope;

class ZuiEval {
public:
    // With kind -1 the text is compiled in the scope itself; any other kind makes a scope of
    // the context's own from it (kind 0 nested in it, any other kind a peer of it).
    ZuiEval(ZuiScope* scope, int kind);
    ~ZuiEval();
    ZuiEval(const ZuiEval&) = delete;
    ZuiEval& operator=(const ZuiEval&) = delete;

    // The expression text and the source name of its messages. The same text again (equal
    // texts are one name) keeps what was compiled; another makes the context compile anew,
    // and a scope of its own loses the names the previous text declared.
    void setSource(const ZuiName& text, const ZuiName& name);
    // The same for a script file given by its path.
    void setSource(const char* fileName);
    // The type the result is converted to (the invalid type: none). Set it before the first
    // eval: it does not make the context compile again.
    void setType(const ZuiType& type);
    // The type of the result, compiling first when needed.
    ZuiType getType();
    // 0, or -1 when errors were counted. A context is compiled once per text, whatever the
    // outcome. Not in a share of a fork (see above).
    int compile();
    // Evaluates (compiling first when needed) on the stack given, the default one when null:
    // 0 with the value stored, -1 when the text failed to compile.
    int eval(ZuiValue& value, ZuiExpr::Stack* stack = nullptr);
    // The same at an explicit time.
    int eval(ZuiValue& value, float time, ZuiExpr::Stack* stack = nullptr);
    // As eval, and -2 when the run was stopped by an error (the value is then not the
    // expression's): for callers that put something else in its place.
    int evalChecked(ZuiValue& value, ZuiExpr::Stack* stack = nullptr);

    ZuiScope* getScope() const { return m_scope; }
    ZuiCmplr* getCompiler() const { return m_cmplr; }
    bool isCompiled() const { return (m_flags & Compiled) != 0; }

private:
    enum : unsigned { Compiled = 0x1, DecodeTried = 0x2 };
    int run(ZuiValue& value, bool timed, float time, ZuiExpr::Stack* stack, bool* failed = nullptr);
    void dropDecoded();

    ZuiName m_source;
    ZuiCmplr* m_cmplr;
    ZuiType m_type;   // the result's type
    ZuiType m_wanted; // the wanted type, invalid for none
    ZuiScope* m_scope;
    // The compiled list decoded at its first eval (null when it is walked as a tree).
    ZuiExpr::Decoded* m_decoded;
    int m_ownScope;
    unsigned m_flags;
    int m_fromFile;
};
