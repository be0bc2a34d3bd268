// Script files of the document: the saved form (header, settings block, node statements),
// loading a file back and saving it to the same text, the test whether a save is needed,
// reloading the same name, a missing file, failed saves that leave the previous file
// intact, the mode of a saved file (without touching the file-creation mask), and autosave
// into rotating slots that never follows a planted link.
//
// The nodes come from creators exported by this test program, declared to the script
// language by a start-up header that the program writes before its first compilation.
#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "capture.h"
#include "child_check.h"
#include "graph_fixtures.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int made; // nodes made by the creators

ZuiPlug* makeNode(const char* cls, const char* const* names, const char* const* texts, int n) {
    made++;
    TestNode* node = new TestNode(cls);
    node->setParent(ZuiNode::getRoot());
    node->setName(ZuiName(cls), 1);
    for (int i = 0; i < n; i++)
        node->add(names[i], ZuiPlug::FloatType)->set(ZuiName(texts[i] ? texts[i] : ""));
    return node->add("Out", ZuiPlug::FloatType, ZuiPlug::Output);
}

} // namespace

// Every change of the file-creation mask that the process makes goes through here and is
// counted: a save must make none, since other threads may be creating files meanwhile.
std::atomic<int> maskChanges{0};
extern "C" mode_t umask(mode_t mask) noexcept {
    maskChanges++;
    return mode_t(syscall(SYS_umask, mask));
}

// Node creators that saved scripts call by name.
extern "C" {
ZuiPlug* SfSource(const char* value) {
    const char* names[] = {"value"};
    return makeNode("SfSource", names, &value, 1);
}
ZuiPlug* SfGain(const char* in, const char* gain) {
    const char* names[] = {"in", "gain"};
    const char* texts[] = {in, gain};
    return makeNode("SfGain", names, texts, 2);
}
}

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The start-up header declaring the creators, on the include path before anything compiles.
struct StartupHeader {
    StartupHeader() {
        mkdir((dir / "startup").c_str(), 0700);
        write(dir / "startup/sftest.h", "typedef curve float sfplug;\n"
                                        "extern sfplug SfSource(float value);\n"
                                        "extern sfplug SfGain(float in, float gain);\n");
        setenv("ZU_INCLUDE_PATH", (dir.path() + ":" + ZU_IMAGE_INCLUDE_DIR).c_str(), 1);
    }
    TestDir dir;
} const startupHeader;

// The settings block of a document with the default values, as saved.
const std::string defaultSettings = "SetTimeRange(\"1\");\n"
                                    "SetFieldRendering(0);\n"
                                    "SetFps(24);\n"
                                    "SetMotionBlur(1, 1, 0);\n"
                                    "SetQuality(1);\n"
                                    "SetProxyScale(1, 1);\n"
                                    "SetProxyFilter(\"default\");\n"
                                    "SetPixelScale(1, 1);\n"
                                    "SetDefaultWidth(720);\n"
                                    "SetDefaultHeight(486);\n"
                                    "SetDefaultBytes(1);\n"
                                    "SetDefaultAspect(1);\n"
                                    "SetDefaultViewerAspect(1);\n"
                                    "SetTimecodeMode(\"24 FPS\");\n"
                                    "\n";

