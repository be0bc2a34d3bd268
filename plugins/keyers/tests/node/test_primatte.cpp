// The Primatte node before any keying: the loaded plug-in's registrations, a new node's
// inputs, plugs and operator, the operator list, the output size following clipMode, the
// scrubbed samples, and the script functions with the saved statement and its reload.
#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiPrimatte.h"
#include "ZuxPlugin.h"
#include "capture.h"
#include "primatte_node_kit.h"
#include "script_kit.h"

#include <string>
#include <vector>

namespace {

// The colour of every operator of a node: type, amounts, active flag and samples.
struct OpState {
    int type;
    float a, b, c;
    int active;
    // Element 0 is the sample count, then red, green and blue for each sample as 16-bit levels, so
    // one blue sample is {1, 0, 0, 65535}.
    std::vector<uint16_t> samples;
    bool operator==(const OpState& o) const {
        return type == o.type && a == o.a && b == o.b && c == o.c && active == o.active &&
               samples == o.samples;
    }
};

// Snapshots the operators in list order so that two nodes, or one node at two moments, compare
// with ==. The amounts are compared exactly, without a tolerance.
std::vector<OpState> opsOf(ZuiPrimatte* n) {
    std::vector<OpState> v;
    for (int k = 0; k < n->getNbOps(); k++) {
        const std::vector<uint16_t>& s = n->samples(k);
        // Only the used part of the sample buffer is copied: the count and three values per
        // sample, so a count of 2 takes 7 elements. Whatever lies beyond the count must not decide
        // a comparison. The buffer has to be at least that long.
        v.push_back({n->opPlug(k, ZuiPrimatte::TypeP)->asInt(),
                     n->opPlug(k, ZuiPrimatte::AmountAP)->asFloat(),
                     n->opPlug(k, ZuiPrimatte::AmountBP)->asFloat(),
                     n->opPlug(k, ZuiPrimatte::AmountCP)->asFloat(),
                     n->opPlug(k, ZuiPrimatte::ActiveP)->asInt(),
                     std::vector<uint16_t>(s.begin(), s.begin() + 1 + 3 * s[0])});
    }
    return v;
}

class PrimatteNodeTest : public ScriptFxTest {
protected:
    // The node hangs under the root node and no test deletes it. Every call makes a new one, which
    // is why node() also serves as the untouched reference in comparisons.
    ZuiPrimatte* node() {
        ZuiPrimatte* n = new ZuiPrimatte;
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    static int typeOf(ZuiPrimatte* n, int k) { return n->opPlug(k, ZuiPrimatte::TypeP)->asInt(); }
    // Gives the plug's real name, whose trailing number comes from the order of insertion and not
    // from the list index k: after an insertion in the middle, index 1 can hold "OpType3".
    static std::string nameOf(ZuiPrimatte* n, int k, ZuiPrimatte::OpPlug p) {
        return n->opPlug(k, p)->getName().text();
    }
};

// The plug-in is loaded first, as the class parent and the setting are looked up afterwards. The
// setting is checked by its expression text, so it has to refer to the other setting and not
// merely hold an equal value.
TEST_F(PrimatteNodeTest, LoadedPluginRegistersTheClassAndTheSetting) {
    EXPECT_NE(loadPlugin(zuTestBuildPath("image/include/startup/libzupm.so")), nullptr);
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Primatte_v2")), ZuiName("ZuiNadic"));
    ZuiPlug* s = ZuiGlobals::ref(ZuiName("gui.colorToggle.background"), ZuiPlug::IntType, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->asExpr().text()), "gui.color.background");
}

TEST_F(PrimatteNodeTest, NewNodeHasItsInputsPlugsAndOneBlueCenterOperator) {
    ZuiPrimatte* n = node();
    EXPECT_EQ(n->className(), ZuiName("Primatte_v2"));
    const char* inputs[6] = {"foreground",          "background",  "garbageMatte", "holdOutMatte",
                             "defocusedForeground", "replaceImage"};
    for (int k = 0; k < 6; k++) EXPECT_EQ(n->visibleInput(k)->getName(), ZuiName(inputs[k]));
    // The visible plugs, in order, after the inputs.
    std::vector<std::string> visible;
    // Collects the plugs that are inputs, not hidden and not image inputs, in the node's plug
    // order, which the comparison below relies on.
    for (int i = 0; i < n->getNbPlugs(); i++) {
        ZuiPlug* p = n->getNthPlug(i);
        if (!p->getFlag(ZuiPlug::Hidden) && p->getIO() == ZuiPlug::Input &&
            !p->getFlag(ZuiPlug::ImageInput))
            visible.push_back(p->getName().text());
    }
    const std::vector<std::string> expected = {
        "clipMode", "output",   "arithmetic", "processBGColor", "gMatteChannel", "hMatteChannel",
        "replaceMode", "rReplace", "gReplace", "bReplace"};
    // Visible plugs outside the expected list are dropped, so additional ones do not fail the
    // test. An expected plug that is missing, doubled or out of order still does.
    std::vector<std::string> settings;
    for (const std::string& v : visible)
        if (std::find(expected.begin(), expected.end(), v) != expected.end()) settings.push_back(v);
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(n->plug("version")->asInt(), 2);
    EXPECT_TRUE(n->plug("version")->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(n->plug("output")->asInt(), 1);
    EXPECT_EQ(std::string(n->plug("gMatteChannel")->asString().text()), "a");
    EXPECT_EQ(n->plug("evalToEnd")->asInt(), 1);
    // _nbOps counts the operators after the first one, so it is 0 here while getNbOps() is 1. With
    // four operators in the list it reads 3.
    EXPECT_EQ(n->plug("_nbOps")->asInt(), 0);
    EXPECT_EQ(n->plug("_currOp")->asInt(), 0);
    EXPECT_EQ(n->getNbOps(), 1);
    // The single operator starts inactive, with a first amount of 1 and one pure blue sample.
    EXPECT_EQ(opsOf(n), (std::vector<OpState>{{1, 1.0f, 0, 0, 0, {1, 0, 0, 65535}}}));
    for (int i = 0; i < ZuiPrimatte::PlugsPerOp; i++)
        EXPECT_TRUE(n->opPlug(0, ZuiPrimatte::OpPlug(i))->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(nameOf(n, 0, ZuiPrimatte::TypeP), "OpType0");
    EXPECT_EQ(nameOf(n, 0, ZuiPrimatte::AmountAP), "OpAmountA0");
    EXPECT_EQ(n->avgScrub().b, 1.0f);
    // The plug carries the address of the node's own average colour, not a copy, so the pointers
    // themselves are compared.
    EXPECT_EQ(n->plug("_avgScrub")->asPtr(), &n->avgScrub());

    // The panel sees the operator plugs and _currOp as public plugs; they stay hidden.
    ZuiPArray<ZuiPlug> pub;
    n->getPublicPlugs(pub);
    std::vector<std::string> names;
    for (unsigned i = 0; i < pub.getCount(); i++) names.push_back(pub[i]->getName().text());
    for (const char* name : {"_currOp", "OpType0", "OpAmountC0", "OpActive0", "clipMode"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(n->plug("_currOp")->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(n->plug("OpType0")->getFlag(ZuiPlug::Hidden));
}

TEST_F(PrimatteNodeTest, OperatorListInsertsDeletesAndRefuses) {
    ZuiPrimatte* n = node();
    const std::vector<OpState> before = opsOf(n);
    {
        MessageCapture m;
        // Three requests that must be refused without a message: a second centre, a raw operator,
        // and deleting the only operator.
        n->insertOp(ZuiPrimatte::Center, 1);
        n->insertOp(ZuiPrimatte::Raw, 1);
        n->deleteCurrOp();
        EXPECT_EQ(m.text(), "");
    }
    EXPECT_EQ(opsOf(n), before);
    // Comparing the plug count with a fresh node's shows that a refused insertion leaves no
    // operator plugs behind.
    EXPECT_EQ(n->getNbPlugs(), node()->getNbPlugs());

    // Appending at the end moves the current operator; inserting in the middle does not.
    n->insertOp(ZuiPrimatte::BackgroundOp, 0);
    n->insertOp(ZuiPrimatte::ForegroundOp, 0);
    EXPECT_EQ(n->getCurrOpIndex(), 2);
    n->plug("_currOp")->set(0);
    // With operator 0 current the new one goes to index 1 and pushes the other two to 2 and 3.
    n->insertOp(ZuiPrimatte::SuppressForeground, 0);
    EXPECT_EQ(n->getCurrOpIndex(), 0);
    EXPECT_EQ(typeOf(n, 1), ZuiPrimatte::SuppressForeground);
    // This is the third accepted insertion, hence the 3. The two refused ones above used up no
    // number.
    EXPECT_EQ(nameOf(n, 1, ZuiPrimatte::TypeP), "OpType3");
    EXPECT_EQ(n->plug("_nbOps")->asInt(), 3);
    n->plug("_currOp")->set(3);
    n->insertOp(ZuiPrimatte::SoftForeground, 0);
    EXPECT_EQ(n->getCurrOpIndex(), 4);
    EXPECT_EQ(typeOf(n, 4), ZuiPrimatte::SoftForeground);
    // Three operators with the last current: the new one goes after it and becomes current.
    ZuiPrimatte* g = node();
    g->insertOp(ZuiPrimatte::BackgroundOp, 0);
    g->insertOp(ZuiPrimatte::ForegroundOp, 0);
    EXPECT_EQ(g->getCurrOpIndex(), 2);
    g->insertOp(ZuiPrimatte::ForegroundRolloff, 0);
    EXPECT_EQ(g->getCurrOpIndex(), 3);
    EXPECT_EQ(g->plug("_currOp")->asInt(), 3);
    EXPECT_EQ(typeOf(g, 3), ZuiPrimatte::ForegroundRolloff);
    // A _currOp outside the list goes to the last operator.
    n->plug("_currOp")->set(17);
    EXPECT_EQ(n->plug("_currOp")->asInt(), 4);

    // Deleting the current last operator moves back; the first is never deleted.
    n->deleteCurrOp();
    EXPECT_EQ(n->getCurrOpIndex(), 3);
    EXPECT_EQ(n->plug("_currOp")->asInt(), 3);
    EXPECT_EQ(n->plug("_nbOps")->asInt(), 3);
    // The list is now centre, SuppressForeground, BackgroundOp, ForegroundOp. Deleting index 1
    // moves BackgroundOp into its place, and the current index stays 1 because an operator still
    // follows there.
    n->plug("_currOp")->set(1);
    n->deleteCurrOp();
    EXPECT_EQ(n->getCurrOpIndex(), 1);
    EXPECT_EQ(typeOf(n, 1), ZuiPrimatte::BackgroundOp);
    n->plug("_currOp")->set(0);
    n->deleteCurrOp();
    EXPECT_EQ(n->getNbOps(), 3);
    // cleanNullOp removes a current operator of type 2 or more that has no sample.
    n->plug("_currOp")->set(2);
    n->cleanNullOp();
    EXPECT_EQ(n->getNbOps(), 2);

    // Three insertions and two deletions: the next operator's plugs end in 4.
    ZuiPrimatte* f = node();
    // The insertions get the numbers 1, 2 and 3, each becoming current. The two deletions then
    // take 3 and 2 away, which leaves the centre and number 1.
    for (int t : {2, 3, 5}) f->insertOp(t, 1);
    f->deleteCurrOp();
    f->deleteCurrOp();
    f->insertOp(ZuiPrimatte::SoftBackground, 1);
    EXPECT_EQ(nameOf(f, 2, ZuiPrimatte::ActiveP), "OpActive4");
    // Numbers are not reused after a deletion, so a new operator cannot take over the plug names
    // of a removed one. The removed operator's plugs are gone from the node.
    EXPECT_NE(f->getPlug("OpScrub4"), nullptr);
    EXPECT_EQ(f->getPlug("OpScrub2"), nullptr);
}

TEST_F(PrimatteNodeTest, DecolorAllTakesItsSampleFromTheBackgroundSetting) {
    // The setting is defined before the insertion, which reads it. Red is in the lowest byte: 0x40
    // is 64 and 64 * 257 = 16448, 0x80 gives 32896 for green and 0xC0 gives 49344 for blue. The
    // operator is active at once, without a scrub.
    ZuiGlobals::def(ZuiName("gui.color.background"), 0x00C08040);
    ZuiPrimatte* n = node();
    n->insertOp(ZuiPrimatte::DecolorAll, 0);
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::ActiveP)->asInt(), 1);
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::AmountAP)->asFloat(), 0.0f);
    EXPECT_EQ(opsOf(n)[1].samples, (std::vector<uint16_t>{1, 16448, 32896, 49344}));
}

TEST_F(PrimatteNodeTest, ClipModeChoosesTheSizeInputWithoutStackingDependencies) {
    ZuiPrimatte* n = node();
    GenParams g;
    g.width = 12;
    g.height = 8;
    n->visibleInput(0)->connect(makeGen(g)->getOut());
    g.width = 20;
    g.height = 6;
    n->visibleInput(1)->connect(makeGen(g)->getOut());
    ZuiIPlug* out = n->pOut();
    ZuiIPlug* fg = n->visibleInput(0);
    ZuiIPlug* bg = n->visibleInput(1);
    // Counts how often d occurs among the dependencies of p instead of only looking for it, so
    // that a link added twice shows up as 2.
    auto count = [](ZuiPlug* p, ZuiPlug* d) {
        int c = 0;
        const ZuiPArray<ZuiPlug>& deps = p->getDependencies();
        for (unsigned i = 0; i < deps.getCount(); i++) c += deps[i] == d;
        return c;
    };
    struct Case { int mode; int width, height; bool background; };
    // Values out of range act like the nearest mode: -3 gives the foreground's 12 by 8 and 7 the
    // background's 20 by 6. Mode 7 comes twice to show that setting it again adds no second
    // dependency, and the final 0 shows that the background's links are dropped on the way back.
    for (const Case& c : {Case{0, 12, 8, false}, Case{1, 20, 6, true}, Case{-3, 12, 8, false},
                          Case{7, 20, 6, true}, Case{7, 20, 6, true}, Case{0, 12, 8, false}}) {
        SCOPED_TRACE(c.mode);
        n->plug("clipMode")->set(c.mode);
        EXPECT_EQ(out->width()->asInt(), c.width);
        EXPECT_EQ(out->height()->asInt(), c.height);
        EXPECT_EQ(count(out->width(), bg->width()), c.background ? 1 : 0);
        EXPECT_EQ(count(out->width(), fg->width()), c.background ? 0 : 1);
        EXPECT_EQ(count(out->height(), bg->height()), c.background ? 1 : 0);
        EXPECT_EQ(count(out->height(), fg->height()), c.background ? 0 : 1);
    }
}

TEST_F(PrimatteNodeTest, ScrubbedSamplesByOperatorType) {
    ZuiPrimatte* n = node();
    // A centre takes the average of the distinct colours; a repeat changes nothing.
    n->addScrubSample(1, 0, 0);
    n->addScrubSample(0, 0, 1);
    n->addScrubSample(0, 0, 1);
    EXPECT_EQ(n->avgScrub().r, 0.5f);
    EXPECT_EQ(n->avgScrub().b, 0.5f);
    n->finScrubSamples();
    EXPECT_EQ(opsOf(n)[0].samples, (std::vector<uint16_t>{1, 32768, 0, 32768}));
    EXPECT_EQ(n->opPlug(0, ZuiPrimatte::ActiveP)->asInt(), 1);
    // The tolerance is tight enough to tell the average from the stored sample: 32768 / 65535 is
    // about 0.5000076, which would fail.
    EXPECT_NEAR(n->avgScrub().r, 0.5f, 1e-6);

    // Other operators keep every distinct colour, at most 65535, in table order.
    n->insertOp(ZuiPrimatte::BackgroundOp, 1);
    // Red steps on each pass and green after every 256, so the colours differ. The count sits in a
    // 16-bit element, which can hold no more than 65535, so 65600 colours run past the limit by
    // 65.
    for (int i = 0; i < 65600; i++)
        n->addScrubSample(float(i % 256) / 255, float(i / 256) / 255, 0.25f);
    n->finScrubSamples();
    const std::vector<uint16_t>& s = n->samples(1);
    EXPECT_EQ(s[0], 65535);
    EXPECT_EQ(s.size(), 1u + 3 * 65535);
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::ActiveP)->asInt(), 1);
    // Table order: by bucket, and in a bucket by arrival; the 65 left out come last in it.
    int present = 0;
    // i stands on a sample's red, so i + 2 is its blue, the same for every colour sent. A triple
    // written out of step would lower the total.
    for (size_t i = 1; i < s.size(); i += 3) present += s[i + 2] == ZuiF2Sn(0.25f);
    EXPECT_EQ(present, 65535);
    // A scrub of no colour leaves a non-centre operator without samples.
    n->insertOp(ZuiPrimatte::ForegroundOp, 1);
    // The insertion made the new operator current, so finishing without any added colour acts on
    // index 2.
    n->finScrubSamples();
    EXPECT_EQ(n->samples(2)[0], 0);
}

