// Writing plugs: plain values, texts and expressions, connections set as values, and the
// invalidation and notification that a new value sends downstream.
#include "ZuiPlugParts.h"

#include "ZuiClassName.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiLex.h"
#include "ZuiMath.h"
#include "ZuiNode.h"
#include "ZuiSafeSave.h"
#include "ZuiScope.h"
#include "ZuiStack.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unistd.h>
#include <vector>

using namespace ZuiPlugParts;

namespace {

// The NoInterrupt scopes open on this thread.
thread_local int quietScopes = 0;

} // namespace

// A count and not a flag, so that scopes nest: with two open and one closed it is 1, and unset
// still raises no interrupt on this thread.
ZuiPlug::NoInterrupt::NoInterrupt() {
    quietScopes++;
}

ZuiPlug::NoInterrupt::~NoInterrupt() {
    quietScopes--;
}

// ---------------------------------------------------------------------------------------
// Writing

void ZuiPlug::setError(int on) {
    ZuiVPtr* h = m_vptr;
    // Only a change of state goes on to the owner, so its error count stays balanced: an error set
    // twice and cleared once adds 1 and takes 1 away.
    if (h->has(ZuiVPtr::Error) == (on != 0)) return;
    h->mark(ZuiVPtr::Error, on != 0);
    if (ZuiNode* owner = h->updater ? h->updater->getOwner() : nullptr)
        owner->addError(on ? 1 : -1);
}

// Several plugs may share one holder, so the dependents of each sharer that has some are
// invalidated, not only those of this plug. One already invalid is passed over.
void ZuiPlug::unsetDependents() {
    ZuiPArray<ZuiPlug>& sharers = m_vptr->withDependents;
    for (unsigned i = 0; i < sharers.getCount(); i++) {
        ZuiPlug* s = sharers[i];
        for (unsigned j = 0; j < s->m_dependents.getCount(); j++) {
            ZuiPlug* d = s->m_dependents[j];
            if (d->isValid()) d->unset();
        }
    }
}

void ZuiPlug::unset() {
    ZuiVPtr* h = m_vptr;
    if (!h->has(ZuiVPtr::Valid) || (h->typeWord & ZuiVPtr::Compiling)) return;
    if (refusedInShare(this, "write")) return;
    // What depends on a plug of a deep graph is invalidated on a fresh segment of stack.
    if (ZuiStack::low()) {
        // Nothing has been marked yet, so the second call starts from the same state and does the
        // whole work.
        if (ZuiStack::onSegment([this] { unset(); }) != 0) noStackLeft(this);
        return;
    }
    // Cleared before the dependents are visited: a chain that leads back here then ends at the
    // test at the top instead of running round.
    h->mark(ZuiVPtr::Valid, false);
    setError(0);
    unsetDependents();
    // A dying plug is no change a render in progress must stop for (a node replaced while
    // a frame is evaluated, a puller going away), nor one made in a NoInterrupt scope; the plugs
    // that depend on it are invalidated above and raise the request themselves.
    if ((m_flags & Interrupt) && !(m_flags & Dying) && !quietScopes) ZuiNode::setInterrupt();
}

void ZuiPlug::notifySharers() {
    ZuiVPtr* h = m_vptr;
    unsigned n = h->notifyList.getCount();
    if (n == 1) {
        ZuiPlug* p = h->notifyList[0];
        if (ZuiNode* owner = p->getOwner()) owner->notify(p);
    } else if (n > 1) {
        // The loop runs over a copy, so a notify that changes the holder's list does not disturb
        // it; a plug that has moved to another holder by its turn is skipped.
        ZuiPArray<ZuiPlug> copy(h->notifyList);
        for (ZuiPlug* p : copy)
            if (ZuiNode* owner = p->m_vptr == h ? p->getOwner() : nullptr) owner->notify(p);
    }
}

// Finishes a write whose value or text is already in the holder. With keepValid the Valid mark
// stays as it is, and dependents are invalidated only if it is set.
void ZuiPlug::setVal(int keepValid) {
    ZuiVPtr* h = m_vptr;
    setError(0);
    if (!keepValid) {
        h->mark(ZuiVPtr::Forced, false);
        if (h->has(ZuiVPtr::Valid)) unsetDependents();
        if (h->type() == StringType) {
            h->mark(ZuiVPtr::Valid, true);
            const char* t = h->text.text();
            h->value.s = t;
            // The text ":a" becomes an expression, left invalid until evaluated; "::a" is the
            // plain text ":a", pointing one character into the stored text; ":" alone is plain.
            if (!(m_flags & Literal) && t[0] == ':' && t[1]) {
                if (t[1] == ':') {
                    h->value.s = t + 1;
                } else {
                    h->value.s = ZuiName::null;
                    h->setExpression(true);
                    h->mark(ZuiVPtr::Valid, false);
                }
            }
        } else {
            h->mark(ZuiVPtr::Valid, !h->isExpression());
        }
    } else if (h->has(ZuiVPtr::Valid)) {
        unsetDependents();
    }
    notifySharers();
    // The holder is read from the plug again, so the mark lands on the one it has after the owners
    // were notified.
    m_vptr->mark(ZuiVPtr::Modified, true);
}

// Drops the holder's expression before a plain value is stored.
void ZuiPlug::dropExpression() {
    ZuiVPtr* h = m_vptr;
    if (!h->isExpression()) return;
    h->setExpression(false);
    // The number left by the expression may equal the one about to be stored. Forced makes
    // storeNumber count that as a change: an expression that gave 3, followed by set(3), still
    // reaches setVal, which clears the mark.
    h->mark(ZuiVPtr::Forced, true);
    if (h->updater) h->updater->removeAllDependencies(0);
    unCompile();
}