class ScriptFile : public testing::Test {
protected:
    void SetUp() override {
        ZuiScript::clearScriptVars();
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) ? buf : ".";
        key("script.versionString", ZuiPlug::StringType)->set(ZuiName("Test header"));
        doc = newDocument();
    }
    void TearDown() override {
        delete doc;
        ZuiScript::clearScriptVars();
        key("script.versionString", ZuiPlug::StringType)->set(ZuiName(""));
        if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd;
    }
    // A document with the default settings, whatever earlier documents left in the keys.
    static ZuiScript* newDocument() {
        ZuiScript* d = new ZuiScript;
        const struct {
            const char* plug;
            float value;
        } floats[] = {{"framesPerSecond", 24},
                      {"motionBlur", 1},
                      {"shutterTiming", 1},
                      {"shutterOffset", 0},
                      {"motionSharpness", 0},
                      {"proxyScale", 1},
                      {"proxyRatio", 1},
                      {"pixelScale", 1},
                      {"pixelRatio", 1},
                      {"defaultAspect", 1},
                      {"defaultViewerAspectRatio", 1}};
        for (const auto& f : floats) d->setPlug(ZuiName(f.plug), f.value);
        d->setPlug(ZuiName("timeRange"), ZuiName("1"));
        d->setPlug(ZuiName("proxyFilter"), ZuiName("default"));
        d->setPlug(ZuiName("timecodeMode"), ZuiName("24 FPS"));
        d->setPlug(ZuiName("defaultWidth"), 720);
        d->setPlug(ZuiName("defaultHeight"), 486);
        d->setPlug(ZuiName("defaultBytes"), 1);
        d->setPlug(ZuiName("videoHardwareConformMode"), 0);
        d->setPlug(ZuiName("fieldRendering"), 0);
        d->setPlug(ZuiName("quality"), 1);
        return d;
    }
    // Loads a file into the document and builds it.
    void load(ZuiScript* d, const std::string& path) {
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }

    TestDir tmp;
    std::string cwd;
    ZuiScript* doc = nullptr;
};

TEST_F(ScriptFile, FreshDocumentIsHeaderAndSettings) {
    std::string path = tmp / "fresh.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 0), 0);
    EXPECT_EQ(read(path), "// Test header\n\n" + defaultSettings);
    EXPECT_EQ(doc->getPlug("scriptName")->asString(), ZuiName(path.c_str()))
        << "the document takes the name it was saved under";
}

TEST_F(ScriptFile, HeaderLine) {
    ZuiProductInfo info = {"Orvik Test", 2.5, 2024.0307};
    ZuiProductInfo roundUp = {"R", 1.0, 2023.12309};
    ZuiPlug* product = key("sys.productInfo", ZuiPlug::PointerType);
    void* saved = product->asPtr();
    const struct {
        const char* version;
        ZuiProductInfo* product;
        const char* header;
    } cases[] = {
        {"Studio 7", &info, "// Studio 7\n\n"},
        {"", &info, "// Velar Works Orvik Test v2.50.0307\n\n"},
        {"", &roundUp, "// Velar Works R v1.00.1231\n\n"},
        {"", nullptr, ""},
        // A header text is one line: what follows a line break stays in the comment.
        {"one\nSetFps(1);", nullptr, "// one SetFps(1);\n\n"},
    };
    std::string path = tmp / "h.orv";
    for (const auto& c : cases) {
        key("script.versionString", ZuiPlug::StringType)->set(ZuiName(c.version));
        product->set(static_cast<void*>(c.product));
        ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 1), 0);
        EXPECT_EQ(read(path), c.header + defaultSettings) << c.version;
    }
    product->set(saved);
}

TEST_F(ScriptFile, SharpnessAndConformLines) {
    std::string path = tmp / "s.orv";
    doc->setPlug(ZuiName("motionSharpness"), 0.5f);
    doc->setPlug(ZuiName("videoHardwareConformMode"), 2);
    ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 1), 0);
    std::string expected = defaultSettings;
    expected.replace(expected.find("SetQuality"), 0, "SetMotionSharpness(0.5);\n");
    expected.insert(expected.size() - 1, "SetVideoHardwareConformMode(2);\n");
    EXPECT_EQ(read(path), "// Test header\n\n" + expected);
}

