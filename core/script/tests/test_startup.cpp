// The start-up code, the include path and plug-ins. The start-up code runs once per process,
// at the first compiler, with the include path the environment gives then; each case that
// depends on it runs in a fresh process of its own (a death test in the thread-safe style
// starts the test program anew) and reports there what did not hold.
#include "TestDir.h"
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuxPlugin.h"
#include "capture.h"
#include "child_check.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The entries of a directory in the order the system lists them.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    // The start-up code takes each directory's files in name order.
    std::sort(names.begin(), names.end());
    return names;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs a text in the global scope: the error count, and the value as a double in *out.
int run(const char* text, double* out = nullptr) {
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    int r = c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Double), v, ZuiName(text),
                      ZuiName("t"));
    if (out) *out = v.d;
    return r;
}

// The loaded plug-ins of that name.
int pluginsNamed(const char* name) {
    int n = 0;
    for (const ZuxPlugin* p : ZuxPlugin::getPlugins()) n += p->getName() == ZuiName(name);
    return n;
}

void librariesThenHeaders(const std::string& inc, const std::string& startupDir) {
    setenv("ZU_INCLUDE_PATH", (inc + ":" + ZU_IMAGE_INCLUDE).c_str(), 1);
    // The text: the prelude; then the libraries of every directory in include-path
    // order, each directory's in name order; then the headers.
    // Only regular files are taken, and no header whose name cannot stand in an include line.
    std::string libs, headers;
    for (std::string d : {startupDir, std::string(ZU_IMAGE_INCLUDE) + "/startup"}) {
        for (const std::string& e : listing(d)) {
            if (e[0] == '.' || !std::filesystem::is_regular_file(d + "/" + e)) continue;
            if (endsWith(e, ".so")) libs += "loadPlugin(\"" + d + "/" + e + "\");\n";
            if ((endsWith(e, ".h") || endsWith(e, ".H")) &&
                e.find_first_of(">\n\r") == std::string::npos)
                headers += "#include <" + d + "/" + e + ">\n";
        }
    }
    std::string warnings;
    {
        MessageCapture m;
        ZuiCmplr::initialize();
        warnings = m.text();
    }
    std::string text = ZuiCmplr::getStartupText().text();
    CHILD_CHECK(text == "#include <velar.h>\n" + libs + headers, "the start-up text: " << text);
    for (const char* name : {"/x>y.h\"", "/line\\nbreak.h\""})
        CHILD_CHECK(warnings.find("warning: startup header \"" + startupDir + name +
                                  " skipped: its name cannot be included\n") != std::string::npos,
                    "the warning for " << name << ": " << warnings);
    CHILD_CHECK(std::count(warnings.begin(), warnings.end(), '\n') == 2, "warnings: " << warnings);
    // The test's plug-in and those the installation stages (the Keylight keyer's, and the roto
    // plug-in, named by one blank), each once.
    CHILD_CHECK(pluginsNamed("TestPlugin") == 1, "one test plug-in");
    CHILD_CHECK(pluginsNamed("Keylight keying kit, version 1.4") == 1, "the staged keyer");
    CHILD_CHECK(pluginsNamed(" ") == 1, "the staged roto plug-in");
    double v = 0;
    CHILD_CHECK(run("startupB + startupC", &v) == 0 && v == 3, "the headers ran");
    // The plug-in declared its function to every later compilation.
    CHILD_CHECK(run("zuTestPluginValue(1)", &v) == 0 && v == 43, "the plug-in's function");
    // Loading the library again registers nothing new.
    CHILD_CHECK(loadPlugin((startupDir + "/a.so").c_str()), "loaded again");
    CHILD_CHECK(pluginsNamed("TestPlugin") == 1, "still one test plug-in");
    MessageCapture m;
    ZuxPlugin::printLoadedPlugins();
    // The test's folder comes first on the include path, so its library loaded first.
    CHILD_CHECK(m.text() == "\nPlugins loaded:\nTestPlugin\nKeylight keying kit, version 1.4\n \n",
                "the list: " << m.text());
    exit(0);
}

void installedStartupCode() {
    ZuiCmplr::initialize();
    MessageCapture m;
    double v = 0;
    CHILD_CHECK(run("max(2, 3) + sqrt(16)", &v) == 0 && v == 7, "built-ins: " << m.text());
    ZuiCmplr c;
    ZuiValue r;
    r.bits = 0;
    CHILD_CHECK(c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::String), r,
                          ZuiName("strsub(\"abcdef\", 2, 3)"), ZuiName("t")) == 0 &&
                    r.n && std::string(r.n) == "cde",
                "texts: " << (r.n ? r.n : "(null)") << " " << m.text());
    r.bits = 0;
    CHILD_CHECK(c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::String), r,
                          ZuiName("FormatList()"), ZuiName("t")) == 0,
                "formats: " << m.text());
    std::string formats = r.n ? r.n : "";
    CHILD_CHECK(formats.find("2K Full Aperture") != std::string::npos,
                "the formats of the start-up headers: " << formats);
    exit(0);
}

