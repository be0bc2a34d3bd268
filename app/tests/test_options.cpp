// The option table in process: lookup by exact name and prefix, the word counting of the
// dispatcher, usage lines with their wrapping, and the texts made for image arguments.
#include "ZuiOrvik.h"
#include "captured_messages.h"

#include "TestDir.h"
#include "ZuiClassName.h"
#include "ZuiCmplr.h"
#include "ZuiCrop.h"
#include "ZuiFxInfo.h"
#include "ZuiMonitor.h"
#include "ZuiGlobals.h"
#include "ZuiMediaDB.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "zuui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <string>

namespace {

int noop(ZuiCmd*, int*, char***, ZuiScript*) {
    return 0;
}

struct Options : ::testing::Test {
    void SetUp() override {
        cmdReset();
        for (const char* n : {"v", "vv", "version", "fast", "fldr", "fps", "fullscreen", "exec"})
            cmdMake(n, noop, nullptr);
        cmdMake("Blur", noop, nullptr, {{"radius", 0}});
        cmdSort();
    }
    void TearDown() override { cmdReset(); }
};

TEST_F(Options, Lookup) {
    struct Case {
        const char* word;
        const char* found; // null: none
        int count;
    } cases[] = {
        {"-v", "v", 0},         // exact, although a prefix of others
        {"-ver", "version", 0}, // unique prefix
        {"-f", "fast", 3},      // ambiguous: the first and how many more
        {"-blur", "blur", 0},   // names are folded to lower case
        {"-BLUR", nullptr, 0},  // words are not
        {"-zzz", nullptr, 0},   // after every entry
        {"-vx", nullptr, 0},    // no entry begins with it
        {"exec", nullptr, 0},   // no dash: a bare word
    };
    for (const Case& c : cases) {
        int index = 0, count = -1;
        ZuiCmd* cmd = cmdLookup(c.word, &index, &count);
        if (c.found) {
            ASSERT_NE(cmd, nullptr) << c.word;
            EXPECT_STREQ(cmd->name.text(), c.found) << c.word;
            EXPECT_EQ(cmdList()[size_t(index)], cmd);
        } else {
            EXPECT_EQ(cmd, nullptr) << c.word;
        }
        EXPECT_EQ(count, c.count) << c.word;
    }
}

TEST_F(Options, OptionalArgumentsTakeTheNextWordAndLeftWordsStay) {
    static int taken;
    static std::string got;
    cmdReset();
    cmdMake("gui",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                taken = *n;
                if (const char* w = cmdPopArg(n, v)) got = w;
                return 0;
            },
            nullptr, {{"mode", 1}});
    cmdMake("node",
            [](ZuiCmd*, int* n, char***, ZuiScript*) {
                taken = *n; // takes nothing: the words stay on the command line
                return 0;
            },
            nullptr, {{"name", 0}})
        ->takesAll = 1;
    cmdMake("fo", noop, nullptr);
    cmdSort();
    ZuiScript* script = new ZuiScript;

    const char* words1[] = {"-gui", "s.orv"};
    char** v = const_cast<char**>(words1);
    int argc = 2;
    EXPECT_EQ(cmdDispatch(&argc, &v, script), 0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(got, "s.orv");
    EXPECT_EQ(argc, 0);

    const char* words2[] = {"-node", "a", "b", "-fo"};
    v = const_cast<char**>(words2);
    argc = 4;
    EXPECT_EQ(cmdDispatch(&argc, &v, script), 0);
    EXPECT_EQ(taken, 2); // stops at the next option
    EXPECT_EQ(argc, 3);  // the words it left are read next
    EXPECT_STREQ(*v, "a");
    delete script;
}

TEST_F(Options, UsageLinesWrapBeforeColumn78) {
    ZuiCmd* c = cmdMake(
        "longoptionname", noop, nullptr,
        {{"first argument", 0}, {"second argument", 0}, {"third argument", 1}, {"fourth", 1}});
    c->takesAll = 1;
    const std::string text = captured([&] { cmdUsage(c); });
    EXPECT_EQ(text, "    -longoptionname   <first argument> <second argument> [third argument] \n"
                    "                      [fourth] [...]\n");
    ZuiCmd* very = cmdMake("averyveryverylongname", noop, nullptr, {{"x", 0}});
    EXPECT_EQ(captured([&] { cmdUsage(very); }), "    -averyveryverylongname  <x>\n");
}

// A node of a file-input class, as the command line sees one: its class and its imageName.
struct FileInLike : ZuiNode {
    FileInLike() {
        ZuiClassName::registerClassName(ZuiName("TestFileIn"), ZuiName("FileIn"));
        addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input)->set("a.tif");
    }
    ZuiName className() const override { return ZuiName("TestFileIn"); }
};