TEST_F(ScriptFile, SavedScriptLoadsBackToTheSameText) {
    // Texts holding quotes and backslashes, expressions and numbers, nodes and a variable.
    std::string original = tmp / "original.orv";
    write(original, "SetTimeRange(\"1-20x2\");\n"
                    "SetFps(25);\n"
                    "SetMotionBlur(0.5, 2 * 0.25, 0);\n"
                    "SetProxyFilter(\"a \\\"quoted\\\" \\\\ filter\");\n"
                    "SetTimecodeMode(\"mode \\\\\\\"x\");\n"
                    "SetDefaultWidth(1920);\n"
                    "curve float level = 3;\n"
                    "Src = SfSource(level * 2);\n"
                    "Amp = SfGain(Src, 1.5);\n"
                    "Amp2 = SfGain(Amp, Src.value + 1);\n");
    MessageCapture m;
    load(doc, original);
    ASSERT_EQ(doc->getNbChildren(), 3) << m.text();
    EXPECT_EQ(doc->getPlug("proxyFilter")->asString(), ZuiName("a \"quoted\" \\ filter"));
    EXPECT_EQ(doc->getPlug("timecodeMode")->asString(), ZuiName("mode \\\"x"));

    std::string first = tmp / "first.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(first.c_str()), 1), 0) << m.text();
    std::string text = read(first);
    EXPECT_NE(text.find("SetProxyFilter(\"a \\\"quoted\\\" \\\\ filter\");\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("SetMotionBlur(0.5, 2 * 0.25, 0);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SetDefaultWidth(1920);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("curve float level = 3;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Src = SfSource(level * 2);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Amp = SfGain(Src, 1.5);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Amp2 = SfGain(Amp, Src.value + 1);\n"), std::string::npos) << text;

    ZuiScript* again = newDocument();
    load(again, first);
    ASSERT_EQ(again->getNbChildren(), 3) << m.text();
    std::string second = tmp / "second.orv";
    ASSERT_EQ(again->saveAs(ZuiName(second.c_str()), 1), 0);
    EXPECT_EQ(read(second), text);
    EXPECT_EQ(again->getPlug("proxyFilter")->asString(), ZuiName("a \"quoted\" \\ filter"));
    EXPECT_EQ(again->getPlug("timecodeMode")->asString(), ZuiName("mode \\\"x"));
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

TEST_F(ScriptFile, NeedSave) {
    std::string path = tmp / "n.orv";
    doc->loadScript(ZuiName(path.c_str()), 1); // not there: reported, nothing else
    EXPECT_EQ(doc->needSave(), 0) << "a document without nodes needs no save";
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing is written to find that out";

    write(path, "A = SfSource(1);\n");
    load(doc, path);
    ASSERT_EQ(doc->getNbChildren(), 1);
    EXPECT_EQ(doc->needSave(), 1) << "the file lacks the settings the document would write";
    ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 0), 0);
    EXPECT_EQ(doc->needSave(), 0);
    doc->getChild(ZuiName("A"))->setPlug(ZuiName("value"), 2.0f);
    EXPECT_EQ(doc->needSave(), 1);
    doc->getChild(ZuiName("A"))->setPlug(ZuiName("value"), 1.0f);
    EXPECT_EQ(doc->needSave(), 0);
    doc->setPlug(ZuiName("framesPerSecond"), 30.0f);
    EXPECT_EQ(doc->needSave(), 1);
}

TEST_F(ScriptFile, ReloadOfTheSameNameAndKeepName) {
    std::string sub = tmp / "sub";
    mkdir(sub.c_str(), 0700);
    std::string a = sub + "/a.orv", b = tmp / "b.orv";
    write(a, "A = SfSource(1);\n");
    write(b, "B1 = SfSource(2);\nB2 = SfSource(3);\n");

    load(doc, a);
    ASSERT_EQ(doc->getNbChildren(), 1);
    char buf[4096];
    EXPECT_EQ(std::string(getcwd(buf, sizeof buf)) + "/", sub + "/")
        << "a load moves to the file's directory";
    // The file changed on disk: loading the same name runs it again.
    write(a, "A = SfSource(1);\nA2 = SfSource(5);\n");
    int before = made;
    load(doc, a);
    EXPECT_EQ(doc->getNbChildren(), 2);
    EXPECT_EQ(made - before, 2);

    // With keepName the body changes but the name and the directory stay.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    doc->loadScript(ZuiName(b.c_str()), 1);
    doc->buildBody();
    EXPECT_EQ(doc->getNbChildren(), 2);
    EXPECT_NE(doc->getChild(ZuiName("B1")), nullptr);
    EXPECT_EQ(doc->getPlug("scriptName")->asString(), ZuiName(a.c_str()));
    EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), cwd);

    // An empty name empties the document.
    doc->setPlug(ZuiName("scriptName"), ZuiName(""));
    EXPECT_EQ(doc->getNbChildren(), 0);
}

