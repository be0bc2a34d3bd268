// The noise, registry and browser built-ins as scripts call them, declared by the installed
// prelude: the values scripts get, and a saved registry (texts with quotes, backslashes, line
// feeds and code-like text) run as a script gives back exactly the texts it saved.
#include "TestDir.h"
#include "ZuiCmplr.h"
#include "ZuiNoise.h"
#include "ZuiRegistry.h"
#include "ZuiScope.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs a script text in the global scope and answers its value of the given type.
ZuiValue run(const std::string& text, ZuiId type) {
    MessageCapture m;
    ZuiCmplr c;
    ZuiValue v;
    // Clears all eight bytes, so a script that leaves the slot unwritten yields 0.0 as a double
    // and a null pointer as a string, not stray stack data.
    v.bits = 0;
    // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_EQ(c.execute(ZuiScope::getGlobal(), ZuiType::getType(type), v, ZuiName(text.c_str()),
                        ZuiName("t")),
              0)
        << text << ": " << m.text();
    return v;
}

// Also used to run statements for their effect; such scripts end in "0" so that there is a value
// to convert to double.
double number(const std::string& script) {
    return run(script, ZuiToken::Double).d;
}

std::string text(const std::string& script) {
    ZuiValue v = run(script, ZuiToken::String);
    // Building a std::string from a null pointer is undefined, and the marker keeps a null result
    // distinct from an empty text.
    return v.n ? v.n : "(null)";
}

TEST(BuiltinCalls, NoiseInScripts) {
    // The fractional arguments here are exact in binary (3.5, 1.25, 0.5), so narrowing them to
    // float loses nothing and results can be compared for equality.
    EXPECT_EQ(number("noise(3.5)"), noise(3.5f));
    EXPECT_EQ(number("rnd(3)"), rnd(3.0f)) << "an int argument is passed as a float";
    EXPECT_EQ(number("lnoise(3)"), rnd(3.0f));
    EXPECT_EQ(number("cnoise2d(1.25, 2.5)"), cnoise2d(1.25f, 2.5f));
    EXPECT_EQ(number("lnoise4d(0.5, 1, 2, 3.5)"), lnoise4d(0.5f, 1, 2, 3.5f));
    EXPECT_EQ(number("fnoise2d(7.5, 3, 16, 4)"), fnoise2d(7.5f, 3, 16, 4));
    EXPECT_EQ(number("vfnoise3d(2, 10, 20, 30, 4, 4, 4)"), vfnoise3d(2, 10, 20, 30, 4, 4, 4));
    EXPECT_EQ(number("turbulence3d(1.5, 2.5, 3.5, 8, 8, 8)"),
              turbulence3d(1.5f, 2.5f, 3.5f, 8, 8, 8));
    EXPECT_EQ(number("rnd4d(1, 2, 3, 4, 5)"), rnd4d(1, 2, 3, 4, 5));
}

class RegistryCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is shared by the whole process, so each test starts and ends with it
        // emptied.
        ZuiRegistry::flush();
        ZuiRegistry::activate(1);
    }
    void TearDown() override {
        ZuiRegistry::flush();
        ZuiRegistry::activate(0);
    }
};

TEST_F(RegistryCalls, SetKeyAndGetKeyInScripts) {
    // An odd argument count: "a" gets "1", while "b" has no value and must read back as an empty
    // text, not null.
    number("SetKey(\"a\", \"1\", \"b\"); 0");
    EXPECT_EQ(text("GetKey(\"a\")"), "1");
    EXPECT_EQ(text("GetKey(\"b\")"), "");
    number("SetKey(\"gui.x\", \"one\", \"gui.y\", \"two\"); 0");
    EXPECT_EQ(text("GetKey(\"gui.y\")"), "two");
    unsigned flags = 0;
    ZuiRegistry::getKey(ZuiName("gui.x"), &flags);
    EXPECT_EQ(flags, 1u);
}

TEST_F(RegistryCalls, ASavedRegistryReadsBackTheSameTexts) {
    // Each entry strains the quoting of the saved script. Unescaped, the leading quote of gui.code
    // would end its string and the zuExit(3) after it would run as code.
    const char* const values[][2] = {
        {"gui.plain", "x y"},
        {"gui.quotes", "say \"hi\" and 'bye'"},
        {"gui.lines", "one\ntwo\r\nthree\ttab"},
        {"gui.backslash", "C:\\dir\\ and \\\" end\\"},
        {"gui.code", "\"); zuExit(3); SetKey(\"gui.plain\", \"hacked"},
        {"gui.utf8", "caf\xc3\xa9 \x01\x7f"},
        {"gui.key \"quoted\"\n", "value"},
    };
    for (const auto& kv : values) ZuiRegistry::setKey(ZuiName(kv[0]), ZuiName(kv[1]), 1);
    ZuiName saved("");
    ASSERT_EQ(ZuiRegistry::serialize(saved, 1), 0);
    // Without this flush the look-ups below would find the original entries even if the saved
    // script restored nothing.
    ZuiRegistry::flush();
    number(std::string(saved.text()) + "0");
    for (const auto& kv : values)
        EXPECT_EQ(std::string(ZuiRegistry::getKey(ZuiName(kv[0]), nullptr).text()), kv[1])
            << kv[0] << "\n"
            << saved.text();
}

TEST(BuiltinCalls, BrowserLaunchInScripts) {
    // No browser to be found: the script's call reaches the launch, which warns.
    TestDir dir;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.path().c_str(), 1);
    {
        MessageCapture m;
        ZuiCmplr c;
        ZuiValue v;
        v.bits = 0;
        // A failed launch only warns: execute still answers 0, and the second call runs after the
        // first has failed, hence two warnings.
        EXPECT_EQ(c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Double), v,
                            ZuiName("LaunchBrowser(\"http://h/\"); LaunchDocBrowser(\"x\"); 0"),
                            ZuiName("t")),
                  0);
        EXPECT_EQ(m.text(), "warning: Couldn't launch netscape browser\n"
                            "warning: Couldn't launch netscape browser\n");
    }
    setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
