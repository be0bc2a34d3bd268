// XL scopes: variables and functions in hashed buckets, the global scope, and the look-up of
// a function by its name and the letters of a call's arguments.
#include "XLsymb.h"

#include "FLmem.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// The tables are allocated on first insertion, so a null table means no entries. Insertion,
// look-up and every walk over a table must use the same one of these counts.
const int kVarBuckets = 15;
const int kFuncBuckets = 63;

// Records come from two fixed-size pools that live as long as the process: the global
// scope is never destroyed and may outlast every static object.
FLmem* symbolPool() {
    static FLmem* pool = new FLmem(sizeof(xsymb), 32);
    return pool;
}
FLmem* functionPool() {
    static FLmem* pool = new FLmem(sizeof(xfunc), 32);
    return pool;
}

char* copy(const char* s) {
    return s ? strdup(s) : nullptr;
}

// The name hash of both tables; letters hash alike in either case.
uint32_t namehash(const char* name) {
    // Masking with 0xDF clears the case bit, and the low four bits of the running hash pick the
    // next multiplier. For "ab" or "AB": 65 * 61 = 3965, whose low bits are 13, then 66 * 7 = 462
    // gives 4427, which is variable bucket 2 and function bucket 17. Functions depend on this
    // folding because their names are compared without regard to case; variables sharing a bucket
    // are still told apart by strcmp.
    static const uint32_t P[16] = {61, 59, 53, 47, 43, 41, 37, 31, 29, 23, 17, 13, 11, 7, 3, 1};
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++)
        h += uint32_t(int32_t(int8_t(*c & 0xDF))) * P[h & 15];
    return h;
}

// Appends a record at the end of its bucket's list.
template <class R> void append(R** bucket, R* r) {
    // Adding at the end keeps a bucket in insertion order, which matters because findfunc takes
    // the first full match it meets. A null prev marks the head of the list, and unlink relies on
    // that.
    r->next = nullptr;
    r->prev = nullptr;
    if (!*bucket) {
        *bucket = r;
        return;
    }
    R* last = *bucket;
    while (last->next) last = last->next;
    last->next = r;
    r->prev = last;
}

// The match is one-way: a channel parameter takes a float or string argument, but a float or
// string parameter does not take a channel letter.
bool agrees(char sig, char arg) {
    return sig == arg || ((sig == 'q' || sig == 'Q') && (arg == 'f' || arg == 's'));
}

// Gives 1 for a full match over n letters and one less for each mismatch; if either text ends
// early, one more is taken off and the count stops there. "ff" against "fs" gives 0, and "fsv"
// against "vv" gives -2. Stopping at a terminator also keeps the reads inside both texts.
int score(const char* sig, const char* args, int n) {
    int s = 1;
    for (int i = 0; i < n; i++) {
        if (!sig[i] || !args[i]) return s - 1;
        if (!agrees(sig[i], args[i])) s--;
    }
    return s;
}

const char* lettername(char c) {
    switch (c) {
    case 'f':
        return "float";
    case 's':
        return "string";
    case 'v':
        return "vector";
    case 'I':
        return "image";
    case 'q':
    case 'Q':
        return "channel";
    default:
        return "unknown";
    }
}

} // namespace

// ---- records ----------------------------------------------------------------------------

xsymb::xsymb(const char* n, float value)
    : next(nullptr), prev(nullptr), string(nullptr), define(nullptr), name(copy(n)), type(3),
      quoted(0), pointer(nullptr) {
    // A new variable starts with one element, so index 0 is readable as soon as the record exists.
    values.append(value);
}

xsymb::~xsymb() {
    std::free(string);
    std::free(define);
    std::free(name);
}

