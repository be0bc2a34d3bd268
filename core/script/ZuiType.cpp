// Type records of the script language: the process-wide hash table that shares them, the
// basic types, derived and qualified types, names, predicates, function argument lists,
// aggregate layout, and the collection of records whose symbol has gone. Types are made and
// collected by one thread at a time; nothing here is locked.
#include "ZuiType.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

ZuiType::Rec ZuiType::s_null = {0, 0, 0, nullptr, nullptr, nullptr, nullptr, true, 0};
const ZuiType ZuiType::null;

namespace {

typedef ZuiType::Rec Rec;

const unsigned nBucket = 127;
Rec* buckets[nBucket];

// The basic type of each kind, made on first use and kept until exit; and the string type.
Rec* basic[ZuiToken::Curve + 1];
Rec* stringRec;

// Size and alignment of the basic type of each kind, on the 64-bit machine.
struct Layout {
    unsigned size, align;
};
const Layout layouts[ZuiToken::Curve + 1] = {
    {0, 0}, // invalid
    {0, 0}, // void
    {1, 1}, // char
    {1, 1}, // unsigned char
    {2, 2}, // short
    {2, 2}, // unsigned short
    {4, 4}, // int
    {4, 4}, // unsigned int
    {8, 8}, // long
    {8, 8}, // unsigned long
    {4, 4}, // float
    {8, 8}, // double
    {8, 8}, // long double
    {8, 8}, // pointer
    {0, 1}, // array
    {4, 4}, // enum
    {8, 8}, // function
    {0, 1}, // struct
    {0, 1}, // union
    {8, 8}, // __plug__
    {8, 8}, // __node__
    {0, 0}, // const
    {0, 0}, // volatile
    {0, 0}, // const volatile
    {0, 0}, // implicit
    {0, 0}, // string: pointer to const char instead
    {0, 0}, // curve
};

// What the destructor of a record's symbol leaves in the record: the record is collected.
ZuiSymbol* const deadSymbol = reinterpret_cast<ZuiSymbol*>(~uintptr_t(0));

unsigned bucketOf(const Rec* base, ZuiId id) {
    return unsigned(((reinterpret_cast<uintptr_t>(base) >> 2) ^ uintptr_t(unsigned(id))) % nBucket);
}

bool isBasic(const Rec* r) {
    return r->id >= 0 && r->id <= ZuiToken::Curve && basic[r->id] == r;
}

// The name symbol of a basic type, which lives as long as the type.
bool namesBasic(const ZuiSymbol* symbol) {
    const Rec* r = symbol->type.rec();
    return r->symbol == symbol && isBasic(r);
}

Rec* intern(ZuiId id, unsigned size, unsigned align, ZuiSymbol* symbol, Rec* base,
            ZuiScope* scope) {
    Rec*& head = buckets[bucketOf(base, id)];
    for (Rec* r = head; r; r = r->next)
        if (r->id == id && r->base == base && r->size == size && r->align == align &&
            r->symbol == symbol)
            return r;
    Rec* r = static_cast<Rec*>(malloc(sizeof(Rec)));
    if (!r) {
        ZuiSys::error("%Ememory allocation failed\n");
        ZuiSys::exit(1);
    }
    // Only a record named by a symbol that may go (a tag, a function) can be collected, and
    // whatever is built on one.
    const bool lasting = (!base || base->lasting) && (!symbol || namesBasic(symbol));
    *r = Rec{id, size, align, symbol, scope, base, head, lasting, 0};
    head = r;
    return r;
}

bool isQualifier(ZuiId id) {
    return id >= ZuiToken::Const && id <= ZuiToken::Implicit;
}

ZuiSymbol* basicSymbol(ZuiId id) {
    return ZuiType::getType(id).getSymbol();
}

unsigned raise(unsigned x, unsigned a) {
    return (x + a - 1) & ~(a - 1);
}

ZuiName typeName(const void* t) {
    return static_cast<const ZuiType*>(t)->getName();
}
ZuiName typeShortName(const void* t) {
    return static_cast<const ZuiType*>(t)->getShortName();
}

struct Registrar {
    Registrar() {
        ZuiMessageHooks& h = ZuiSys::messageHooks();
        h.typeName = typeName;
        h.typeShortName = typeShortName;
    }
} registrar;

} // namespace

