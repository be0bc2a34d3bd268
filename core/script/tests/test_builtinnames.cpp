// Script built-ins named like C library functions. This program is linked with the core
// library, as every program and library of the system is, and keeps the C library's round
// (halves away from zero) and log2 (exact on powers of two), whether called directly or
// through the dynamic linker's process-wide lookup; the scripts it runs call the system's
// own round (halves toward plus infinity) and log2 (the natural logarithm over ln 2). The
// core library exports no name of the C library at all.
#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef double (*Fn1)(double);

// Runs a script text in the global scope and answers its value as a double.
double script(const std::string& text) {
    MessageCapture m;
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    EXPECT_EQ(c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Double), v,
                        ZuiName(text.c_str()), ZuiName("t")),
              0)
        << text << ": " << m.text();
    return v.d;
}

// Values rounded by the C library (halves away from zero) and by the script built-in,
// floor(x + 0.5).
const struct {
    double x, c, builtin;
} rounding[] = {
    // clang-format off
    {-2.5, -3.0, -2.0},
    {2.5, 3.0, 3.0},
    {-0.5, -1.0, 0.0},
    {0.5, 1.0, 1.0},
    {-2.6, -3.0, -3.0},
    {1.49, 1.0, 1.0},
}; // clang-format on

TEST(BuiltinNames, TheProgramKeepsTheCLibrarysRounding) {
    // Through a volatile, so the compiler cannot fold the calls.
    for (const auto& r : rounding) {
        volatile double x = r.x;
        EXPECT_EQ(std::round(x), r.c) << r.x;
        EXPECT_EQ(::round(x), r.c) << r.x;
    }
    Fn1 looked = reinterpret_cast<Fn1>(dlsym(RTLD_DEFAULT, "round"));
    ASSERT_NE(looked, nullptr);
    for (const auto& r : rounding) EXPECT_EQ(looked(r.x), r.c) << r.x;
}

TEST(BuiltinNames, TheProgramKeepsTheCLibrarysLog2) {
    Fn1 looked = reinterpret_cast<Fn1>(dlsym(RTLD_DEFAULT, "log2"));
    ASSERT_NE(looked, nullptr);
    // Every power of two, subnormals included; the natural logarithm over ln 2 misses many.
    for (int k = -1074; k <= 1023; k++) {
        volatile double x = std::ldexp(1.0, k);
        ASSERT_EQ(std::log2(x), double(k)) << "2^" << k;
        ASSERT_EQ(::log2(x), double(k)) << "2^" << k;
        ASSERT_EQ(looked(x), double(k)) << "2^" << k;
    }
}

TEST(BuiltinNames, ScriptsCallTheSystemsOwnBuiltins) {
    for (const auto& r : rounding)
        EXPECT_EQ(script("round(" + std::to_string(r.x) + ")"), r.builtin) << r.x;
    // 2^29: the quotient of the logarithms is not exactly 29.
    const double x = 536870912.0, own = std::log(x) / 0.6931471805599453;
    ASSERT_NE(own, 29.0);
    EXPECT_EQ(script("log2(536870912.0)"), own);
    EXPECT_EQ(script("log2(8)"), std::log(8.0) / 0.6931471805599453);
}

TEST(BuiltinNames, OnlyTheProcessWideLookupFindsTheBuiltins) {
    // The plain names of the process and of "C" are the scripts' built-ins; a library named
    // by the script gives its own function.
    for (const char* library : {static_cast<const char*>(nullptr), "", "C"}) {
        Fn1 r = reinterpret_cast<Fn1>(ZuiSys::findSymbol("round", library));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r(-2.5), -2.0);
        EXPECT_NE(reinterpret_cast<void*>(r), dlsym(RTLD_DEFAULT, "round"));
    }
    EXPECT_EQ(ZuiSys::findSymbol("round", "libm.so.6"), dlsym(RTLD_DEFAULT, "round"));
    EXPECT_EQ(ZuiSys::findSymbol("log2", "libm.so.6"), dlsym(RTLD_DEFAULT, "log2"));
}

// The names that a shared library file defines for others (its dynamic symbol table).
std::vector<std::string> exportedNames(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
        eh->e_shoff + uint64_t(eh->e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return names;
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (unsigned i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strs = sh[sh[i].sh_link];
        if (sh[i].sh_offset + sh[i].sh_size > file.size() ||
            strs.sh_offset + strs.sh_size > file.size())
            return names;
        const auto* sym = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
        for (size_t j = 0; j < sh[i].sh_size / sizeof(Elf64_Sym); j++) {
            unsigned bind = ELF64_ST_BIND(sym[j].st_info);
            if (sym[j].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                sym[j].st_name >= strs.sh_size)
                continue;
            names.emplace_back(file.data() + strs.sh_offset + sym[j].st_name);
        }
    }
    return names;
}

TEST(BuiltinNames, TheCoreLibraryExportsNoCLibraryName) {
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ZuiSys::findSymbol), &info), 0);
    std::vector<std::string> names = exportedNames(info.dli_fname);
    ASSERT_GT(names.size(), 100u) << info.dli_fname;
    // A lookup in the maths library's handle searches it and the C library it depends on.
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    for (const std::string& name : names)
        EXPECT_EQ(dlsym(libm, name.c_str()), nullptr) << info.dli_fname << " exports " << name;
    dlclose(libm);
}

} // namespace