void* xsymb::operator new(size_t size) {
    void* p = symbolPool()->alloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void xsymb::operator delete(void* p, size_t size) {
    symbolPool()->free(p, size);
}

// The names, signature and file are copied and owned by the record, while data is kept as a bare
// pointer. The line is stored one higher than in the source position, and 0 stands for no
// position.
xfunc::xfunc(const char* n, const char* sig, int rt, int fl, XLcallback cb, const char* cv,
             const XLsrc* where, const void* d)
    : next(nullptr), prev(nullptr), name(copy(n)), signature(copy(sig ? sig : "")),
      context_var(copy(cv)), rettype(rt), flags(fl), callback(cb), scope(nullptr), body(nullptr),
      params(nullptr), file(where ? copy(where->file) : nullptr), line(where ? where->line + 1 : 0),
      data(d) {
    result.vtype = rt;
}

xfunc::~xfunc() {
    // The body goes before the scope because its nodes can hold pointers to the scope's variables,
    // as the target of a foreach does. The parameter slots point into that scope too, so they are
    // not freed separately.
    delete body;
    delete scope;
    if (params) {
        for (unsigned i = 0; i < params->count(); i++) {
            std::free((*params)[i]->name);
            delete (*params)[i];
        }
        delete params;
    }
    std::free(name);
    std::free(signature);
    std::free(context_var);
    std::free(file);
}

void* xfunc::operator new(size_t size) {
    void* p = functionPool()->alloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void xfunc::operator delete(void* p, size_t size) {
    functionPool()->free(p, size);
}

// ---- scopes -------------------------------------------------------------------------------

XLsymb::XLsymb(Global)
    : resolver(nullptr), resolver_data(nullptr), object(nullptr), m_vars(nullptr), m_funcs(nullptr), m_retired(nullptr),
      m_parent(nullptr) {}

// Delegating to the Global constructor sets everything empty; the parent is then the global scope
// until setparent changes it. The global scope itself must not be built this way, as globalscope()
// would be entered again during its own initialization.
XLsymb::XLsymb() : XLsymb(Global()) {
    m_parent = globalscope();
}

XLsymb::~XLsymb() {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (m_vars) {
        for (int b = 0; b < kVarBuckets; b++)
            for (xsymb* s = m_vars[b]; s;) {
                xsymb* next = s->next;
                delete s;
                s = next;
            }
        delete[] m_vars;
    }
    if (m_funcs) {
        for (int b = 0; b < kFuncBuckets; b++)
            for (xfunc* f = m_funcs[b]; f;) {
                xfunc* next = f->next;
                delete f;
                f = next;
            }
        delete[] m_funcs;
    }
    // Retired functions are chained through next alone and last until here, since compiled calls
    // may still refer to them.
    while (m_retired) {
        xfunc* next = m_retired->next;
        delete m_retired;
        m_retired = next;
    }
}

XLsymb* XLsymb::globalscope() {
    static XLsymb* global = new XLsymb(Global());
    return global;
}

// No scope name means this scope. A name that cannot be resolved gives null, which the callers
// must test before use.
XLsymb* XLsymb::resolve(const char* scopename) {
    if (!scopename) return this;
    return resolver ? resolver(resolver_data, scopename) : nullptr;
}

// The mode decides where to look and whether to create. Negative uses this scope alone and creates
// a missing name here, so a parameter can shadow a global. Zero searches the parents too and never
// creates. Positive searches the parents, then creates the name here if none has it.
xsymb* XLsymb::sptr(const char* name, int mode) {
    uint32_t bucket = namehash(name) % kVarBuckets;
    if (m_vars)
        for (xsymb* s = m_vars[bucket]; s; s = s->next)
            if (std::strcmp(s->name, name) == 0) return s;
    // The parents are asked with mode 0, so a missing name is not created in one of them.
    if (mode >= 0 && m_parent)
        if (xsymb* s = m_parent->sptr(name, 0)) return s;
    if (mode == 0) return nullptr;
    if (!m_vars) m_vars = new xsymb*[kVarBuckets]();
    xsymb* s = new xsymb(name, 0.0f);
    append(&m_vars[bucket], s);
    return s;
}

xvector* XLsymb::ptr(const char* name, int mode, const char* scopename) {
    XLsymb* scope = resolve(scopename);
    xsymb* s = scope ? scope->sptr(name, mode) : nullptr;
    return s ? &s->values : nullptr;
}

float* XLsymb::ptr_f(const char* name, int mode, const char* scopename) {
    xvector* v = ptr(name, mode, scopename);
    return v ? v->data() : nullptr;
}

// With mode 0 this is a pure query: null unless the variable already holds a string. Other modes
// supply an empty string and set the type to string, even on a variable found in a parent. That is
// why definition() sets the image type of a parameter after this call.
char** XLsymb::ptr_s(const char* name, int mode, const char* scopename) {
    XLsymb* scope = resolve(scopename);
    xsymb* s = scope ? scope->sptr(name, mode) : nullptr;
    if (!s) return nullptr;
    if (mode == 0) return s->string ? &s->string : nullptr;
    if (!s->string) s->string = copy("");
    s->type = XL_STRINGT;
    return &s->string;
}

void XLsymb::setptr(const char* name, void* p) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Writing stays in this scope, while getptr also searches the parents, so a pointer set here
    // hides one set further out.
    sptr(name, -1)->pointer = p;
}

void* XLsymb::getptr(const char* name) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    xsymb* s = sptr(name, 0);
    return s ? s->pointer : nullptr;
}

// Makes a channel variable, in this scope alone. The quoted mark later tells dup to treat the
// string as expression text.
char** XLsymb::ptr_c(const char* name) {
    xsymb* s = sptr(name, -1);
    if (!s->string) s->string = copy("");
    s->type = XL_STRINGT;
    s->quoted = 1;
    return &s->string;
}

