// The per-worker expression sets (ZuiExprWorkers.h).
#include "ZuiExprWorkers.h"

#include "ZuiEval.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiToken.h"
#include "ZuiType.h"

#include <string>

ZuiExprWorker::ZuiExprWorker(ZuiScope* parent, const std::vector<ZuiName>& varNames, int nExprs)
    : m_scope(new ZuiScope(parent, 0)), m_vars(varNames.size(), 0.0f) {
    const ZuiType floatType = ZuiType::getType(ZuiToken::Float);
    for (size_t k = 0; k < varNames.size(); k++)
        m_scope->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), varNames[k]), floatType,
                              &m_vars[k]);
    for (int n = 0; n < nExprs; n++) {
        // A scope of its own in the worker's, for what its text declares.
        ZuiEval* e = new ZuiEval(m_scope, 0);
        e->setType(floatType);
        m_evals.push_back(e);
    }
}

ZuiExprWorker::~ZuiExprWorker() {
    for (ZuiEval* e : m_evals) delete e;
    delete m_scope;
}

bool ZuiExprWorker::eval(int n, float& v) {
    ZuiValue value;
    value.bits = 0;
    if (m_evals[size_t(n)]->evalChecked(value, &m_stack) != 0) return false;
    v = value.f;
    return true;
}

ZuiExprWorkers::ZuiExprWorkers(std::initializer_list<const char*> varNames, int nExprs)
    : m_nExprs(nExprs) {
    for (const char* name : varNames) m_varNames.push_back(ZuiName(name));
}

ZuiExprWorkers::~ZuiExprWorkers() {
    clear();
}

void ZuiExprWorkers::clear() {
    for (ZuiExprWorker* w : m_workers) delete w;
    m_workers.clear();
    m_texts.clear();
}

void ZuiExprWorkers::prepare(ZuiPlug* const* exprs, int count) {
    ZuiNode* node = nullptr;
    for (int n = 0; n < m_nExprs && !node; n++)
        if (exprs[n]) node = exprs[n]->getOwner();
    if (!node) return;
    if (count < 1) count = 1;
    // What the texts read is made current first, before the sets are looked at: reading it may
    // have the node analyse its expressions anew, which clears the sets.
    for (int n = 0; n < m_nExprs; n++) {
        if (!exprs[n]) continue;
        const ZuiPArray<ZuiPlug>& deps = exprs[n]->getDependencies();
        for (unsigned i = 0; i < deps.getCount(); i++)
            if (deps[i]) deps[i]->asVoid();
    }
    if (count != getCount()) {
        clear();
        for (int k = 0; k < count; k++)
            m_workers.push_back(new ZuiExprWorker(node->getScope(), m_varNames, m_nExprs));
        m_texts.assign(size_t(m_nExprs), ZuiName());
    }
    for (int n = 0; n < m_nExprs; n++) {
        ZuiPlug* p = exprs[n];
        if (!p) continue;
        const ZuiName text = p->asExpr();
        // The sets keep what they compiled of an unchanged text.
        if (text != m_texts[size_t(n)] || m_texts[size_t(n)].isNull()) {
            m_texts[size_t(n)] = text;
            const std::string path = std::string(p->getFullPathName().text()) + ".evaluator";
            for (int k = 0; k < count; k++) {
                ZuiEval* e = m_workers[size_t(k)]->evaluator(n);
                e->setSource(text, ZuiName((path + std::to_string(k + 1)).c_str()));
                if (!e->isCompiled()) e->compile();
            }
        }
    }
}