TEST_F(ScriptFile, MissingFileKeepsTheBody) {
    std::string a = tmp / "a.orv";
    write(a, "A = SfSource(1);\n");
    load(doc, a);
    ASSERT_EQ(doc->getNbChildren(), 1);
    std::string missing = tmp / "missing.orv";
    MessageCapture m;
    load(doc, missing);
    EXPECT_EQ(m.text(), "error: " + missing + " : No such file or directory\n");
    EXPECT_TRUE(doc->getPlug("scriptName")->hasError());
    EXPECT_EQ(doc->getNbChildren(), 1) << "the previous content stays";
    // Environment references in the name are replaced first.
    setenv("ZU_SF_DIR", tmp.path().c_str(), 1);
    load(doc, "$ZU_SF_DIR/a.orv");
    EXPECT_FALSE(doc->getPlug("scriptName")->hasError());
    EXPECT_EQ(doc->getNbChildren(), 1);
    EXPECT_EQ(doc->getPlug("scriptName")->asString(), ZuiName("$ZU_SF_DIR/a.orv"));
}

// Saving into a directory that is a file fails before anything is written; a save that
// cannot write all of its text (the file-size limit stands in for a full disk, and holds
// for root too) leaves the previous file as it was and no temporary file behind.
TEST_F(ScriptFile, FailedSaveLeavesThePreviousFile) {
    std::string notDir = tmp / "file";
    write(notDir, "x");
    {
        MessageCapture m;
        EXPECT_EQ(doc->saveAs(ZuiName((notDir + "/a.orv").c_str()), 0), -1);
        EXPECT_EQ(m.text(), "error: Not a directory\n");
        EXPECT_EQ(doc->getPlug("scriptName")->asString(), ZuiName());
    }

    std::string path = tmp / "keep.orv";
    write(path, "previous");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        MessageCapture m;
        int rc = doc->saveAs(ZuiName(path.c_str()), 0);
        std::string text = m.text();
        bool reported = text == "error: " + path + ": File too large\n";
        if (rc != -1 || !reported) std::cerr << "rc " << rc << ", messages: " << text;
        _exit(rc == -1 && reported ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(path), "previous");
    int entries = 0;
    for (auto it = std::filesystem::directory_iterator(tmp.path());
         it != std::filesystem::directory_iterator(); ++it)
        entries++;
    EXPECT_EQ(entries, 2) << "no temporary file is left behind";

    // A successful save over it keeps the file's permissions.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 0), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(read(path), "// Test header\n\n" + defaultSettings);
}

TEST_F(ScriptFile, SavedFileModeFollowsTheOldFileOrTheMaskWhichStaysAsItWas) {
    struct KeepMask {
        mode_t mask = umask(022);
        ~KeepMask() { umask(mask); }
    } keep;
    struct Case {
        mode_t mask;
        int existing; // the mode of the file saved over; -1 for none
        mode_t expected;
    } const cases[] = {
        // clang-format off
        {022, -1, 0644},
        {077, -1, 0600},
        {027, -1, 0640},
        {002, -1, 0664},
        {0, -1, 0666},
        {077, 0640, 0640},
        {022, 0604, 0604},
        {0, 0600, 0600},
        {0777, -1, 0},
        {0777, 0664, 0664},
    }; // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = tmp / ("mode" + std::to_string(n++) + ".orv");
        if (c.existing >= 0) {
            write(path, "previous");
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.existing)), 0);
        }
        umask(c.mask);
        const int changes = maskChanges;
        ASSERT_EQ(doc->saveAs(ZuiName(path.c_str()), 0), 0) << path;
        EXPECT_EQ(maskChanges, changes) << "the save changed the mask, mask " << std::oct << c.mask;
        EXPECT_EQ(umask(c.mask), c.mask);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected)
            << std::oct << "mask " << c.mask << ", existing " << c.existing;
    }
}

