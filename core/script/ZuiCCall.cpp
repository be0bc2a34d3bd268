// The C-call bridge over libffi. A call interface is prepared once per signature, variadic
// split and result kind and kept in a per-thread cache, so that a call costs one look-up and
// the foreign call itself. Argument values are read in place from the interpreter's slots:
// integers and addresses as whole 64-bit words, floats and doubles as they are; floats among
// the variable arguments of a variadic function are promoted to double, as C passes them.
#include "ZuiCCall.h"

#include "ZuiName.h"
#include "ZuiSys.h"

#include <ffi.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

// Whole slots are passed for every integer argument: on the 64-bit targets every integer
// argument occupies a full register or an 8-byte stack slot whose low bytes the callee
// reads, so an int passed sign-extended reads as the int.
static_assert(sizeof(void*) == 8 && sizeof(ffi_arg) == 8, "the bridge passes 64-bit words");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values sit in the low bytes");
// A name returned by value is one pointer returned in a register.
static_assert(std::is_trivially_copyable<ZuiName>::value && sizeof(ZuiName) == sizeof(void*),
              "a name is returned as a pointer");

namespace ZuiCCall {

namespace {

// How one argument is passed, in declaration order.
enum ArgKind : unsigned char { Word, Single, DoubleArg, PromotedSingle };

struct Prepared {
    std::string signature;
    const char* address; // of the signature text it was prepared for
    int nFixed;
    Result result;
    ffi_cif cif;
    std::vector<ffi_type*> types;
    std::vector<ArgKind> kinds;
    bool ok = false;
};

struct Key {
    const char* signature;
    int nFixed;
    int result;
    bool operator==(const Key& o) const {
        return signature == o.signature && nFixed == o.nFixed && result == o.result;
    }
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        return std::hash<const void*>()(k.signature) ^ (size_t(k.nFixed) << 4) ^ size_t(k.result);
    }
};

// Signatures are interned texts, so the address is the key; the text is kept and compared
// as well, in case a caller hands over a text of its own whose memory is later reused. A
// prepared interface is never freed while a call of this thread may be using it: the cache
// is only emptied, when it has grown large, with no call in progress.
struct Cache {
    std::unordered_map<Key, Prepared*, KeyHash> map;
    std::vector<std::unique_ptr<Prepared>> all;
    Prepared* recent[16] = {}; // the last one used per hash, tried first
    int active = 0;            // calls of this thread in progress
};
thread_local Cache cache;
const size_t maxCached = 4096;

ffi_type* resultType(Result r) {
    switch (r) {
    case Char:
        return &ffi_type_sint8;
    case Short:
        return &ffi_type_sint16;
    case Int:
        return &ffi_type_sint32;
    case Long:
        return &ffi_type_sint64;
    case Float:
        return &ffi_type_float;
    case Double:
        return &ffi_type_double;
    default:
        return &ffi_type_void;
    }
}

bool prepare(Prepared& p, const char* signature, int nFixed, Result result) {
    p.signature = signature;
    p.address = signature;
    p.nFixed = nFixed;
    p.result = result;
    unsigned n = unsigned(p.signature.size());
    bool variadic = nFixed >= 0 && unsigned(nFixed) <= n;
    for (unsigned i = 0; i < n; i++) {
        bool fixed = !variadic || i < unsigned(nFixed);
        switch (signature[i]) {
        case 'I':
            p.kinds.push_back(Word);
            p.types.push_back(&ffi_type_sint64);
            break;
        case 'F':
            p.kinds.push_back(fixed ? Single : PromotedSingle);
            p.types.push_back(fixed ? &ffi_type_float : &ffi_type_double);
            break;
        case 'D':
            p.kinds.push_back(DoubleArg);
            p.types.push_back(&ffi_type_double);
            break;
        default:
            ZuiSys::error("%Eunknown argument letter '%c' in the call signature \"%s\"\n",
                          signature[i], signature);
            return false;
        }
    }
    ffi_type** types = n ? p.types.data() : nullptr;
    ffi_status status = variadic
                            ? ffi_prep_cif_var(&p.cif, FFI_DEFAULT_ABI, unsigned(nFixed), n,
                                               resultType(result), types)
                            : ffi_prep_cif(&p.cif, FFI_DEFAULT_ABI, n, resultType(result), types);
    if (status != FFI_OK) {
        ZuiSys::error("%Ecannot prepare a call with the signature \"%s\"\n", signature);
        return false;
    }
    return true;
}

bool matches(const Prepared* p, const char* signature, int nFixed, Result result) {
    return p && p->address == signature && p->nFixed == nFixed && p->result == result &&
           strcmp(p->signature.c_str(), signature) == 0;
}

const Prepared* lookUp(Cache& cache, const char* signature, int nFixed, Result result) {
    Key key{signature, nFixed, int(result)};
    Prepared*& recent = cache.recent[KeyHash()(key) % 16];
    if (matches(recent, signature, nFixed, result)) return recent;
    auto it = cache.map.find(key);
    if (it != cache.map.end() && matches(it->second, signature, nFixed, result)) {
        recent = it->second;
        return recent;
    }
    if (cache.active == 0 && cache.all.size() >= maxCached) {
        cache.map.clear();
        cache.all.clear();
        for (Prepared*& r : cache.recent) r = nullptr;
    }
    cache.all.emplace_back(new Prepared);
    Prepared* p = cache.all.back().get();
    p->ok = prepare(*p, signature, nFixed, result);
    cache.map[key] = p;
    recent = p;
    return p;
}

} // namespace

