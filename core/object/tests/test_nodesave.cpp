// The saved form of nodes: the statement of one node (plug values as source text, strings
// escaped, connections by the name of their source, compound and alias plugs, line breaks
// past column 60), the body of a group in level order with its section headers, cycles among
// the children, script variables, selections (written as text or to a file) and failed
// writes. Expected texts are worked out by hand from the form of a statement.
#include "graph_fixtures.h"

#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using P = ZuiPlug;

class NodeSave : public testing::Test {
protected:
    void SetUp() override {
        group = new TestNode("Group");
        group->setName(testing::UnitTest::GetInstance()->current_test_info()->name(),
                       ZuiNode::ForceName);
    }
    void TearDown() override { delete group; }

    // A child of the group with its class and name.
    TestNode* child(const char* cls, const char* name) {
        TestNode* n = new TestNode(cls);
        n->setParent(group);
        EXPECT_EQ(n->setName(name), 0);
        return n;
    }

    // What save writes, read back from a file.
    std::string saved(ZuiNode* n, int comments) {
        std::string path = dir / "saved.txt";
        ZuiFile f;
        EXPECT_EQ(f.open(path.c_str(), "w"), 0);
        EXPECT_EQ(n->save(f, nullptr, comments), 0);
        EXPECT_EQ(f.close(), 0);
        return contents(path);
    }

    // What serialize writes for one node.
    std::string statement(ZuiNode* n) {
        std::string path = dir / "statement.txt";
        ZuiFile f;
        EXPECT_EQ(f.open(path.c_str(), "w"), 0);
        EXPECT_EQ(n->serialize(f, 0), 0);
        EXPECT_EQ(f.close(), 0);
        return contents(path);
    }

    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The three nodes of a small script, made in an order that is not the saving order:
    // an image reader, a blur of it, and an over of the blur onto the reader.
    void makeScript() {
        over = child("Over", "Over1");
        blur = child("Blur", "Blur1");
        reader = child("FileIn", "FileIn1");
        reader->add("fileName", P::StringType)->set("a.tif");
        ZuiPlug* readerOut = reader->add("Out", P::FloatType, P::Output);
        blur->add("In", P::FloatType)->connect(readerOut);
        blur->add("size", P::FloatType)->set(2.5f);
        ZuiPlug* blurOut = blur->add("Out", P::FloatType, P::Output);
        over->add("Fg", P::FloatType)->connect(blurOut);
        over->add("Bg", P::FloatType)->connect(readerOut);
        over->add("Out", P::FloatType, P::Output);
    }

    TestDir dir;
    TestNode* group = nullptr;
    TestNode* reader = nullptr;
    TestNode* blur = nullptr;
    TestNode* over = nullptr;
};

TEST_F(NodeSave, GroupWritesSourcesFirstWithSectionHeaders) {
    makeScript();
    EXPECT_EQ(saved(group, 1), "\n// Input nodes\n\n"
                               "FileIn1 = FileIn(\"a.tif\");\n"
                               "\n// Processing nodes\n\n"
                               "Blur1 = Blur(FileIn1, 2.5);\n"
                               "Over1 = Over(Blur1, FileIn1);\n");
    EXPECT_EQ(saved(group, 0), "FileIn1 = FileIn(\"a.tif\");\n"
                               "Blur1 = Blur(FileIn1, 2.5);\n"
                               "Over1 = Over(Blur1, FileIn1);\n");
}