TEST(ImageArguments, TextsForWords) {
    ZuiScript* script = new ZuiScript;
    FileInLike* in = new FileInLike;
    in->setParent(script);
    in->setName(ZuiName("Plate"));
    // The same file in another spelling is that node; another file is a new input.
    EXPECT_EQ(cmdImageArg(script, "./a.tif"), in->getFullName());
    EXPECT_STREQ(cmdImageArg(script, "b.tif").text(), "FileIn(\"b.tif\")");
    EXPECT_STREQ(cmdImageArg(script, "in.0001.tif").text(), "FileIn(\"in.0001.tif\")");
    EXPECT_STREQ(cmdImageArg(script, "a\"b\\c.tif").text(), "FileIn(\"a\\\"b\\\\c.tif\")");
    EXPECT_EQ(cmdQuoted("tab\there"), "\"tab\\there\"");
    delete script;
}

} // namespace

namespace {

// The batch set-up of outputs: without the exec option every image output that feeds
// nothing gets a flipbook view, views that exist are switched on, info nodes and file
// outputs are left alone; with it the file outputs are switched on; only listed nodes.
struct Outputs : ::testing::Test {
    ZuiScript* script = nullptr;
    void SetUp() override {
        cmdReset();
        script = new ZuiScript;
    }
    void TearDown() override {
        delete script;
        cmdReset();
    }
    template <class T> T* add(const char* name, ZuiNode* parent = nullptr) {
        T* n = new T;
        n->setParent(parent ? parent : script);
        n->setName(ZuiName(name));
        return n;
    }
    std::vector<ZuiView*> views() {
        std::vector<ZuiView*> v;
        for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren()))
            if (ZuiView* view = dynamic_cast<ZuiView*>(c)) v.push_back(view);
        return v;
    }
    void setupAll() {
        for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren())) cmdSetupOutputs(c, 0, script);
    }
};

TEST_F(Outputs, ViewsOnUnreadOutputsWithoutExec) {
    ZuiCrop* a = add<ZuiCrop>("A");
    ZuiCrop* b = add<ZuiCrop>("B");
    b->getIn()->connect(a->getOut()); // A feeds B: only B is unread
    add<ZuiFxInfo>("I");
    ZuiFileOut* out = add<ZuiFileOut>("Out1");
    ZuiView* existing = add<ZuiView>("V");
    cmdState.viewerArgs = ZuiName(" -fullscreen");
    setupAll();

    std::vector<ZuiView*> v = views();
    ASSERT_EQ(v.size(), 2u); // the existing one and one new one
    ZuiView* made = v[0] == existing ? v[1] : v[0];
    EXPECT_EQ(made->getIn()->getInput(), b->getOut());
    EXPECT_EQ(made->getSettings()->render()->asInt(), 1);
    EXPECT_STREQ(made->getExtraArgs()->asString().text(), " -fullscreen");
    EXPECT_EQ(existing->getSettings()->render()->asInt(), 1);
    EXPECT_STREQ(existing->getExtraArgs()->asString().text(), " -fullscreen");
    EXPECT_EQ(out->getOut()->hasOutput(), false); // file outputs get no view
}

TEST_F(Outputs, ExecSwitchesFileOutputsOnAndPreviewAddsMonitors) {
    ZuiCrop* a = add<ZuiCrop>("A");
    ZuiFileOut* out = add<ZuiFileOut>("Out1");
    out->getIn()->connect(a->getOut());
    cmdState.exec = 1;
    cmdState.previewWrite = 1;
    cmdState.previewZoom = "2";
    script->getSettings()->render()->set(0);
    for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren())) cmdSetupOutputs(c, 1, script);
    EXPECT_EQ(out->getSettings()->render()->asInt(), 1);
    std::vector<ZuiView*> v = views();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(dynamic_cast<ZuiMonitor*>(v[0]), nullptr);
    EXPECT_EQ(v[0]->getIn()->getLogicalInput(), a->getOut());
    EXPECT_FLOAT_EQ(v[0]->getZoom()->asFloat(), 2.0f);
}

TEST_F(Outputs, OnlyListedNodesByOwnOrFullName) {
    add<ZuiCrop>("A");
    add<ZuiCrop>("B");
    ZuiCrop* c = add<ZuiCrop>("C");
    cmdState.nodes = {ZuiName("A"), c->getFullName()};
    setupAll();
    std::vector<ZuiView*> v = views();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0]->getIn()->getInput()->getOwner()->getName().text(), "A");
    EXPECT_EQ(v[1]->getIn()->getInput()->getOwner(), c);
}

} // namespace

namespace {

ZuiPlug* setting(const char* k, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(k), type, 1);
}