ZuiType::ZuiType(ZuiId id, unsigned size, unsigned align, ZuiSymbol* symbol, const ZuiType* base,
                 ZuiScope* scope)
    : m_rec(intern(id, size, align, symbol, base ? base->m_rec : nullptr, scope)) {}

ZuiSymbol* ZuiType::getSymbol() const {
    return m_rec->symbol == deadSymbol ? nullptr : m_rec->symbol;
}

unsigned ZuiType::nbRecords() {
    unsigned n = 0;
    for (Rec* head : buckets)
        for (Rec* r = head; r; r = r->next) n++;
    return n;
}

ZuiType ZuiType::getType(ZuiId id) {
    if (id == ZuiToken::String) {
        if (!stringRec) stringRec = getType(ZuiToken::Char).qualify(ZuiToken::Const).ptrTo().m_rec;
        return ZuiType(stringRec);
    }
    if (id == ZuiToken::Invalid) return null;
    if (id < 0 || id > ZuiToken::Curve) {
        ZuiSys::error("%Xno basic type of kind %d\n", id);
        return null;
    }
    if (!basic[id]) {
        const ZuiName& name = ZuiToken::getTokenName(id);
        ZuiSymbol* s =
            ZuiScope::getGlobal()->install(ZuiToken(id, ZuiSrc(), name), ZuiScope::Types);
        Rec* r = intern(id, layouts[id].size, layouts[id].align, s, nullptr, nullptr);
        r->lasting = true;
        basic[id] = r;
        s->type = ZuiType(r);
    }
    return ZuiType(basic[id]);
}

void ZuiType::symbolDestroyed(ZuiSymbol* symbol, const ZuiType& type) {
    Rec* r = type.m_rec;
    if (r == &s_null || r->symbol != symbol) return;
    // Basic types live until exit: they only forget the name symbol.
    r->symbol = isBasic(r) ? nullptr : deadSymbol;
}

void ZuiType::collect() {
    // Records whose symbol died, then every record built on one of them (pointers to them,
    // arrays of them, functions returning them, qualified forms), whose base would dangle.
    std::unordered_set<Rec*> dead;
    bool more = true;
    while (more) {
        more = false;
        for (Rec* head : buckets)
            for (Rec* r = head; r; r = r->next)
                if (!r->lasting && !dead.count(r) &&
                    (r->symbol == deadSymbol || (r->base && dead.count(r->base)))) {
                    dead.insert(r);
                    more = true;
                }
    }
    if (dead.empty()) return;
    // A record that a symbol is still typed with stays, and so do the records below it.
    std::unordered_set<Rec*> kept;
    for (Rec* r : dead)
        if (r->holders)
            for (Rec* b = r; b && dead.count(b) && kept.insert(b).second; b = b->base) {
            }
    std::vector<Rec*> order;
    for (Rec*& head : buckets) {
        for (Rec** link = &head; *link;) {
            Rec* r = *link;
            if (dead.count(r) && !kept.count(r)) {
                *link = r->next;
                order.push_back(r);
            } else {
                link = &r->next;
            }
        }
    }
    // A record kept gives up its member scope now: what is declared there went with the
    // struct's name, and could hold the record itself (a typedef of a pointer to it).
    std::vector<ZuiScope*> scopes;
    for (Rec* r : kept) {
        if (r->scope) scopes.push_back(r->scope);
        r->scope = nullptr;
    }
    // Deleting a member scope may destroy further symbols and collect again: every record
    // freed here is out of the table already, and no symbol holds it.
    for (Rec* r : order) {
        if (r->scope) delete r->scope;
        free(r);
    }
    for (ZuiScope* scope : scopes) delete scope;
}

// Derived types.

ZuiType ZuiType::ptrTo() const {
    const Layout& l = layouts[ZuiToken::Pointer];
    return ZuiType(
        intern(ZuiToken::Pointer, l.size, l.align, basicSymbol(ZuiToken::Pointer), m_rec, nullptr));
}