TEST_F(PrimatteNodeTest, ScriptFunctionsReadOnlyTheirCount) {
    GenParams g;
    g.width = 8;
    g.height = 6;
    ZuiPlug* fg = makeGen(g)->getOut();
    ZuiPlug* bg = makeGen(g)->getOut();
    ZuiPlug* dfg = makeGen(g)->getOut();
    {
        MessageCapture m;
        // The first argument counts those that follow: six inputs and eleven settings make 17, the
        // fixed part. With nothing after it the node keeps the operator of a new node.
        auto* n = primatteOf(Primatte_v2(17, fg, bg, nullptr, nullptr, nullptr, nullptr, "2", "0",
                                         "1", "0", "0", "a", "a", "0", "0", "0", "0"));
        EXPECT_EQ(m.text(), "");
        EXPECT_EQ(opsOf(n), opsOf(node()));
        EXPECT_EQ(n->visibleInput(0)->getLogicalInput(), fg);
        EXPECT_EQ(n->visibleInput(1)->getLogicalInput(), bg);
    }
    {
        MessageCapture m;
        // Three values follow the fixed 17, fewer than the six an operator takes (type, three
        // amounts, active flag and sample text). The call reports the count and leaves the
        // operators as they were.
        auto* n = primatteOf(Primatte_v2(20, fg, bg, nullptr, nullptr, nullptr, nullptr, "2", "0",
                                         "1", "0", "0", "a", "a", "0", "0", "0", "0", "1", "2",
                                         "3"));
        EXPECT_NE(m.text().find(": Primatte - corrupted input data (nb of args)\n"),
                  std::string::npos)
            << m.text();
        EXPECT_EQ(opsOf(n), opsOf(node()));
    }
    {
        // This form has a fixed part of seven: three inputs and four settings. Its third input
        // lands on visible input 4, the defocused foreground, and the node still gets version 2.
        auto* n = primatteOf(Primatte(7, fg, bg, dfg, "0", "1", "0", "0"));
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(n->visibleInput(k)->getLogicalInput(),
                      k == 0 ? fg : k == 1 ? bg : k == 4 ? dfg : nullptr)
                << k;
        EXPECT_EQ(n->plug("version")->asInt(), 2);
    }
    // Fewer arguments than the fixed part: only those are read.
    auto* few = primatteOf(Primatte(4, fg, bg, dfg, "1"));
    EXPECT_EQ(few->plug("clipMode")->asInt(), 1);
    EXPECT_EQ(few->plug("output")->asInt(), 1);

    // One group replaces the centre and its sample; a refused group is skipped with its text.
    const std::string blue = primatteOf(Primatte_v2(6, fg, bg, nullptr, nullptr, nullptr,
                                                     nullptr))->writeOpScrub(0);
    MessageCapture m;
    // The 18 extra arguments are three groups of five numbers followed by three sample texts, one
    // per group. The second group is another centre and is refused. Its text "junk" has to be
    // passed over with it, or the third group would read the wrong text. That third group ends up
    // at index 1.
    auto* n = primatteOf(Primatte(7 + 18, fg, bg, dfg, "0", "1", "0", "0", "1", "0.5", "0", "0",
                                  "1", "1", "0.2", "0", "0", "1", "3", "0", "0", "0", "1",
                                  "80000WDcsu@B80aKCCG0@000020000036", "junk", blue.c_str()));
    EXPECT_NE(m.text().find("Primatte - operator 1 of type 1 refused"), std::string::npos)
        << m.text();
    EXPECT_EQ(m.text().find("corrupted"), std::string::npos) << m.text();
    EXPECT_EQ(opsOf(n), (std::vector<OpState>{{1, 0.5f, 0, 0, 1, {1, 0, 0, 65535}},
                                              {3, 0, 0, 0, 1, {1, 0, 0, 65535}}}));
}