// Converts v to the holder's type and stores it if that changes the value; argType serves only the
// null pointer case and the error message. True when a value was stored and setVal has run.
template <class T> bool ZuiPlug::storeNumber(T v, ZuiId argType) {
    if (refusedInShare(this, "write")) return false;
    // The plug lets go of its input first, so that the write replaces the inherited or connected
    // value.
    if (m_flags & Reference) {
        if (m_flags & Inherit)
            setInherit(0);
        else
            disconnect(0);
    }
    dropExpression();
    ZuiVPtr* h = m_vptr;
    bool forced = h->has(ZuiVPtr::Forced);
    bool stored = false;
    switch (h->type()) {
    case IntType: {
        int x = zuiToInt(double(v));
        if (x != h->value.i || forced) h->value.i = x, stored = true;
        break;
    }
    case FloatType: {
        // Compared after narrowing, so writing the double 0.1 twice to a float plug stores it
        // once. NaN equals nothing and counts as a change each time; -0.0 over 0.0 does not.
        float x = float(v);
        if (!(x == h->value.f) || forced) h->value.f = x, stored = true;
        break;
    }
    case DoubleType: {
        double x = double(v);
        if (!(x == h->value.d) || forced) h->value.d = x, stored = true;
        break;
    }
    case PointerType:
        // An int 0 stands for the null pointer; any other number, 0.0 included, falls through to
        // the error.
        if (argType == IntType && v == 0) {
            if (h->value.p || forced) h->value.p = nullptr, stored = true;
            break;
        }
        [[fallthrough]];
    default:
        psetError(argType);
        return false;
    }
    // The same value again only makes the plug valid: nothing downstream is invalidated or
    // notified.
    if (!stored) {
        h->mark(ZuiVPtr::Valid, true);
        return false;
    }
    setVal(0);
    return true;
}

void ZuiPlug::set(int v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, IntType);
}

void ZuiPlug::set(float v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, FloatType);
}

void ZuiPlug::set(double v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, DoubleType);
}

void ZuiPlug::set(void* p) {
    if ((m_flags & Forward) && m_input) return m_input->set(p);
    if (refusedInShare(this, "write")) return;
    ZuiVPtr* h = m_vptr;
    if (h->type() != PointerType) {
        psetError(PointerType);
        return;
    }
    // Only null over a valid null is skipped. Another pointer goes through setVal even when it
    // equals the stored one.
    if (!p && h->has(ZuiVPtr::Valid) && !h->value.p && !h->isExpression()) return;
    dropExpression();
    m_vptr->value.p = p;
    setVal(0);
}

void ZuiPlug::set(const ZuiName& s) {
    if ((m_flags & Forward) && m_input) return m_input->set(s);
    if (refusedInShare(this, "write")) return;
    if ((m_flags & Reference) && m_input) {
        // Writing the name of the present input changes nothing and keeps the connection. In a
        // string plug the first character is left out of the comparison, so ":a" matches an input
        // named a.
        ZuiName named = s;
        if (getType() == StringType && !s.isNull()) named = ZuiName(s.text() + 1);
        if (!s.isNull() && named == m_input->m_name) return;
        if (m_flags & Inherit)
            setInherit(0);
        else
            disconnect(0);
    }
    ZuiVPtr* h = m_vptr;
    ZuiId t = h->type();
    if (t == IntType || t == FloatType || t == DoubleType || t == PointerType) {
        ZuiName text = s;
        // One leading colon is optional in a numeric or pointer plug: ":a+b" and "a+b" store the
        // same text.
        if (s.text()[0] == ':' && s.text()[1] != ':') text = ZuiName(s.text() + 1);
        if (text != h->text) text = trimBlanks(text);
        if (h->isExpression()) {
            if (text == h->text && !h->has(ZuiVPtr::Forced)) return;
            if (h->updater) h->updater->removeAllDependencies(0);
            unCompile();
        }
        h->text = text;
        // Even "3" is kept as an expression and evaluated later. A null text leaves none, and
        // setVal then marks the last stored value valid.
        h->setExpression(!text.isNull());
        setVal(0);
    } else if (t == StringType) {
        if (s == h->text && !h->has(ZuiVPtr::Forced)) {
            if (!h->isExpression()) h->mark(ZuiVPtr::Valid, true);
            return;
        }
        h->text = s;
        h->reindex();
        // setVal only turns the expression state on, so it is turned off here; otherwise "b"
        // written over ":a" would still count as an expression.
        if (h->isExpression()) {
            h->setExpression(false);
            if (h->updater) h->updater->removeAllDependencies(0);
            unCompile();
        }
        setVal(0);
    } else {
        psetError(StringType);
    }
}

void ZuiPlug::set(ZuiPlug* q) {
    if (!q) return;
    // An expression is copied as text, so this plug evaluates it for itself instead of taking the
    // present value of q.
    if (q->isExpression()) {
        set(q->m_vptr->text);
        return;
    }
    // The value is read from q as this plug's own type, so the conversion happens on the reading
    // side.
    switch (getType()) {
    case IntType:
        set(q->asInt());
        break;
    case FloatType:
        set(q->asFloat());
        break;
    case DoubleType:
        set(q->asDouble());
        break;
    case PointerType:
        set(q->asPtr());
        break;
    case StringType:
        set(q->asString());
        break;
    default:
        break;
    }
}

void ZuiPlug::evalError(ZuiId type) {
    ZuiSys::error("%Ecan't evaluate %P as %s\n", this, zuiSimpleTypeName(type));
}

void ZuiPlug::psetError(ZuiId type) {
    ZuiSys::error("%Ecan't set %P to %s\n", this, zuiSimpleTypeName(type));
}