ZuiType ZuiType::arrayOf(unsigned count) const {
    return ZuiType(intern(ZuiToken::Array, count * m_rec->size, m_rec->align,
                          basicSymbol(ZuiToken::Array), m_rec, nullptr));
}

ZuiType ZuiType::plugOf() const {
    const Layout& l = layouts[ZuiToken::Plug];
    return ZuiType(
        intern(ZuiToken::Plug, l.size, l.align, basicSymbol(ZuiToken::Plug), m_rec, nullptr));
}

ZuiType ZuiType::func(ZuiSymbol* args) const {
    const Layout& l = layouts[ZuiToken::Function];
    return ZuiType(intern(ZuiToken::Function, l.size, l.align, args, m_rec, nullptr));
}

ZuiType ZuiType::qualify(ZuiId q) const {
    if (!isQualifier(q)) {
        ZuiSys::error("%X%k is not a type qualifier\n", q);
        return *this;
    }
    ZuiId id = m_rec->id;
    if (id == q || id == ZuiToken::Function) return *this;
    if (isQualifier(id) && m_rec->base) {
        // implicit absorbs the others; const and volatile together make const volatile.
        ZuiId both = (id == ZuiToken::Implicit || q == ZuiToken::Implicit)
                         ? ZuiToken::Implicit
                         : ZuiToken::ConstVolatile;
        return ZuiType(m_rec->base).qualify(both);
    }
    if (id == ZuiToken::Array && m_rec->base) {
        // An array qualifies its elements. The result is the record that arrayOf makes of
        // the qualified element type, so that equal array types stay one record.
        ZuiType elem = ZuiType(m_rec->base).qualify(q);
        return ZuiType(intern(ZuiToken::Array, m_rec->size, m_rec->align,
                              basicSymbol(ZuiToken::Array), elem.m_rec, nullptr));
    }
    return ZuiType(intern(q, m_rec->size, m_rec->align, nullptr, m_rec, nullptr));
}

ZuiType ZuiType::unQual() const {
    return isQualifier(m_rec->id) && m_rec->base ? ZuiType(m_rec->base) : *this;
}

ZuiType ZuiType::deref() const {
    ZuiType u = unQual();
    switch (u.getId()) {
    case ZuiToken::Pointer:
    case ZuiToken::Array:
    case ZuiToken::Plug:
        return u.m_rec->base ? ZuiType(u.m_rec->base) : u;
    default:
        return u;
    }
}

ZuiType ZuiType::arrayToPtr() const {
    if (!isArray()) return *this;
    ZuiType r = deref().ptrTo();
    ZuiId id = m_rec->id;
    if (id == ZuiToken::Const || id == ZuiToken::ConstVolatile) r = r.qualify(ZuiToken::Const);
    if (id == ZuiToken::Volatile || id == ZuiToken::ConstVolatile)
        r = r.qualify(ZuiToken::Volatile);
    return r;
}

ZuiType ZuiType::sign() const {
    switch (m_rec->id) {
    case ZuiToken::UChar:
        return getType(ZuiToken::Char);
    case ZuiToken::UShort:
        return getType(ZuiToken::Short);
    case ZuiToken::UInt:
        return getType(ZuiToken::Int);
    case ZuiToken::ULong:
        return getType(ZuiToken::Long);
    default:
        return *this;
    }
}

ZuiType ZuiType::unSign() const {
    switch (m_rec->id) {
    case ZuiToken::Char:
        return getType(ZuiToken::UChar);
    case ZuiToken::Short:
        return getType(ZuiToken::UShort);
    case ZuiToken::Int:
        return getType(ZuiToken::UInt);
    case ZuiToken::Long:
        return getType(ZuiToken::ULong);
    default:
        return *this;
    }
}

// Names.