TEST_F(NodeSave, LevelsAndTheirOrder) {
    // Two readers; a compound input left unconnected puts a node at level 0; nodes of one
    // level follow each other by name in byte order ("Blur10" before "Blur2").
    TestNode* merge = child("Merge", "Merge1");
    ZuiPlug* mIn = merge->add("In", P::IntType);
    mIn->addChild(ZuiName("a"), P::IntType, P::Input);
    TestNode* b2 = child("Blur", "Blur2");
    TestNode* b10 = child("Blur", "Blur10");
    TestNode* gen = child("Gen", "Gen1");
    ZuiPlug* genOut = gen->add("Out", P::FloatType, P::Output);
    b2->add("In", P::FloatType)->connect(genOut);
    b10->add("In", P::FloatType)->connect(genOut);
    TestNode* empty = child("Empty", "Empty1");

    std::vector<ZuiNode::ZuiNodeSlot> slots;
    for (ZuiNode* c : group->getChildren()) slots.push_back({c, -1});
    for (unsigned i = 0; i < slots.size(); i++)
        ZuiNode::set_node_level(slots.data(), i, unsigned(slots.size()));
    std::map<ZuiNode*, int> level;
    for (auto& s : slots) level[s.node] = s.level;
    EXPECT_EQ(level[gen], -1);
    EXPECT_EQ(level[empty], -1) << "a node without plugs";
    EXPECT_EQ(level[merge], 0);
    EXPECT_EQ(level[b2], 0);
    EXPECT_EQ(level[b10], 0);

    EXPECT_EQ(saved(group, 1), "\n// Input nodes\n\n"
                               "Empty1 = Empty();\n"
                               "Gen1 = Gen();\n"
                               "\n// Processing nodes\n\n"
                               "Blur10 = Blur(Gen1);\n"
                               "Blur2 = Blur(Gen1);\n"
                               "Merge1 = Merge(0);\n");
}

TEST_F(NodeSave, SetLevelKeepsAComputedLevel) {
    makeScript();
    ZuiNode::ZuiNodeSlot slots[] = {{blur, 7}, {over, -1}, {reader, -1}};
    ZuiNode::set_node_level(slots, 1, 3);
    EXPECT_EQ(slots[0].level, 7);
    EXPECT_EQ(slots[1].level, 8) << "one above its highest source";
    EXPECT_EQ(slots[2].level, -1);
    EXPECT_LT(ZuiNode::compare_node_levels(&slots[2], &slots[0]), 0);
    EXPECT_GT(ZuiNode::compare_node_levels(&slots[1], &slots[0]), 0);
}

