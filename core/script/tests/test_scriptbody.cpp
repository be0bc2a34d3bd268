// Command text and templates of a script document: the three answers to a node whose name
// the document uses already, the search for a free name, variables that command text
// declares, templates run when added and after every build, and a body built from a script
// file that makes its nodes through exported creators.
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSymbol.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Crop, Window and Viewport come from the installation's prelude; only the test's own
// function is declared here.
const char* const creators =
    "extern \"C\" int zt_building();\nextern \"C\" image zt_same(image In);\n";

// The children of a node as "name:Class:cropLeft" texts, in order.
std::vector<std::string> children(ZuiNode* n) {
    std::vector<std::string> out;
    for (ZuiNode* c : n->getChildren()) {
        ZuiPlug* left = c->getPlug("cropLeft");
        out.push_back(std::string(c->getName(1).text()) + ":" + c->className().text() + ":" +
                      (left ? left->asExpr().text() : ""));
    }
    return out;
}

int buildingSeen = -1;

} // namespace

// An image function that answers its image: a call assigned to a variable names the node of
// that image after the variable.
extern "C" ZuiIPlug* zt_same(ZuiPlug* in) {
    return ZuiIPlug::cast(in);
}

// What script._scriptBuilding holds while the text runs.
extern "C" int zt_building() {
    buildingSeen = ZuiGlobals::ref(ZuiName("script._scriptBuilding"), ZuiPlug::IntType, 0)->asInt();
    return buildingSeen;
}

namespace {

class ScriptBody : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zubodyXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/script.orv";
        doc = new ZuiScript;
        doc->buildBody();
    }
    void TearDown() override {
        delete doc;
        unlink(path.c_str());
        rmdir(path.substr(0, path.size() - 11).c_str());
    }

    int run(const std::string& text, int mode, ZuiScript::CmdCallback cb = nullptr,
            void* data = nullptr) {
        return doc->executeCmd(ZuiName((creators + text).c_str()), ZuiName("test command"), mode,
                               cb, data);
    }
    // Makes the document load the script text from its file again.
    void load(const std::string& text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs((creators + text).c_str(), f);
        fclose(f);
        doc->getBody()->set(ZuiName());
        doc->getBody()->set(path.c_str());
        doc->buildBody();
    }

    std::string path;
    ZuiScript* doc = nullptr;
};

TEST_F(ScriptBody, SameNamedNodeIsDroppedRenamedOrTakesTheName) {
    const struct {
        int mode;
        bool withBlur2; // the document has a Blur2 as well
        std::vector<std::string> after;
        std::vector<std::pair<std::string, std::string>> calls; // (existing, added)
    } cases[] = {
        {-1, false, {"Blur1:Crop:1"}, {}},
        {0, false, {"Blur2:Crop:1", "Blur1:Crop:7"}, {{"Blur2", "Blur1"}}},
        {1, false, {"Blur1:Crop:1", "Blur2:Crop:7"}, {{"Blur1", "Blur2"}}},
        {1, true, {"Blur1:Crop:1", "Blur2:Crop:2", "Blur3:Crop:7"}, {{"Blur1", "Blur3"}}},
        {0, true, {"Blur3:Crop:1", "Blur2:Crop:2", "Blur1:Crop:7"}, {{"Blur3", "Blur1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << (c.withBlur2 ? " with Blur2" : ""));
        run("Blur1 = Crop(0, \"1\", \"0\", \"8\", \"8\");", 0);
        if (c.withBlur2) run("Blur2 = Crop(0, \"2\", \"0\", \"8\", \"8\");", 0);
        std::vector<std::pair<std::string, std::string>> calls;
        auto record = [](ZuiNode* existing, ZuiNode* added, void* data) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                existing ? existing->getName(1).text() : "", added->getName(1).text());
        };
        EXPECT_EQ(run("Blur1 = Crop(0, \"7\", \"0\", \"8\", \"8\");", c.mode, record, &calls), 0);
        EXPECT_EQ(children(doc), c.after);
        EXPECT_EQ(calls, c.calls);
        while (doc->getNbChildren()) delete doc->getNthChild(0);
    }
}

TEST_F(ScriptBody, FreeNamesSkipTheClipboardToo) {
    run("A1 = Crop(0, \"1\", \"0\", \"8\", \"8\"); Over = Viewport(0, \"1\", \"0\", \"8\", \"8\");",
        0);
    MessageCapture cap;
    run("A1 = Crop(0, \"5\", \"0\", \"8\", \"8\"); A2 = Window(A1, \"6\", \"0\", \"8\", \"8\");"
        "Over = Viewport(0, \"7\", \"0\", \"8\", \"8\");",
        1);
    EXPECT_EQ(cap.text(), "");
    // The new A1 can not be A2: the new A2 still sits in the clipboard. The nodes join the
    // document from the last made to the first.
    EXPECT_EQ(children(doc),
              (std::vector<std::string>{"Over:Viewport:1", "A1:Crop:1", "Over2:Viewport:7",
                                        "A2:Window:6", "A3:Crop:5"}));
    // The new A2 still reads the node that was renamed A3.
    ZuiIPlug* in = ZuiIPlug::cast(doc->getChild(ZuiName("A2"))->getPlug("In"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getLogicalInput()->getOwner(), doc->getChild(ZuiName("A3")));
    for (ZuiNode* c : doc->getChildren()) EXPECT_NE(c->className(), ZuiName("ZuiScriptClipBoard"));
}

TEST_F(ScriptBody, DeclaredVariablesBecomeDocumentPlugsUntilTheNextBuild) {
    buildingSeen = -1;
    run("curve float gain = 2; zt_building();", -1);
    EXPECT_EQ(buildingSeen, 1);
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("script._scriptBuilding"), ZuiPlug::IntType, 0)->asInt(), 0);
    ZuiPlug* gain = doc->getPlug("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(gain->getFlag(ZuiPlug::Declared));
    EXPECT_FALSE(gain->getFlag(ZuiPlug::Local));
    EXPECT_EQ(gain->asFloat(), 2.0f);

    const struct {
        int mode;
        const char* text;
        float after;
    } cases[] = {{-1, "5", 2}, {0, "6", 6}, {1, "gain2 * 4", 12}};
    run("curve float gain2 = 3;", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        run(std::string("curve float gain = ") + c.text + ";", c.mode);
        EXPECT_EQ(doc->getPlug("gain")->asFloat(), c.after);
    }

    // A build of the body drops them; the script's own variables stay, marked to be saved.
    load("curve float own = 1;");
    EXPECT_EQ(doc->getPlug("gain"), nullptr);
    EXPECT_EQ(doc->getPlug("gain2"), nullptr);
    ZuiPlug* own = doc->getPlug("own");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->getFlag(ZuiPlug::Local));
    EXPECT_TRUE(own->getFlag(ZuiPlug::Declared));
}