namespace {

const char* qualifierWord(ZuiId id) {
    switch (id) {
    case ZuiToken::Const:
        return "const";
    case ZuiToken::Volatile:
        return "volatile";
    default:
        return "const volatile";
    }
}

// The tag of a struct pointed to by a plug's pointer, when it begins with two underscores:
// the plug kinds of their own (image plugs are plugs of pointer to __image).
bool plugKindName(const ZuiType& plug, ZuiName* out) {
    ZuiType p = plug.getBase();
    if (p.getId() != ZuiToken::Pointer) return false;
    ZuiType s = p.getBase().unQual();
    ZuiSymbol* tag = s.getSymbol();
    if (s.getId() != ZuiToken::Struct || !tag) return false;
    const char* t = tag->name.text();
    if (t[0] != '_' || t[1] != '_') return false;
    *out = ZuiName(t + 2);
    return true;
}

// The basic types of the kinds that are built on another type (pointer, array, function,
// plug, qualifiers) or on a tag (struct, union) are named by their kind alone.
bool bareKind(const Rec* r) {
    switch (r->id) {
    case ZuiToken::Struct:
    case ZuiToken::Union:
        return isBasic(r);
    case ZuiToken::Pointer:
    case ZuiToken::Array:
    case ZuiToken::Function:
    case ZuiToken::Plug:
    case ZuiToken::Const:
    case ZuiToken::Volatile:
    case ZuiToken::ConstVolatile:
    case ZuiToken::Implicit:
        return !r->base;
    default:
        return false;
    }
}

ZuiName kindName(const ZuiType& t) {
    if (ZuiSymbol* s = t.getSymbol()) return s->name;
    ZuiId id = t.getId();
    return id >= 0 && id < ZuiToken::nbToken ? ZuiToken::getTokenName(id) : ZuiName::getString(id);
}

} // namespace

ZuiName ZuiType::getName() const {
    ZuiType base = getBase();
    ZuiId id = bareKind(m_rec) ? ZuiToken::Invalid : m_rec->id;
    switch (id) {
    case ZuiToken::Pointer:
        return "pointer to " + base.getName();
    case ZuiToken::Array:
        if (m_rec->size == 0 || base.getSize() == 0) return "array of " + base.getName();
        return ZuiName("array [") + int(m_rec->size / base.getSize()) + "] of " + base.getName();
    case ZuiToken::Function: {
        std::string s = base.getShortName().text();
        s += " (*)(";
        ZuiSymbol* f = getSymbol();
        for (ZuiSymbol* a = f ? f->members : nullptr; a; a = a->next) {
            s += a->type.getShortName().text();
            if (a->next) s += ", ";
        }
        if (isVarArg())
            s += ", ...)";
        else if (isCntArg())
            s += ", ....)";
        else
            s += ")";
        return ZuiName(s.c_str());
    }
    case ZuiToken::Struct:
    case ZuiToken::Union: {
        ZuiName n(id == ZuiToken::Struct ? "struct " : "union ");
        ZuiScope* outer = m_rec->scope ? m_rec->scope->getParent() : nullptr;
        if (outer) {
            ZuiName outerName = outer->getName();
            if (!outerName.isNull()) n = n + outerName + "::";
        }
        ZuiSymbol* tag = getSymbol();
        return tag ? n + tag->name : n;
    }
    case ZuiToken::Plug: {
        ZuiName kind;
        if (plugKindName(*this, &kind)) return kind;
        return base.getName() + " curve";
    }
    case ZuiToken::Node:
        return ZuiName("node");
    case ZuiToken::Const:
    case ZuiToken::Volatile:
    case ZuiToken::ConstVolatile:
        if (base.getId() == ZuiToken::Pointer || base.getId() == ZuiToken::Array)
            return base.getName() + " " + qualifierWord(id);
        return ZuiName(qualifierWord(id)) + " " + base.getName();
    case ZuiToken::Implicit:
        return "implicit " + base.getName();
    default:
        return kindName(*this);
    }
}