TEST_F(NodeSave, CycleAmongChildrenEnds) {
    // A feeds B and B feeds A: the walk passes over the input that closes the cycle.
    TestNode* a = child("Cyc", "A");
    TestNode* b = child("Cyc", "B");
    ZuiPlug* aIn = a->add("In", P::FloatType);
    ZuiPlug* aOut = a->add("Out", P::FloatType, P::Output);
    ZuiPlug* bIn = b->add("In", P::FloatType);
    ZuiPlug* bOut = b->add("Out", P::FloatType, P::Output);
    ASSERT_EQ(aIn->connect(bOut), 0);
    ASSERT_EQ(bIn->connect(aOut), 0);
    // A is levelled first and meets B, whose input from A is then passed over: B stays a
    // source (-1) and A lies above it.
    EXPECT_EQ(saved(group, 0), "B = Cyc(A);\nA = Cyc(B);\n");

    TestNode* c = child("Cyc", "C");
    ZuiPlug* cIn = c->add("In", P::FloatType);
    ZuiPlug* cOut = c->add("Out", P::FloatType, P::Output);
    bIn->connect(cOut);
    cIn->connect(aOut);
    // A -> C -> B -> A: every node is written once.
    std::string text = saved(group, 0);
    EXPECT_NE(text.find("A = Cyc(B);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("B = Cyc(C);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("C = Cyc(A);\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(NodeSave, LongStatementsBreakAfterASeparator) {
    // "Wide1 = Wide(" is 13 columns; six values of 6 columns and five separators reach 59;
    // the next separator passes 60, so the line breaks after it.
    TestNode* wide = child("Wide", "Wide1");
    for (int i = 0; i < 8; i++)
        wide->add(ZuiName::sprintf("v%d", i).text(), P::FloatType)->set(1000.5f);
    EXPECT_EQ(statement(wide), "Wide1 = Wide(1000.5, 1000.5, 1000.5, 1000.5, 1000.5, 1000.5, "
                               "\n    1000.5, 1000.5);\n");

    // After a break the column is 4: the second line holds eight values, for a separator
    // that ends at column 60 exactly does not break.
    TestNode* wider = child("Wide", "Wide2");
    for (int i = 0; i < 16; i++)
        wider->add(ZuiName::sprintf("v%d", i).text(), P::FloatType)->set(1000.5f);
    std::string v = "1000.5, ";
    std::string expect = "Wide2 = Wide(";
    for (int i = 0; i < 6; i++) expect += v;
    expect += "\n    ";
    for (int i = 0; i < 8; i++) expect += v;
    expect += "\n    1000.5, 1000.5);\n";
    EXPECT_EQ(statement(wider), expect);
}

TEST_F(NodeSave, StringValuesAreEscaped) {
    TestNode* s = child("Text", "Text1");
    s->add("message", P::StringType)->set("say \"hi\" \\ then\tgo\n");
    EXPECT_EQ(statement(s), "Text1 = Text(\"say \\\"hi\\\" \\\\ then\\tgo\\n\");\n");
}

TEST_F(NodeSave, ConnectionsNameTheirSource) {
    ZuiPlug* gain = group->add("gain", P::FloatType);
    TestNode* x = child("Src", "X");
    ZuiPlug* first = x->add("first", P::FloatType, P::Output);
    ZuiPlug* out = x->add("Out", P::FloatType, P::Output);
    ZuiPlug* other = x->add("other", P::FloatType, P::Output);
    ZuiPlug* image = x->add("image", P::IntType, P::Output);
    ZuiPlug* width = image->addChild(ZuiName("width"), P::FloatType, P::Output);
    TestNode* hidden = child("Src", "Hidden1");
    ZuiPlug* hiddenOut = hidden->add("Out", P::FloatType, P::Output);
    hidden->setFlag(ZuiNode::NotSaved, 1);
    ZuiPlug loose(ZuiName("loose"), P::FloatType, P::Output);

    TestNode* d = child("Dst", "Dst1");
    const struct {
        ZuiPlug* source;
        const char* why;
    } cases[] = {
        {first, "the source node's output: its name"},
        {out, "a plug named Out: the node's name"},
        {other, "any other plug: its path within its node"},
        {width, "a member: its path within its node"},
        {gain, "a plug of the enclosing group: its name"},
        {hiddenOut, "a node that is not saved: 0"},
        {&loose, "a plug of no node: 0"},
    };
    int i = 0;
    for (const auto& c : cases)
        ASSERT_EQ(d->add(ZuiName::sprintf("i%d", i++).text(), P::FloatType)->connect(c.source), 0)
            << c.why;
    EXPECT_EQ(statement(d), "Dst1 = Dst(X, X, other, image.width, gain, 0, 0);\n");
    // The save leaves the not-saved node out.
    EXPECT_EQ(statement(hidden), "");
    d->disconnect();
}

TEST_F(NodeSave, PlugsThatAreNotArguments) {
    TestNode* n = child("Mixed", "Mixed1");
    n->add("a", P::IntType)->set(3);
    n->add("hidden", P::IntType, P::Input, 1)->set(4);
    n->add("out", P::IntType, P::Output);
    n->add("ptr", P::PointerType);
    ZuiPlug* inherited = n->add("inherited", P::IntType);
    inherited->setFlag(P::Inherit, 1);
    ZuiPlug* compound = n->add("pair", P::IntType);
    compound->addChild(ZuiName("x"), P::IntType, P::Input)->set(1);
    compound->addChild(ZuiName("y"), P::IntType, P::Input)->set(2);
    ZuiPlug* listed = n->add("list", P::IntType);
    listed->setFlag(P::SaveChildren, 1);
    listed->addChild(ZuiName("x"), P::IntType, P::Input)->set(5);
    listed->addChild(ZuiName("skip"), P::IntType, P::Input, 1)->set(6);
    listed->addChild(ZuiName("y"), P::DoubleType, P::Input)->set(7.25);
    ZuiPlug* declared = n->add("gain", P::FloatType);
    declared->setFlag(P::Declared, 1);
    declared->set(2.0f);
    // Arguments: a; the compound without its member list as 0; the listed members; the
    // declared variable with its type. Hidden, output, pointer and inherited plugs are not.
    EXPECT_EQ(statement(n), "Mixed1 = Mixed(3, 0, 5, 7.25, float gain = 2);\n");
}

TEST_F(NodeSave, AliasPlugsWriteTheirSource) {
    TestNode* inner = child("Inner", "Inner1");
    ZuiPlug* radius = inner->add("radius", P::IntType);
    radius->set(7);
    TestNode* n = child("Grp", "Grp1");
    ZuiPlug* alias = n->add("size", P::IntType);
    alias->setFlag(P::Control, 1);
    ASSERT_EQ(alias->connect(radius), 0);
    EXPECT_EQ(statement(n), "Grp1 = Grp(7);\n");
}

TEST_F(NodeSave, StatementsWithoutNameAndEvents) {
    TestNode* n = child("Aux", "Aux1");
    n->add("v", P::IntType)->set(1);
    RecordingHook* h = new RecordingHook(n);
    std::string path = dir / "events.txt";
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    n->setFlag(ZuiNode::NoPublicPlugs, 1);
    EXPECT_EQ(n->serialize(f, 0), 0);
    EXPECT_EQ(n->serialize(f, -1), 0) << "any other mode writes no statement";
    n->setFlag(ZuiNode::NotSaved, 1);
    EXPECT_EQ(n->serialize(f, 0), 0);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(contents(path), "Aux(1);\n");
    ASSERT_EQ(h->events.size(), 2u) << "a node that is not saved tells its hooks nothing";
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(h->events[i], ZuiHook::Serialized);
        EXPECT_EQ(h->datas[i], &f);
    }
}

TEST_F(NodeSave, ScriptVariablesComeFirst) {
    makeScript();
    ZuiPlug* local = group->add("gain", P::FloatType);
    local->setFlag(P::Local, 1);
    local->set(2.0f);
    ZuiPlug* declared = group->add("count", P::IntType);
    declared->setFlag(P::Declared, 1);
    declared->set(3);
    ZuiPlug* name = group->add("label", P::StringType);
    name->setFlag(P::Declared, 1);
    name->set("a \"b\"");
    EXPECT_EQ(saved(group, 0), "curve float gain = 2;\n"
                               "curve int count = 3;\n"
                               "curve string label = \"a \\\"b\\\"\";\n"
                               "FileIn1 = FileIn(\"a.tif\");\n"
                               "Blur1 = Blur(FileIn1, 2.5);\n"
                               "Over1 = Over(Blur1, FileIn1);\n");
    delete local; // a script variable is not the node's to delete
}

TEST_F(NodeSave, SelectionAsText) {
    makeScript();
    TestNode* fan = child("Fan", "Fan1");
    fan->setFlag(ZuiNode::NotSaved, 1);
    TestNode stranger("Stranger");

    ZuiPArray<ZuiNode> selection;
    selection.append(over);
    selection.append(fan);
    selection.append(blur);
    selection.append(&stranger);
    // The reader is not selected: the connections from it are written as 0.
    EXPECT_EQ(std::string(group->getSelectionSource(&selection).text()),
              "Blur1 = Blur(0, 2.5);\nOver1 = Over(Blur1, 0);\n");
    EXPECT_FALSE(reader->getFlag(ZuiNode::NotSaved));
    EXPECT_FALSE(blur->getFlag(ZuiNode::NotSaved));
    EXPECT_FALSE(over->getFlag(ZuiNode::NotSaved));
    EXPECT_TRUE(fan->getFlag(ZuiNode::NotSaved)) << "a node never saved stays so";

    ZuiPArray<ZuiNode> none;
    EXPECT_TRUE(group->getSelectionSource(&none).isNull());
    EXPECT_TRUE(group->getSelectionSource(nullptr).isNull());
}

TEST_F(NodeSave, SelectionToAFileClosesIt) {
    makeScript();
    ZuiPArray<ZuiNode> selection;
    selection.append(reader);
    std::string path = dir / "selection.txt";
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    EXPECT_EQ(group->saveSelection(f, &selection), 0);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(contents(path), "FileIn1 = FileIn(\"a.tif\");\n");

    ZuiPArray<ZuiNode> none;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    EXPECT_EQ(group->saveSelection(f, &none), 0);
    EXPECT_FALSE(f.isOpen()) << "closed also when there is nothing to write";
}

TEST_F(NodeSave, FailedWritesAreFailures) {
    makeScript();
    std::string path = dir / "readonly.txt";
    { std::ofstream(path) << ""; }
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    EXPECT_EQ(blur->serialize(f, 0), -1);
    EXPECT_EQ(group->save(f, nullptr, 1), -1);
    f.close();

    // The data fits the stream's buffer and is lost when the file is closed.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ZuiPArray<ZuiNode> selection;
    selection.append(reader);
    ASSERT_EQ(f.open("/dev/full", "w"), 0);
    MessageCapture cap;
    EXPECT_EQ(group->saveSelection(f, &selection), -1);
    EXPECT_NE(cap.text().find("error: "), std::string::npos);
    EXPECT_NE(cap.text().find("could not be written"), std::string::npos);
}

} // namespace