TEST_F(PrimatteNodeTest, SavedStatementReloadsTheOperatorsInListOrder) {
    load(doc, "G = KitGen(\"8\", \"6\", \"2\", \"15\");\n"
              "P = Primatte_v2(G, G, 0, 0, 0, 0, \"2\", \"1\", \"2\", \"0\", \"0\", \"r\", \"a\", "
              "\"0\", \"0\", \"0.5\", \"0\");\n");
    ZuiPrimatte* p = nodeOf<ZuiPrimatte>(doc, "P");
    ASSERT_NE(p, nullptr);
    p->addScrubSample(0.1f, 0.2f, 0.9f);
    p->finScrubSamples();
    p->insertOp(ZuiPrimatte::BackgroundOp, 1);
    p->addScrubSample(0, 0, 0.8f);
    p->addScrubSample(0.1f, 0, 0.7f);
    p->finScrubSamples();
    // Sets the first amount of the current operator, here the BackgroundOp. It shows up in the
    // saved text as the group 2,0.25,0,0,1.
    p->getAmount1Plug()->set(0.25f);
    p->insertOp(ZuiPrimatte::ForegroundOp, 1);
    p->addScrubSample(1, 0.5f, 0);
    p->finScrubSamples();
    // One inserted in the middle, without samples.
    p->plug("_currOp")->set(0);
    p->insertOp(ZuiPrimatte::FineTune, 1);
    p->opPlug(1, ZuiPrimatte::AmountBP)->set(-2.0f);
    const std::vector<OpState> ops = opsOf(p);
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[1].type, ZuiPrimatte::FineTune);

    const std::string saved = save(doc);
    // After the 17 fixed arguments come four groups of type, amounts and active flag, in the order
    // centre (1), FineTune (4), BackgroundOp (2), ForegroundOp (3). The sample texts follow all
    // the groups; their content is checked through the reload below.
    EXPECT_NE(squeezed(saved).find("P=Primatte_v2(G,G,0,0,0,0,2,1,2,0,0,\"r\",\"a\",0,0,0.5,0,"
                                   "1,1,0,0,1,4,0,-2,0,0,2,0.25,0,0,1,3,0,0,0,1,\"80000"),
              std::string::npos)
        << saved;
    // Saving must leave no helper plugs on the node, and the operator plugs and version must be
    // hidden again afterwards.
    for (int i = 0; i < p->getNbPlugs(); i++)
        EXPECT_EQ(std::string(p->getNthPlug(i)->getName().text()).find("_ScrubWrite"),
                  std::string::npos);
    for (int k = 0; k < p->getNbOps(); k++)
        for (int i = 0; i < ZuiPrimatte::PlugsPerOp; i++)
            EXPECT_TRUE(p->opPlug(k, ZuiPrimatte::OpPlug(i))->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(p->plug("version")->getFlag(ZuiPlug::Hidden));

    // The capture starts before the reload, so any message from reading the saved text fails the
    // test.
    MessageCapture m;
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    EXPECT_EQ(m.text(), "");
    ZuiPrimatte* q = nodeOf<ZuiPrimatte>(again, "P");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(opsOf(q), ops);
    EXPECT_EQ(std::string(q->plug("gMatteChannel")->asString().text()), "r");
    EXPECT_EQ(q->plug("clipMode")->asInt(), 1);
    // Saving the reloaded script gives the same text, so repeated saving and loading does not
    // drift. q belongs to this second script and must not be used once it is deleted.
    EXPECT_EQ(save(again), saved);
    delete again;
}

} // namespace
