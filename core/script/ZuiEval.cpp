// Evaluation contexts: compile on first use (parse, semantic pass, conversion of the last
// statement to the wanted type, code generation), then evaluate the compiled list as often
// as asked.
#include "ZuiEval.h"

#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

ZuiEval::ZuiEval(ZuiScope* scope, int kind)
    : m_cmplr(new ZuiCmplr), m_scope(scope), m_decoded(nullptr), m_ownScope(0), m_flags(0),
      m_fromFile(0) {
    // A null scope stands for the global one, settled first so that a scope made below is derived
    // from it too.
    if (!m_scope) m_scope = ZuiScope::getGlobal();
    if (kind != -1) {
        m_scope = new ZuiScope(m_scope, kind);
        // Marks the scope as this context's to delete and to clear; a caller's scope keeps its
        // names when the text changes.
        m_ownScope = 1;
    }
}

ZuiEval::~ZuiEval() {
    // The compiled tree goes first: its nodes name symbols of the scope.
    dropDecoded();
    delete m_cmplr;
    if (m_ownScope) delete m_scope;
}

void ZuiEval::setSource(const ZuiName& text, const ZuiName& name) {
    // Only the text is compared, so the same text under another source name keeps the earlier name
    // in its messages.
    if ((m_flags & Compiled) && !m_fromFile && text == m_source) return;
    m_source = text;
    m_fromFile = 0;
    dropDecoded();
    m_cmplr->setSource(text, name);
    m_flags &= ~Compiled;
    if (m_ownScope) m_scope->clear();
}

void ZuiEval::setSource(const char* fileName) {
    ZuiName file(fileName ? fileName : "");
    // The path is compared, not the contents: a file edited under the same path is not compiled
    // again.
    if ((m_flags & Compiled) && m_fromFile && file == m_source) return;
    m_source = file;
    m_fromFile = 1;
    dropDecoded();
    m_cmplr->setSource(fileName);
    m_flags &= ~Compiled;
    if (m_ownScope) m_scope->clear();
}

void ZuiEval::setType(const ZuiType& type) {
    m_wanted = type;
}

ZuiType ZuiEval::getType() {
    if (!(m_flags & Compiled)) compile();
    return m_type;
}

int ZuiEval::compile() {
#if ZU_CHECK_FORK_SHARES
    // Left uncompiled for the evaluating thread.
    if (ZuiThread::inForkShare()) {
        ZuiSys::error("%X%s compiled inside a share of the worker pool\n",
                      m_cmplr->getSourceName().text());
        return -1;
    }
#endif
    dropDecoded();
    // Set before any step can fail, so a bad text is not parsed again at each eval; run then goes
    // by the error count.
    m_flags |= Compiled;
    m_type = ZuiType::null;
    // Stopping with no error counted is no failure: the result is 0 and the type stays null.
    if (m_cmplr->parse(m_scope, nullptr) != 0) return m_cmplr->getErrors() ? -1 : 0;
    if (m_cmplr->semantic() != 0) return m_cmplr->getErrors() ? -1 : 0;
    ZuiExpr** last = nullptr;
    // Keeps the address of the link, not the node, as castto works on a slot. For statements a and
    // b, last ends as &a->next.
    for (ZuiExpr** s = m_cmplr->statementSlot(); *s; s = &(*s)->next) last = s;
    if (last) {
        m_type = (*last)->getType();
        if (m_wanted != ZuiType::null && m_wanted != m_type) {
            m_cmplr->castto(last, m_wanted, 1);
            m_type = m_wanted;
        }
    }
    if (m_cmplr->getErrors() == 0) m_cmplr->ucode();
    return m_cmplr->getErrors() ? -1 : 0;
}

int ZuiEval::run(ZuiValue& value, bool timed, float time, ZuiExpr::Stack* stack, bool* failed) {
    if (!(m_flags & Compiled)) compile();
    // The flag is still clear when compile refused to work in a share of a fork.
    if (!(m_flags & Compiled) || m_cmplr->getErrors()) return -1;
    ZuiExpr* list = m_cmplr->getStatements();
    // With no statements the call succeeds and leaves value and failed as they were.
    if (!list) return 0;
    // Decoded once, at the first eval of what was compiled.
    if (!(m_flags & DecodeTried)) {
        // A null result is valid, so the flag, not the pointer, records the attempt.
        m_decoded = list->decode();
        m_flags |= DecodeTried;
    }
    ZuiExpr::ZuiExContext context;
    if (timed) {
        context.timeSet = 1;
        context.timeValue = time;
    }
    value = list->completeEval(stack, context, m_decoded);
    // A run stopped by an error still returns 0; only this flag tells.
    if (failed) *failed = context.state == 2;
    return 0;
}

void ZuiEval::dropDecoded() {
    ZuiExpr::release(m_decoded);
    m_decoded = nullptr;
    m_flags &= ~unsigned(DecodeTried);
}

int ZuiEval::eval(ZuiValue& value, ZuiExpr::Stack* stack) {
    return run(value, false, 0.0f, stack);
}

int ZuiEval::eval(ZuiValue& value, float time, ZuiExpr::Stack* stack) {
    return run(value, true, time, stack);
}

int ZuiEval::evalChecked(ZuiValue& value, ZuiExpr::Stack* stack) {
    bool failed = false;
    const int r = run(value, false, 0.0f, stack, &failed);
    // A compile failure wins: -1 passes through, and -2 needs r to be 0 with failed set.
    return r != 0 ? r : failed ? -2 : 0;
}
