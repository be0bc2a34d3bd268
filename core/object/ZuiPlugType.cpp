// The registry of plug types: a pending list that look-ups drain, defining each kind's script
// type in the global scope, and the initialised list that look-ups search, newest first.
#include "ZuiPlugType.h"

#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"

namespace {

// Constant-initialised, so that plug types constructed at library load find them ready.
ZuiPlugType* pending;
ZuiPlugType* initialised;

} // namespace

ZuiPlugType::ZuiPlugType(const ZuiName& name) : m_name(name), m_next(pending) {
    pending = this;
}

ZuiPlugType::~ZuiPlugType() {}

void ZuiPlugType::initTypes() {
    while (ZuiPlugType* t = pending) {
        pending = t->m_next;
        ZuiType type = t->getType();
        ZuiScope::getGlobal()->defType(t->m_name, type);
        t->m_type = type;
        // The aggregate that plugs of the kind point at records the kind in an int field.
        ZuiType u = type.deref();
        if (u.isAddr()) {
            ZuiType v = u.deref();
            if (v.isAggregate()) {
                ZuiToken field(ZuiToken::Identifier, ZuiSrc(), ZuiName("plugType"));
                ZuiSymbol* f = v.findField(field, ZuiType::Silent, nullptr);
                if (!f) f = v.unQual().addField(field, ZuiType::getType(ZuiToken::Int));
                if (f) f->value.ptr = t;
            }
        }
        t->m_next = initialised;
        initialised = t;
    }
}

ZuiType ZuiPlugType::findType(const ZuiName& className) {
    initTypes();
    for (ZuiPlugType* t = initialised; t; t = t->m_next)
        if (t->plugClassName() == className) return t->m_type;
    return ZuiType::null;
}

ZuiType ZuiPlugType::findType(const ZuiPlug* p) {
    if (!p) return ZuiType::null;
    initTypes();
    ZuiName className = p->className();
    ZuiType type = ZuiType::null;
    for (ZuiPlugType* t = initialised; t && type == ZuiType::null; t = t->m_next)
        if (t->plugClassName() == className) type = t->m_type;
    if (type == ZuiType::null) {
        ZuiId id = p->getType();
        ZuiType value = id == ZuiPlug::PointerType ? ZuiType::getType(ZuiToken::Void).ptrTo()
                                                   : ZuiType::getType(id);
        type = value.plugOf();
    }
    if (!p->getFlag(ZuiPlug::Global)) type = type.qualify(ZuiToken::Const);
    return type;
}