TEST_F(ScriptBody, BodyBuiltFromScriptTextMakesNodesThroughCreators) {
    load("Plate = Crop(0, \"0\", \"0\", \"64\", \"32\");\n"
         "Win = Window(Plate, \"4\", \"4\", \"16\", \"16\");\n"
         "View = Viewport(Win, \"1\", \"2\", \"3\", \"4\");\n");
    EXPECT_EQ(children(doc),
              (std::vector<std::string>{"Plate:Crop:0", "Win:Window:4", "View:Viewport:1"}));
    EXPECT_FALSE(doc->getPlug("scriptName")->hasError());
    ZuiIPlug* in = ZuiIPlug::cast(doc->getChild(ZuiName("View"))->getPlug("In"));
    EXPECT_EQ(in->getLogicalInput()->getOwner(), doc->getChild(ZuiName("Win")));

    // A body that fails leaves the script name in error.
    MessageCapture cap;
    load("Broken = Crop(0, ;");
    EXPECT_NE(cap.text().find("error"), std::string::npos);
    EXPECT_TRUE(doc->getPlug("scriptName")->hasError());
}

TEST_F(ScriptBody, TemplatesRunWhenAddedAndAfterEveryBuild) {
    const int errorsBefore = ZuiSys::errorCount();
    EXPECT_EQ(doc->addTemplate(ZuiName("logo"),
                               ZuiName((std::string(creators) +
                                        "Logo = Viewport(0, \"9\", \"0\", \"8\", \"8\");")
                                           .c_str())),
              0);
    EXPECT_EQ(children(doc), std::vector<std::string>{"Logo:Viewport:9"});
    {
        MessageCapture cap;
        EXPECT_EQ(doc->addTemplate(ZuiName("broken"), ZuiName("Bad = NoSuchCreator(0);")), -1);
        EXPECT_NE(cap.text().find("error"), std::string::npos);
    }
    ZuiSys::setErrorCount(errorsBefore);

    // The script file runs first; the template's node comes back after it, and a template
    // whose node the script made already adds nothing.
    {
        MessageCapture cap;
        load("Plate = Crop(0, \"0\", \"0\", \"64\", \"32\");");
        EXPECT_EQ(cap.text(), "") << "the failed template is not run again";
    }
    EXPECT_EQ(children(doc), (std::vector<std::string>{"Plate:Crop:0", "Logo:Viewport:9"}));
    load("Logo = Crop(0, \"3\", \"0\", \"8\", \"8\");");
    EXPECT_EQ(children(doc), std::vector<std::string>{"Logo:Crop:3"});

    // A body that is built already is not built again: no template runs.
    doc->buildBody();
    EXPECT_EQ(children(doc), std::vector<std::string>{"Logo:Crop:3"});
}