void includesOnce(const std::string& inc, const std::string& cwd) {
    setenv("ZU_INCLUDE_PATH", (inc + ":" + ZU_IMAGE_INCLUDE).c_str(), 1);
    CHILD_CHECK(chdir(cwd.c_str()) == 0, "chdir");
    ZuiCmplr::initialize();
    double v = 0;
    CHILD_CHECK(run("counted = 0;\n#include <once.h>\n#include <once.h>\ncounted", &v) == 0,
                "the includes");
    CHILD_CHECK(v == 1, "included once: " << v);
    MessageCapture m;
    CHILD_CHECK(run("#include <local.h>\n1") != 0, "a file of the working directory");
    CHILD_CHECK(m.text().find("unable to open file local.h") != std::string::npos, m.text());
    exit(0);
}

class Startup : public ::testing::Test {
protected:
    Startup() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Startup, LibrariesThenHeadersOfEveryStartupDirectory) {
    TestDir dir;
    std::string inc = dir / "include";
    std::string startupDir = inc + "/startup";
    std::filesystem::create_directories(startupDir);
    // The plug-in, headers of both cases, and what is not taken.
    std::filesystem::copy_file(ZU_TEST_PLUGIN, startupDir + "/a.so");
    writeFile(startupDir + "/B.H", "startupB = 1;\n");
    writeFile(startupDir + "/c.h", "startupC = 2;\n");
    writeFile(startupDir + "/notes.txt", "not script text\n");
    writeFile(startupDir + "/a.SO", "not a library\n");
    writeFile(startupDir + "/.hidden.h", "this is no script text;\n");
    // Names an include line cannot hold, and a folder named like a header.
    writeFile(startupDir + "/x>y.h", "this is no script text;\n");
    writeFile(startupDir + "/line\nbreak.h", "this is no script text;\n");
    std::filesystem::create_directory(startupDir + "/folder.h");

    EXPECT_EXIT(librariesThenHeaders(inc, startupDir), ::testing::ExitedWithCode(0), "");
}

TEST_F(Startup, AFailingHeaderEndsTheProgram) {
    TestDir dir;
    std::string inc = dir / "include";
    std::filesystem::create_directories(inc + "/startup");
    writeFile(inc + "/startup/bad.h", "int = ;\n");
    EXPECT_EXIT(
        {
            setenv("ZU_INCLUDE_PATH", (inc + ":" + ZU_IMAGE_INCLUDE).c_str(), 1);
            ZuiCmplr c;
        },
        ::testing::ExitedWithCode(1), "internal error: unable to execute startup code");
}

TEST_F(Startup, TheInstalledStartupCodeRuns) {
    // The installation's own prelude and start-up headers, as every program runs them.
    EXPECT_EXIT(installedStartupCode(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Startup, IncludesAreReadOnceAndOnlyAlongTheIncludePath) {
    TestDir dir;
    std::string inc = dir / "include";
    std::string cwd = dir / "cwd";
    std::filesystem::create_directories(inc + "/startup");
    std::filesystem::create_directories(cwd);
    writeFile(inc + "/once.h", "counted = counted + 1;\n");
    // Files of the working directory never stand in for those of the include path.
    writeFile(cwd + "/velar.h", "this is no script text;\n");
    writeFile(cwd + "/local.h", "counted = 100;\n");
    EXPECT_EXIT(includesOnce(inc, cwd), ::testing::ExitedWithCode(0), "");
}

// Before any plug-in is loaded (in a child that runs this test alone: child_check.h).
void noneLoadedPrintsNothing() {
    MessageCapture m;
    ZuxPlugin::printLoadedPlugins();
    CHILD_CHECK(m.text() == "", "the list: " << m.text());
    CHILD_CHECK(loadPlugin("/nonexistent/libnothing.so") == nullptr, "a missing library loaded");
    CHILD_CHECK(m.text().find("libnothing.so") != std::string::npos,
                "the loader's message: " << m.text());
    exit(0);
}

TEST(Plugins, NoneLoadedPrintsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(noneLoadedPrintsNothing(), ::testing::ExitedWithCode(0), "");
}

} // namespace