int call(void* fn, const ZuiValue* args, const char* signature, int nFixed, Result result,
         ZuiValue* out) {
    if (!signature) signature = "";
    if (!fn) {
        ZuiSys::error("%Ecall of a function that is not bound\n");
        return -1;
    }
    Cache& threadCache = cache;
    const Prepared* p = lookUp(threadCache, signature, nFixed, result);
    if (!p->ok) return -1;

    unsigned n = unsigned(p->kinds.size());
    void* smallValues[16];
    double smallPromoted[16];
    std::vector<void*> bigValues;
    std::vector<double> bigPromoted;
    void** values = smallValues;
    double* promoted = smallPromoted;
    if (n > 16) {
        bigValues.resize(n);
        bigPromoted.resize(n);
        values = bigValues.data();
        promoted = bigPromoted.data();
    }
    // The n-th letter describes the n-th argument, which lies n slots below the last one.
    for (unsigned i = 0; i < n; i++) {
        const ZuiValue& slot = args[n - 1 - i];
        switch (p->kinds[i]) {
        case Word:
            values[i] = const_cast<int64_t*>(&slot.l);
            break;
        case Single:
            values[i] = const_cast<float*>(&slot.f);
            break;
        case DoubleArg:
            values[i] = const_cast<double*>(&slot.d);
            break;
        case PromotedSingle:
            promoted[i] = slot.f;
            values[i] = &promoted[i];
            break;
        }
    }

    union {
        ffi_sarg word;
        float f;
        double d;
    } r;
    r.word = 0;
    threadCache.active++;
    ffi_call(const_cast<ffi_cif*>(&p->cif), FFI_FN(fn), &r, values);
    threadCache.active--;
    if (!out) return 0;
    switch (result) {
    case Char:
        out->l = int8_t(r.word);
        break;
    case Short:
        out->l = int16_t(r.word);
        break;
    case Int:
        out->l = int32_t(r.word);
        break;
    case Long:
        out->l = int64_t(r.word);
        break;
    case Float:
        out->bits = 0;
        out->f = r.f;
        break;
    case Double:
        out->d = r.d;
        break;
    case Void:
        break;
    }
    return 0;
}

} // namespace ZuiCCall

namespace {

// Texts handed in from outside are interned first: the cache keys on the address.
const char* interned(const char* signature) {
    return ZuiName::getString(signature ? signature : "").text();
}

} // namespace

extern "C" {

void ZuiSystemCCall(void* fn, const ZuiValue* args, const char* signature) {
    ZuiCCall::call(fn, args, interned(signature), -1, ZuiCCall::Void, nullptr);
}

int ZuiSystemCCallI(void* fn, const ZuiValue* args, const char* signature) {
    ZuiValue v;
    v.l = 0;
    ZuiCCall::call(fn, args, interned(signature), -1, ZuiCCall::Int, &v);
    return v.i;
}

int64_t ZuiSystemCCallL(void* fn, const ZuiValue* args, const char* signature) {
    ZuiValue v;
    v.l = 0;
    ZuiCCall::call(fn, args, interned(signature), -1, ZuiCCall::Long, &v);
    return v.l;
}

float ZuiSystemCCallF(void* fn, const ZuiValue* args, const char* signature) {
    ZuiValue v;
    v.l = 0;
    ZuiCCall::call(fn, args, interned(signature), -1, ZuiCCall::Float, &v);
    return v.f;
}

double ZuiSystemCCallD(void* fn, const ZuiValue* args, const char* signature) {
    ZuiValue v;
    v.l = 0;
    ZuiCCall::call(fn, args, interned(signature), -1, ZuiCCall::Double, &v);
    return v.d;
}
}