ZuiName ZuiType::getShortName() const {
    ZuiType base = getBase();
    ZuiId id = bareKind(m_rec) ? ZuiToken::Invalid : m_rec->id;
    switch (id) {
    case ZuiToken::Pointer: {
        std::string stars;
        ZuiType t = *this;
        for (; t.getId() == ZuiToken::Pointer && t.m_rec->base; t = t.getBase()) stars += '*';
        return t.getShortName().addSep(ZuiName(stars.c_str()), ' ');
    }
    case ZuiToken::Array: {
        std::string dims;
        ZuiType t = *this;
        for (; t.getId() == ZuiToken::Array && t.m_rec->base; t = t.getBase()) {
            unsigned elem = t.getBase().getSize();
            if (t.getSize() == 0 || elem == 0)
                dims += "[]";
            else
                dims += "[" + std::to_string(t.getSize() / elem) + "]";
        }
        return t.getShortName() + dims.c_str();
    }
    case ZuiToken::Plug: {
        ZuiName kind;
        if (plugKindName(*this, &kind)) return kind;
        return base.getShortName() + " curve";
    }
    case ZuiToken::Const:
    case ZuiToken::Volatile:
    case ZuiToken::ConstVolatile:
        if (base.getId() == ZuiToken::Pointer || base.getId() == ZuiToken::Array)
            return base.getShortName() + " " + qualifierWord(id);
        return ZuiName(qualifierWord(id)) + " " + base.getShortName();
    case ZuiToken::Implicit:
        return "implicit " + base.getShortName();
    default:
        return getName();
    }
}

ZuiName ZuiType::getSimpleTypeName(ZuiId id, int article) {
    const ZuiName& n = ZuiToken::getTokenName(id);
    if (!article) return n;
    const char* vowels = "aeiou";
    for (const char* v = vowels; *v; v++)
        if (n.text()[0] == *v) return "an " + n;
    return "a " + n;
}

// Predicates.

ZuiType ZuiType::valueKind() const {
    ZuiType t = unQual();
    if (t.getId() == ZuiToken::Plug && t.m_rec->base) t = ZuiType(t.m_rec->base).unQual();
    return t;
}

int ZuiType::isArithmetic() const {
    ZuiId id = valueKind().getId();
    return id >= ZuiToken::Char && id <= ZuiToken::LongDouble;
}
int ZuiType::isNumeric() const {
    return isArithmetic();
}
int ZuiType::isInt() const {
    ZuiId id = valueKind().getId();
    return id >= ZuiToken::Char && id <= ZuiToken::ULong;
}
int ZuiType::isFloat() const {
    ZuiId id = valueKind().getId();
    return id >= ZuiToken::Float && id <= ZuiToken::LongDouble;
}
int ZuiType::isDouble() const {
    return valueKind().getId() == ZuiToken::Double;
}
int ZuiType::isString() const {
    ZuiType t = valueKind();
    if (t.getId() != ZuiToken::Pointer && t.getId() != ZuiToken::Array) return 0;
    return t.getBase().unQual().getId() == ZuiToken::Char;
}
int ZuiType::isPtr() const {
    return valueKind().getId() == ZuiToken::Pointer;
}
int ZuiType::isArray() const {
    return valueKind().getId() == ZuiToken::Array;
}
int ZuiType::isAddr() const {
    ZuiId id = valueKind().getId();
    return id == ZuiToken::Pointer || id == ZuiToken::Array;
}
int ZuiType::isFunc() const {
    return valueKind().getId() == ZuiToken::Function;
}
int ZuiType::isStruct() const {
    return valueKind().getId() == ZuiToken::Struct;
}
int ZuiType::isUnion() const {
    return valueKind().getId() == ZuiToken::Union;
}
int ZuiType::isAggregate() const {
    ZuiId id = unQual().getId();
    return id == ZuiToken::Struct || id == ZuiToken::Union;
}
int ZuiType::isPlug() const {
    return unQual().getId() == ZuiToken::Plug;
}
int ZuiType::isSigned() const {
    switch (unQual().getId()) {
    case ZuiToken::Char:
    case ZuiToken::Short:
    case ZuiToken::Int:
    case ZuiToken::Long:
    case ZuiToken::Float:
    case ZuiToken::Double:
        return 1;
    default:
        return 0;
    }
}
int ZuiType::isVarArg() const {
    ZuiSymbol* s = getSymbol();
    return m_rec->id == ZuiToken::Function && s && (s->flags & ZuiSymbol::VarArg) ? 1 : 0;
}
int ZuiType::isCntArg() const {
    ZuiSymbol* s = getSymbol();
    return m_rec->id == ZuiToken::Function && s && (s->flags & ZuiSymbol::CntArg) ? 1 : 0;
}