float XLsymb::get(const char* name, int index, const char* scopename) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Mode 1 means that reading an unknown name creates it with the value 0. An index outside the
    // vector gives 0 without growing it.
    xvector* v = ptr(name, 1, scopename);
    if (!v || index < 0 || unsigned(index) >= v->count()) return 0.0f;
    return (*v)[unsigned(index)];
}

void XLsymb::set(const char* name, float value, int index) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // An existing variable of a parent is changed in place; a new one is made here only if no
    // scope on the chain has the name.
    xvector* v = ptr(name, 1, nullptr);
    if (index < 0) return;
    // Writing past the end grows the vector: index 4 on a one-element variable asks for 5
    // elements. If that fails, nothing is written.
    if (unsigned(index) >= v->count() && v->setcount(unsigned(index) + 1) != 0) return;
    (*v)[unsigned(index)] = value;
}

void XLsymb::define(const char* name, const char* text) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Redefining an inherited name replaces the text in the scope that holds it. The text
    // isdefined returned earlier for that name is freed here.
    xsymb* s = sptr(name, 1);
    std::free(s->define);
    s->define = copy(text);
}

const char* XLsymb::isdefined(const char* name) {
    xsymb* s = sptr(name, 0);
    return s ? s->define : nullptr;
}

void XLsymb::dup(const XLsymb* src) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Outer scopes are copied first, so where a name occurs at several levels the nearest one is
    // applied last.
    if (src->m_parent) dup(src->m_parent);
    if (!src->m_vars) return;
    for (int b = 0; b < kVarBuckets; b++)
        for (xsymb* s = src->m_vars[b]; s; s = s->next) {
            xsymb* t = sptr(s->name, -1);
            // Source and target are the same record when this scope is the source or one of its
            // parents; copying would free the text being copied.
            if (t == s) continue;
            t->type = s->type;
            t->quoted = s->quoted;
            if (s->define) {
                std::free(t->define);
                t->define = copy(s->define);
            } else if (s->string) {
                // A channel's string becomes a definition in the copy: a channel holding x+1
                // arrives as a name defined as x+1. Definition, string and values are alternatives
                // here, taken in that order, and the stored pointer is not copied.
                char** to = s->quoted ? &t->define : &t->string;
                std::free(*to);
                *to = copy(s->string);
            } else {
                t->values = s->values;
            }
        }
}

// ---- functions ----------------------------------------------------------------------------

xfunc* XLsymb::deffunc(const char* name, const char* signature, int rettype, int flags,
                       XLcallback callback, const char* context_var, const XLsrc* where,
                       const void* data) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (!signature) signature = "";
    uint32_t bucket = namehash(name) % kFuncBuckets;
    if (!m_funcs) m_funcs = new xfunc*[kFuncBuckets]();
    // Only this scope is checked, so an inner function may shadow an outer one, and the same name
    // with another signature is an overload. On a clash the null result leaves the existing record
    // untouched, which lets definition() retire it and call again.
    for (xfunc* f = m_funcs[bucket]; f; f = f->next) {
        if (strcasecmp(f->name, name) == 0 && std::strcmp(f->signature, signature) == 0) {
            XLlex::print("%w: %s() already defined ", where, name);
            if (f->file)
                XLlex::print("in %s, line %d\n", f->file, f->line);
            else
                XLlex::print("(builtin or plugin)\n");
            return nullptr;
        }
    }
    xfunc* f = new xfunc(name, signature, rettype, flags, callback, context_var, where, data);
    append(&m_funcs[bucket], f);
    return f;
}

// Gives false when the record is not in this scope's table, so undeffunc and retirefunc leave such
// a record alone. The links are cleared because the retired chain and append reuse them.
bool XLsymb::unlink(xfunc* f) {
    uint32_t bucket = namehash(f->name) % kFuncBuckets;
    if (!m_funcs) return false;
    for (xfunc* g = m_funcs[bucket]; g; g = g->next) {
        if (g != f) continue;
        if (f->prev)
            f->prev->next = f->next;
        else
            m_funcs[bucket] = f->next;
        if (f->next) f->next->prev = f->prev;
        f->next = f->prev = nullptr;
        return true;
    }
    return false;
}

void XLsymb::undeffunc(xfunc* f) {
    // Deleting the record also deletes its scope, so a caller compiling in that scope must switch
    // back to the enclosing one first, as definition() does.
    if (unlink(f)) delete f;
}

// Uses the same comparison as deffunc, and so finds exactly the record that made it refuse.
xfunc* XLsymb::ownfunc(const char* name, const char* signature) {
    if (!m_funcs) return nullptr;
    for (xfunc* f = m_funcs[namehash(name) % kFuncBuckets]; f; f = f->next)
        if (strcasecmp(f->name, name) == 0 && std::strcmp(f->signature, signature) == 0) return f;
    return nullptr;
}