// Which of the script's variables (the names given) the document's scopes still hold.
std::vector<std::string> heldVariables(ZuiScript* doc, const std::vector<std::string>& names) {
    std::set<std::string> all;
    doc->getScope()->enumSymbols(
        ZuiScope::Variables, 1,
        [](void* arg, const ZuiSymbol* s) {
            static_cast<std::set<std::string>*>(arg)->insert(s->name.text());
        },
        &all);
    std::vector<std::string> held;
    for (const std::string& n : names)
        if (all.count(n)) held.push_back(n);
    return held;
}

// Renaming or destroying a node removes every script variable that holds its output, however
// the value reached the variable: stored by the script after the node was named, or written
// through an address of the variable that the script handed out. A node detached elsewhere
// makes each step look at every variable; both ways agree at every step.
TEST_F(ScriptBody, RenamesRemoveTheVariablesHoldingTheNodeHoweverTheyWereSet) {
    typedef std::vector<std::string> Names;
    const struct {
        const char* what;
        const char* text;
        Names steps[3]; // the variables held: loaded, after W's rename, after A's deletion
    } cases[] = {
        // B is the only variable left holding the Window node, by a store after it was named.
        {"stored", "B = W;\n", {{"A", "W", "B", "T"}, {"A", "W", "T"}, {"T"}}},
        // The same, written through a pointer to B.
        {"through an address",
         "B = A;\nP = &B;\n*P = W;\n",
         {{"A", "W", "B", "P", "T"}, {"A", "W", "P", "T"}, {"P", "T"}}},
    };
    const Names names = {"A", "W", "B", "P", "T"};
    for (const auto& c : cases) {
        std::vector<Names> runs[2];
        for (int everything = 0; everything < 2; everything++) {
            SCOPED_TRACE(::testing::Message() << c.what << (everything ? ", full sweeps" : ""));
            // The second T takes the name from the first, whose rename looks for the
            // variables holding it before A and W are made.
            load(std::string("T = Crop(0, \"3\", \"0\", \"8\", \"8\");\n"
                             "T = Crop(0, \"4\", \"0\", \"8\", \"8\");\n"
                             "A = Crop(0, \"1\", \"0\", \"8\", \"8\");\n"
                             "W = Window(A, \"2\", \"0\", \"8\", \"8\");\n") +
                 c.text + "W = A;\n");
            ASSERT_NE(doc->getChild(ZuiName("A")), nullptr);
            ASSERT_NE(doc->getChild(ZuiName("W")), nullptr);
            ZuiNode* bystander = nullptr;
            if (everything) {
                bystander = new ZuiNode;
                bystander->setFlag(ZuiNode::Detached, 1);
            }
            runs[everything].push_back(heldVariables(doc, names));
            EXPECT_EQ(doc->getChild(ZuiName("W"))->setName(ZuiName("Win")), 0);
            runs[everything].push_back(heldVariables(doc, names));
            delete doc->getChild(ZuiName("A"));
            runs[everything].push_back(heldVariables(doc, names));
            delete bystander;
            while (doc->getNbChildren()) delete doc->getNthChild(0);
        }
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runs[0].size(), 3u);
        for (unsigned i = 0; i < 3; i++) EXPECT_EQ(runs[0][i], c.steps[i]) << "step " << i;
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// A statement that names a node made before after its own variable takes the old name's
// variable out of the scope while the statements after it, compiled with that variable, still
// read it: they read the node it held.
TEST_F(ScriptBody, StatementsAfterARenameReadTheRenamedNodesOldVariable) {
    MessageCapture m;
    load("A = Crop(0, \"1\", \"0\", \"8\", \"8\");\n"
         "B = zt_same(A);\n"
         "W = Window(A, \"2\", \"0\", \"8\", \"8\");\n"
         "V = Window(A, \"3\", \"0\", \"8\", \"8\");\n");
    ZuiNode* b = doc->getChild(ZuiName("B"));
    ASSERT_NE(b, nullptr) << m.text();
    EXPECT_EQ(doc->getChild(ZuiName("A")), nullptr);
    EXPECT_EQ(b->getPlug("cropLeft")->asExpr(), ZuiName("1"));
    for (const char* name : {"W", "V"}) {
        ZuiNode* w = doc->getChild(ZuiName(name));
        ASSERT_NE(w, nullptr) << name << ": " << m.text();
        ZuiIPlug* in = ZuiIPlug::cast(w->getInput(0));
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->getLogicalInput(), b->getOutput()) << name;
    }
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