int ZuiType::isCompatible(const ZuiType& other) const {
    if (*this == other) return 1;
    if (isAddr()) {
        // The records one level below, as they are: qualifiers and plugs count.
        if (!other.isAddr() || !m_rec->base || !other.m_rec->base) return 0;
        return ZuiType(m_rec->base).isCompatible(ZuiType(other.m_rec->base));
    }
    return isArithmetic() && other.isArithmetic() ? 1 : 0;
}

// Function types.

void ZuiType::setVarArg() {
    ZuiSymbol* s = getSymbol();
    if (m_rec->id != ZuiToken::Function || !s) {
        ZuiSys::error("%Xcannot set vararg qualifier to non-function type\n");
        return;
    }
    s->flags |= ZuiSymbol::VarArg;
}

void ZuiType::setCntArg() {
    ZuiSymbol* s = getSymbol();
    if (m_rec->id != ZuiToken::Function || !s) {
        ZuiSys::error("%Xcannot set cntarg qualifier to non-function type\n");
        return;
    }
    s->flags |= ZuiSymbol::CntArg;
}

ZuiSymbol* ZuiType::addArg(const ZuiToken& name, const ZuiType& type, ZuiExpr* defaultValue) {
    ZuiSymbol* f = getSymbol();
    if (m_rec->id != ZuiToken::Function || !f) {
        ZuiSys::error("%LIcannot add argument to non-function type\n", &name.src);
        return nullptr;
    }
    ZuiSymbol* a = new ZuiSymbol(name);
    a->type = type;
    if (defaultValue) {
        defaultValue->ref();
        a->defaultValue = defaultValue;
    }
    ZuiSymbol** link = &f->members;
    while (*link) link = &(*link)->next;
    a->linkAt(link);
    return a;
}

namespace {

// The arguments of a function type, when it is one.
ZuiSymbol* firstArg(const ZuiType& t) {
    ZuiSymbol* f = t.getId() == ZuiToken::Function ? t.getSymbol() : nullptr;
    return f ? f->members : nullptr;
}

bool isImplicitArg(const ZuiSymbol* a) {
    return a->type.getId() == ZuiToken::Implicit;
}
bool isPlainArg(const ZuiSymbol* a) {
    return !isImplicitArg(a);
}
bool hasDefault(const ZuiSymbol* a) {
    return a->defaultValue != nullptr;
}

int countArgs(const ZuiType& t, bool (*pick)(const ZuiSymbol*)) {
    int n = 0;
    for (ZuiSymbol* a = firstArg(t); a; a = a->next)
        if (pick(a)) n++;
    return n;
}

ZuiSymbol* nthArg(const ZuiType& t, int i, bool (*pick)(const ZuiSymbol*)) {
    if (i < 0) return nullptr;
    for (ZuiSymbol* a = firstArg(t); a; a = a->next)
        if (pick(a) && i-- == 0) return a;
    return nullptr;
}

} // namespace

int ZuiType::getNbArg() const {
    return countArgs(*this, isPlainArg);
}
int ZuiType::getNbImplicitArg() const {
    return countArgs(*this, isImplicitArg);
}
int ZuiType::getNbDefaultArg() const {
    return countArgs(*this, hasDefault);
}
ZuiSymbol* ZuiType::getArg(int i) const {
    return nthArg(*this, i, isPlainArg);
}
ZuiSymbol* ZuiType::getImplicitArg(int i) const {
    return nthArg(*this, i, isImplicitArg);
}
ZuiSymbol* ZuiType::getDefaultArg(int i) const {
    return nthArg(*this, i, hasDefault);
}
int ZuiType::isDefaultArg(int i) const {
    ZuiSymbol* a = getArg(i);
    return a && a->defaultValue ? 1 : 0;
}

// Aggregates.