// Start-up publishes the version settings and makes the main script with its settings hook;
// the clean-up releases the media database and deletes the script, and may run twice.
TEST(StartAndExit, SettingsScriptAndCleanUp) {
    char name[] = "orvx";
    char* argv[] = {name, nullptr};
    ZuiScript* script = orvikStart(1, argv);
    EXPECT_STREQ(setting("sys.version", ZuiPlug::StringType)->asString().text(),
                 "Velar Works Orvik v2.42.1002");
    EXPECT_NE(setting("sys.productInfo", ZuiPlug::PointerType)->asPtr(), nullptr);
    EXPECT_EQ(setting("gui.hsp", ZuiPlug::IntType)->asInt(), 0);
    EXPECT_NE(ZuiSettingsHook::find(script), nullptr);
    ZuiPlug* current = setting("script.currentScript", ZuiPlug::PointerType);
    EXPECT_EQ(current->asPtr(), script);

    setting("sys._mediaDB", ZuiPlug::PointerType)
        ->set(static_cast<void*>(ZuiMediaDB::getReference()));
    shellExitCleanup();
    EXPECT_EQ(setting("sys._mediaDB", ZuiPlug::PointerType)->asPtr(), nullptr);
    EXPECT_EQ(ZuiMediaDB::instance(), nullptr);
    EXPECT_EQ(current->asPtr(), nullptr); // the script is gone
    shellExitCleanup();
}

TEST(StartAndExit, PreviewScriptsAreOnlyTheTemporaryOnes) {
    TestDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    for (const char* n : {"zus1.orv", "shot.orv", "zus2.txt"}) std::ofstream(dir / n) << "x";
    EXPECT_TRUE(cmdIsPreviewScript((dir / "zus1.orv").c_str()));
    EXPECT_FALSE(cmdIsPreviewScript((dir / "shot.orv").c_str()));
    EXPECT_FALSE(cmdIsPreviewScript((dir / "zus2.txt").c_str()));
    EXPECT_FALSE(cmdIsPreviewScript((dir / "missing.orv").c_str()));
    // The same name elsewhere is a user's file.
    mkdir((dir / "sub").c_str(), 0700);
    std::ofstream(dir / "sub/zus3.orv") << "x";
    EXPECT_FALSE(cmdIsPreviewScript((dir / "sub/zus3.orv").c_str()));
}

} // namespace

namespace {

bool hasOption(const char* name) {
    for (ZuiCmd* c : cmdList())
        if (std::strcmp(c->name.text(), name) == 0) return true;
    return false;
}

// Image functions become options with their arguments; fi, fo, vfi and vfo stand for the
// functions whose names begin with filein, fileout, vfilein and vfileout, when they exist.
TEST(FunctionOptions, ArgumentsAndAliases) {
    cmdReset();
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    ASSERT_EQ(
        c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Void), v,
                  ZuiName("extern \"C\" { image FileInTest(string name, string format = \"\");\n"
                          "image MixTest(image a, image b, float mix = 0.5, ...); }"),
                  ZuiName("test")),
        0);
    cmdBuildTable();

    // The installed start-up declares the file inputs and outputs: the aliases stand for
    // them, the first function of each prefix; a function that merely begins the same way
    // is an option of its own name.
    int index = 0, count = 0;
    ZuiCmd* fi = cmdLookup("-fi", &index, &count);
    ASSERT_NE(fi, nullptr);
    EXPECT_STREQ(fi->name.text(), "fi");
    // The first function beginning with filein: FileIn itself, declared at start-up.
    EXPECT_STREQ(fi->symbol->name.text(), "FileIn");
    EXPECT_EQ(fi->argNames,
              (std::vector<std::string>{"imageName", "fileFormat", "autoAlpha", "deInterlacing"}));
    EXPECT_EQ(fi->nRequired, 1);
    EXPECT_EQ(fi->firstIsImage, 0);
    // FileOut is declared at start-up too.
    ZuiCmd* fo = cmdLookup("-fo", &index, &count);
    ASSERT_NE(fo, nullptr);
    EXPECT_STREQ(fo->symbol->name.text(), "FileOut");
    EXPECT_EQ(fo->firstIsImage, 1);
    EXPECT_EQ(fo->nRequired, 1);
    EXPECT_TRUE(hasOption("vfi"));
    EXPECT_TRUE(hasOption("vfo"));
    ZuiCmd* own = cmdLookup("-fileintest", &index, &count);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->symbol->name.text(), "FileInTest");
    EXPECT_EQ(own->argNames, (std::vector<std::string>{"name", "format"}));
    ZuiCmd* vfi = cmdLookup("-vfi", &index, &count);
    ASSERT_NE(vfi, nullptr);
    EXPECT_STREQ(vfi->symbol->name.text(), "VFileIn");

    ZuiCmd* mix = cmdLookup("-mixtest", &index, &count);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->firstIsImage, 1);
    EXPECT_EQ(mix->argNames, (std::vector<std::string>{"b", "mix"}));
    EXPECT_EQ(mix->argOptional, (std::vector<int>{0, 1}));
    EXPECT_EQ(captured([&] { cmdUsage(mix); }), "    -mixtest          <b> [mix] [...]\n");
    // The built-in options are there too, and the functions that return no image are not.
    EXPECT_TRUE(hasOption("exec"));
    EXPECT_FALSE(hasOption("sqrt"));
    cmdReset();
}

} // namespace