void XLsymb::retirefunc(xfunc* f) {
    if (!unlink(f)) return;
    f->next = m_retired;
    m_retired = f;
}

// The replacement must be removed first, or two records with the same name and signature would
// stand in the bucket. The restored function goes to the end of its bucket, not to its former
// place.
void XLsymb::restorefunc(xfunc* f) {
    for (xfunc** p = &m_retired; *p; p = &(*p)->next) {
        if (*p != f) continue;
        *p = f->next;
        append(&m_funcs[namehash(f->name) % kFuncBuckets], f);
        return;
    }
}

std::recursive_mutex& XLsymb::lock() {
    // The mutex is recursive because holders re-enter it: dup calls itself for the parent, and
    // destroying a scope deletes functions whose own scopes lock again.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

xfunc* XLsymb::getfunc(const char* name, char* argtypes, XLsrc* where, int count) {
    // The starting score is low enough for ordinary mismatches to beat it, so a near miss is
    // remembered for the error message.
    return findfunc(name, argtypes, where, count, -1000, nullptr);
}

// The argument letters are both input and output: on success they are overwritten with the letters
// of the chosen signature, which shows the caller which arguments are taken as channels. The
// search runs from this scope outwards and stops at the first full match.
xfunc* XLsymb::findfunc(const char* name, char* argtypes, XLsrc* where, int count, int best,
                        const char* bestsig) {
    int nargs = int(std::strlen(argtypes));
    uint32_t h = namehash(name);
    for (XLsymb* scope = this; scope; scope = scope->m_parent) {
        if (!scope->m_funcs) continue;
        for (xfunc* f = scope->m_funcs[h % kFuncBuckets]; f; f = f->next) {
            if (strcasecmp(f->name, name) != 0) continue;
            count++;
            const char* sig = f->signature;
            int s;
            // A leading * checks only the listed letters and leaves further arguments free. A
            // leading + lets the last letter repeat: "+fs" accepts "fsss" but not "fssf".
            if (sig[0] == '+' || sig[0] == '*') {
                const char* letters = sig + 1;
                int n = int(std::strlen(letters));
                s = score(letters, argtypes, n);
                if (s >= 1 && sig[0] == '*') {
                    std::memcpy(argtypes, letters, size_t(n));
                    return f;
                }
                if (s >= 1) {
                    char last = n ? letters[n - 1] : 0;
                    // When the repeated letter is a channel, the extra arguments may have any type
                    // and are rewritten to it, so "+q" turns "fsv" into "qqq".
                    bool quoted = last == 'q' || last == 'Q';
                    for (int i = n; i < nargs && !quoted; i++)
                        if (argtypes[i] != last) s = 0;
                    if (s >= 1) {
                        for (int i = 0; i < n; i++)
                            if (letters[i] == 'q' || letters[i] == 'Q') argtypes[i] = letters[i];
                        for (int i = n; i < nargs && quoted; i++) argtypes[i] = last;
                        return f;
                    }
                }
            } else {
                int n = int(std::strlen(sig));
                // Scoring over the longer of the two lengths makes a missing or surplus argument
                // count as a mismatch.
                s = score(sig, argtypes, n > nargs ? n : nargs);
                if (s >= 1) {
                    std::memcpy(argtypes, sig, size_t(n));
                    return f;
                }
            }
            // The strict comparison keeps the earlier candidate on a tie, so the nearer scope
            // supplies the signature for the message.
            if (s > best) {
                best = s;
                bestsig = sig;
            }
        }
    }
    if (count == 0 || !bestsig) {
        XLlex::print("%w : unknown function %s\n", where, name);
        return nullptr;
    }
    bool plus = bestsig[0] == '+';
    const char* letters = bestsig[0] == '+' || bestsig[0] == '*' ? bestsig + 1 : bestsig;
    int n = int(std::strlen(letters));
    // Walks the closest signature beside the arguments to report the first difference. With "ff"
    // and "fs" it stops at i = 1 and reports argument 2, float expected. The loop needs no bound:
    // at the latest the end of the arguments makes a zero, and each case with a zero returns.
    for (int i = 0;; i++) {
        char s = i < n ? letters[i] : (plus && n ? letters[n - 1] : 0);
        char a = argtypes[i < nargs ? i : nargs];
        if (plus && i >= n && !a) {
            XLlex::print("%w : missing argument for function %s\n", where, name);
            return nullptr;
        }
        if (!s) {
            XLlex::print("%w : too many arguments for function %s\n", where, name);
            return nullptr;
        }
        if (!a) {
            XLlex::print("%w : missing argument for function %s\n", where, name);
            return nullptr;
        }
        if (!agrees(s, a)) {
            XLlex::print("%w : bad type for argument %d of %s, %s expected\n", where, i + 1, name,
                         lettername(s));
            return nullptr;
        }
    }
}
