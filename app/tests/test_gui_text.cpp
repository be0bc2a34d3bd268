// In process: the UI start-up text that the interface runs under "UI init", for a table of
// startup/ui directory contents (plug-ins, then headers, in name order, paths escaped
// inside the quoted texts, what an include line cannot carry skipped with a warning), and
// the GUI commands without a current script.
#include "ZuiCmplr.h"
#include "ZuiOrvikGUI.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "zuui_test.h"

#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string uiTextCaptured(const std::string& dir, std::string& messages) {
    std::vector<std::string> headers, plugins;
    FILE* f = std::tmpfile();
    ZuiSys::pushErrorFile(f);
    ZuiCmplr::scanStartupDirectory(dir.c_str(), headers, plugins);
    const std::string text = guiStartupText(headers, plugins).text();
    ZuiSys::popErrorFile();
    std::rewind(f);
    messages.clear();
    for (int c; (c = std::fgetc(f)) != EOF;) messages += char(c);
    std::fclose(f);
    return text;
}

const char* const opening = "#include <zuui.h>\n"
                            "extern void xuiSanityCheck(const char *);\n"
                            "xuiSanityCheck(\"zuui.h\");\n";

TEST(GuiStartupText, ForEachContentOfAStartupUiDirectory) {
    struct Case {
        const char* what;
        std::vector<std::string> files; // a trailing '/' makes a directory
        std::string text;                // after the three opening lines; @ is the directory
        const char* warning;
    };
    const Case cases[] = {
        {"empty", {}, "", nullptr},
        {"headers and plug-ins in name order, plug-ins first",
         {"b.H", "a.h", "lib.so", "x.so.1", ".hidden.h", "notes.txt", "folder.h/", "old.so/"},
         "loadPlugin(\"@/lib.so\");\nxuiSanityCheck(\"@/lib.so\");\n"
         "#include <@/a.h>\nxuiSanityCheck(\"@/a.h\");\n"
         "#include <@/b.H>\nxuiSanityCheck(\"@/b.H\");\n",
         nullptr},
        {"quotes and backslashes are escaped in the quoted texts",
         {"q\"\\.h"},
         "#include <@/q\"\\.h>\nxuiSanityCheck(\"@/q\\\"\\\\.h\");\n",
         nullptr},
        {"an include line cannot carry '>'", {"w>x.h", "ok.h"},
         "#include <@/ok.h>\nxuiSanityCheck(\"@/ok.h\");\n", "skipped: its name cannot be included"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        for (const std::string& f : c.files) {
            if (f.back() == '/')
                std::filesystem::create_directories(dir / f.substr(0, f.size() - 1));
            else
                writeFile(dir / f, "// a start-up file\n");
        }
        std::string expected = c.text;
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, dir.path());
        std::string messages;
        EXPECT_EQ(uiTextCaptured(dir.path(), messages), opening + expected);
        if (c.warning)
            EXPECT_NE(messages.find(c.warning), std::string::npos) << messages;
        else
            EXPECT_EQ(messages, "");
    }
}

} // namespace

namespace {

// Without a current script the commands do nothing (no dialog at all, strict mode on);
// xuiNewScript still resets the updater.
TEST(GuiCommandsWithoutAScript, DoNothing) {
    setenv("ZUUI_BACKEND", "headless", 1);
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    ZuiTest::setStrict(true);
    ZuiTest::clearDialogs();
    GuiObjects& o = guiObjects();
    o.evSrc = src;
    o.updater = new ZuiUpdater(nullptr);
    ZuiButton* undo = new ZuiButton;
    ZuiUndoRedoHook::ub = undo;
    undo->setActive(true);
    ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)
        ->set(static_cast<void*>(nullptr));
    EXPECT_EQ(xuiSaveScript(), 0);
    EXPECT_EQ(xuiSaveScriptAs(), 0);
    EXPECT_EQ(xuiAskSaveScript(), 1);
    xuiLoadScript();
    xuiReloadScript();
    xuiLoadUndoScript();
    xuiLoadRedoScript();
    EXPECT_EQ(getFileInName(), nullptr);
    EXPECT_EQ(getScriptOutName("x", nullptr), nullptr);
    EXPECT_EQ(IFileIn(), nullptr);
    EXPECT_EQ(IFileOut(), nullptr);
    EXPECT_EQ(xuiAddScript(nullptr), 1);
    EXPECT_EQ(ZuiTest::dialogLog(), "");
    EXPECT_EQ(xuiNewScript(), 1);
    EXPECT_FALSE(undo->isActive()) << "the updater was reset";
    ZuiUndoRedoHook::ub = nullptr;
    o.updater = nullptr;
    o.evSrc = nullptr;
    ZuiTest::deleteWidgets();
    delete src;
}

} // namespace