ZuiSymbol* ZuiType::addField(const ZuiToken& name, const ZuiType& type) {
    ZuiId id = m_rec->id;
    ZuiSymbol* tag = getSymbol();
    if ((id != ZuiToken::Struct && id != ZuiToken::Union) || !tag) {
        ZuiSys::error("%LIcannot add field to non-aggregate type\n", &name.src);
        return nullptr;
    }
    if (ZuiSymbol* old = findField(name, ReportFound, nullptr)) return old;

    ZuiSymbol* prev = tag->members; // the field declared just before
    ZuiSymbol* f = new ZuiSymbol(name);
    f->type = type;
    f->offset = 0;
    f->linkAt(&tag->members);

    // A type without alignment (void, a bare qualifier) is placed like a byte.
    unsigned align = type.getAlign() ? type.getAlign() : 1;
    unsigned size = type.getSize();
    if (id == ZuiToken::Union) {
        // Rounded to the alignment like a struct, so that arrays of the union keep every
        // member aligned and the layout is the C one.
        if (align > m_rec->align) m_rec->align = align;
        if (size > m_rec->size) m_rec->size = size;
        m_rec->size = raise(m_rec->size, m_rec->align);
    } else if (!prev) {
        m_rec->align = align;
        m_rec->size = size;
    } else {
        if (align > m_rec->align) m_rec->align = align;
        f->offset = raise(prev->offset + prev->type.getSize(), align);
        m_rec->size = raise(f->offset + size, m_rec->align);
    }
    return f;
}

ZuiSymbol* ZuiType::findField(const ZuiToken& name, ErrorMode mode, const ZuiName* typeName) const {
    ZuiType u = unQual();
    if (u.getId() != ZuiToken::Struct && u.getId() != ZuiToken::Union) {
        ZuiSys::error("%LIcannot get field from non-aggregate type\n", &name.src);
        return nullptr;
    }
    ZuiSymbol* tag = u.getSymbol();
    for (ZuiSymbol* f = tag ? tag->members : nullptr; f; f = f->next) {
        if (f->name != name.name) continue;
        if (mode == ReportFound)
            ZuiSys::error("%LEmember %s is already defined\n", &name.src, name.name.text());
        return f;
    }
    if (mode == ReportMissing) {
        ZuiName owner = typeName ? *typeName : getName();
        ZuiSys::error("%LE%s doesn't have a member %s\n", &name.src, owner.text(),
                      name.name.text());
    }
    return nullptr;
}

// Code generation.

int ZuiType::getSuffix() const {
    switch (valueKind().getId()) {
    case ZuiToken::Void:
        return 0;
    case ZuiToken::Char:
    case ZuiToken::UChar:
        return 1;
    case ZuiToken::Short:
    case ZuiToken::UShort:
        return 2;
    case ZuiToken::Int:
    case ZuiToken::UInt:
        return 3;
    case ZuiToken::Float:
        return 4;
    case ZuiToken::Double:
        return 5;
    // The 64-bit word: long, addresses and handles.
    case ZuiToken::Long:
    case ZuiToken::ULong:
    case ZuiToken::Pointer:
    case ZuiToken::Array:
    case ZuiToken::Function:
    case ZuiToken::Struct:
    case ZuiToken::Union:
    case ZuiToken::Node:
        return 7;
    default:
        ZuiSys::error("%Xcan't get suffix for type %T\n", this);
        return 3;
    }
}

ZuiType ZuiType::asArg(int keepFloat) const {
    ZuiType u = unQual();
    switch (u.getId()) {
    case ZuiToken::Void:
        return getType(ZuiToken::Void);
    case ZuiToken::Char:
    case ZuiToken::UChar:
    case ZuiToken::Short:
    case ZuiToken::UShort:
    case ZuiToken::Int:
    case ZuiToken::UInt:
        return getType(ZuiToken::Int);
    case ZuiToken::Long:
    case ZuiToken::ULong:
        return getType(ZuiToken::Long);
    case ZuiToken::Float:
        return getType(keepFloat ? ZuiToken::Float : ZuiToken::Double);
    case ZuiToken::Double:
        return getType(ZuiToken::Double);
    case ZuiToken::Pointer:
    case ZuiToken::Array:
    case ZuiToken::Struct:
    case ZuiToken::Union:
        return *this;
    case ZuiToken::Plug: {
        // A plug of a pointer to an aggregate is passed as the plug itself (image plugs).
        ZuiType v = u.getBase();
        ZuiType pv = v.unQual();
        if (pv.getId() == ZuiToken::Pointer && pv.getBase().isAggregate()) return *this;
        return v.asArg(keepFloat);
    }
    default:
        ZuiSys::error("%Xcan't process argument type %T\n", this);
        return getType(ZuiToken::Int);
    }
}
