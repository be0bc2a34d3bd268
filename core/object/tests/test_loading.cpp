// Tests of the loading of shared libraries and the look-up of C symbols by name, on the two
// small test libraries built beside the tests (ZU_TEST_LIB_DIR).
#include "ZuiSys.h"

#include "TestDir.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const std::string testLib = std::string(ZU_TEST_LIB_DIR) + "/libzutestlib.so";
const std::string otherLib = std::string(ZU_TEST_LIB_DIR) + "/libzutestother.so";

// Whether the file is loaded in the process, without loading it.
bool isLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

int loadCount(void* handle) {
    const int* n = static_cast<const int*>(dlsym(handle, "zutest_loaded"));
    return n ? *n : -1;
}

TEST(Loading, SecondLoadGivesTheSameHandleWithoutInitialisingAgain) {
    void* first = ZuiSys::loadDso(testLib.c_str(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZuiSys::loadDso(testLib.c_str(), 1), first);
    EXPECT_EQ(loadCount(first), 1);
}

TEST(Loading, BackslashesAndDllExtensionOpenTheSharedObject) {
    // A copy, not a link, so the loader sees a library of its own with its own counter.
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::filesystem::create_directory(tmp / "lib");
    std::filesystem::copy_file(testLib, tmp / "lib/x.so");

    std::string dosName = tmp / "lib/x.dll";
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    int errors = ZuiSys::errorCount();
    void* h = ZuiSys::loadDso(dosName.c_str(), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZuiSys::errorCount(), errors);
    EXPECT_TRUE(isLoaded(tmp / "lib/x.so"));
    EXPECT_EQ(loadCount(h), 1);

    // Both spellings are one entry of the table: with the file gone the handle is still
    // found, without opening anything again.
    std::filesystem::remove(tmp / "lib/x.so");
    EXPECT_EQ(ZuiSys::loadDso((tmp / "lib/x.so").c_str(), 0), h);
    EXPECT_EQ(ZuiSys::loadDso(dosName.c_str(), 1), h);
    EXPECT_EQ(loadCount(h), 1);
}

TEST(Loading, ScriptExtensionIsNotOpened) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::string orc = tmp / "y.orc";
    std::filesystem::copy_file(testLib, orc);

    MessageCapture messages;
    int errors = ZuiSys::errorCount();
    EXPECT_EQ(ZuiSys::loadDso(orc.c_str(), 0), nullptr);
    EXPECT_EQ(ZuiSys::loadDso(orc.c_str(), 1), nullptr);
    EXPECT_FALSE(isLoaded(orc));
    EXPECT_EQ(ZuiSys::errorCount(), errors);
    EXPECT_EQ(messages.text(), "");
}

TEST(Loading, MissingLibraryReportsTheLoadersText) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::string missing = tmp / "missing.so";
    // The loader's own words for the same failure.
    ASSERT_EQ(dlopen(missing.c_str(), RTLD_LAZY), nullptr);
    std::string why = dlerror();

    MessageCapture messages;
    int errors = ZuiSys::errorCount();
    EXPECT_EQ(ZuiSys::loadDso(missing.c_str(), 0), nullptr);
    EXPECT_EQ(messages.text(), "error: " + why + "\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);

    // Nothing was recorded: a second attempt fails and reports again.
    EXPECT_EQ(ZuiSys::loadDso(missing.c_str(), 0), nullptr);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 2);
}

// A test program's installation is its own folder, whose lib folder holds the test libraries:
// a bare name without a suffix is found there, and is the library of its full path.
TEST(Loading, BareNameWithoutSuffixIsTheInstallationsLibrary) {
    ASSERT_EQ(std::string(ZuiSys::installPath()) + "lib", std::filesystem::path(otherLib).parent_path().string());
    void* bare = ZuiSys::loadDso("libzutestother", 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ZuiSys::loadDso(otherLib.c_str(), 0), bare);
    EXPECT_EQ(ZuiSys::loadDso("libzutestother.so", 0), bare);
    EXPECT_NE(ZuiSys::findSymbol("zutestother_fn", "libzutestother"), nullptr);

    // Neither there nor along the loader's path: the loader's message names the library.
    MessageCapture messages;
    EXPECT_EQ(ZuiSys::loadDso("libzu-no-such-library", 0), nullptr);
    EXPECT_NE(messages.text().find("libzu-no-such-library.so"), std::string::npos)
        << messages.text();
}

TEST(Loading, FindSymbolSearchesTheProgramThenTheLoadedLibraries) {
    // Libraries are loaded with local scope: the program does not see their symbols, only
    // the table does, so a library not loaded yet is not searched.
    if (!isLoaded(otherLib)) {
        EXPECT_EQ(ZuiSys::findSymbol("zutestother_fn", ""), nullptr);
    }
    ASSERT_NE(ZuiSys::loadDso(testLib.c_str(), 0), nullptr);

    struct Case {
        const char* symbol;
        const char* library;
        bool found;
    } cases[] = {
        {"zutest_fn", "", true},
        {"zutest_fn", "C", true},
        {"zutest_fn", nullptr, true},
        {"strlen", "", true},
        {"strlen", "C", true},
        {"zutestother_fn", otherLib.c_str(), true},
        {"zutest_fn", otherLib.c_str(), false},
        {"zutestother_fn", testLib.c_str(), false},
        {"zutest_no_such_symbol", "", false},
        {"zutest_no_such_symbol", testLib.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " in " + (c.library ? c.library : "(null)"));
        EXPECT_EQ(ZuiSys::findSymbol(c.symbol, c.library) != nullptr, c.found);
    }

    auto fn = reinterpret_cast<int (*)(int)>(ZuiSys::findSymbol("zutest_fn", ""));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(3), 7);
    EXPECT_EQ(ZuiSys::findSymbol("zutest_fn", "C"), reinterpret_cast<void*>(fn));

    auto len = reinterpret_cast<size_t (*)(const char*)>(ZuiSys::findSymbol("strlen", ""));
    ASSERT_NE(len, nullptr);
    EXPECT_EQ(len("abcd"), 4u);

    // The other library came into the table through the look-up that named it, so now the
    // search of every library finds its symbol too.
    auto other = reinterpret_cast<int (*)()>(ZuiSys::findSymbol("zutestother_fn", ""));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other(), 42);
}

TEST(Loading, FindSymbolInALibraryThatCannotBeLoaded) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    MessageCapture messages;
    int errors = ZuiSys::errorCount();
    EXPECT_EQ(ZuiSys::findSymbol("strlen", (tmp / "none.so").c_str()), nullptr);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_EQ(messages.text().rfind("error: ", 0), 0u);
}

} // namespace