// Autosave runs in a fresh process whose home directory is a test directory: the user files
// directory is fixed at its first use.
time_t fakeNow;
time_t fakeClock(time_t* out) {
    if (out) *out = fakeNow;
    return fakeNow;
}

void autoSaveRotates(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    fakeNow = 1000;
    ZuiScript::setClock(fakeClock);
    key("script.autoSaveDelay", ZuiPlug::IntType)->set(60);
    ZuiScript* d = new ZuiScript;
    std::string dir = home + "/velar/autosave";
    // The first slot is a link planted towards a file of someone else's.
    std::string victim = home + "/victim";
    write(victim, "untouched");
    ZuiSys::mkpath((dir + "/x").c_str(), 0);
    CHILD_CHECK(symlink(victim.c_str(), (dir + "/autoSave1.orv").c_str()) == 0, "symlink");

    MessageCapture m;
    d->autoSave();
    CHILD_CHECK(m.text().empty(), "no autosave without nodes");
    ZuiNode::pushRoot(d);
    SfSource("1");
    ZuiNode::popRoot();
    fakeNow += 60;
    ZuiScript::setClock(fakeClock);
    d->autoSave();
    CHILD_CHECK(m.text().empty(), "no autosave before the delay has passed: " << m.text());

    std::string messages;
    // The coarse clock reads the time afresh after each setClock.
    for (int i = 0; i < 7; i++) {
        fakeNow += 61;
        ZuiScript::setClock(fakeClock);
        d->autoSave();
        fakeNow += 30;
        ZuiScript::setClock(fakeClock);
        d->autoSave(); // too early: nothing
    }
    messages = m.text();
    int slots[] = {1, 2, 3, 4, 5, 1, 2};
    size_t at = 0;
    for (int s : slots) {
        std::string tail = ": saved script as " + home + "/velar//autosave/autoSave" +
                           std::to_string(s) + ".orv\n";
        size_t found = messages.find(tail, at);
        CHILD_CHECK(found != std::string::npos, "slot " << s << " in " << messages);
        CHILD_CHECK(messages.compare(messages.rfind("info: ", found), 6, "info: ") == 0,
                    "an information message");
        at = found + tail.size();
    }
    CHILD_CHECK(at == messages.size(), "seven autosaves: " << messages);
    CHILD_CHECK(read(victim) == "untouched", "the link was followed");
    struct stat st;
    CHILD_CHECK(lstat((dir + "/autoSave1.orv").c_str(), &st) == 0 && S_ISREG(st.st_mode),
                "the link is replaced by the autosave");
    for (int s = 1; s <= 5; s++) {
        std::string text = read(dir + "/autoSave" + std::to_string(s) + ".orv");
        CHILD_CHECK(text.find("\nSfSource = SfSource(1);\n") != std::string::npos, text);
    }
    // A new document starts again from the first slot.
    delete d;
    d = new ZuiScript;
    CHILD_CHECK(ZuiScript::autoSaveSlot() == 1 && ZuiScript::autoSaveTime() == fakeNow,
                "a new document restarts the clock and the slot");
    _exit(0);
}

TEST(ScriptAutoSave, RotatesAndNeverFollowsALink) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestDir home;
    EXPECT_EXIT(autoSaveRotates(home.path()), ::testing::ExitedWithCode(0), "");
}

} // namespace
