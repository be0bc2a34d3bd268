// Curve translators and the track file: the registry and its format lists, "Auto" and "Raw"
// files written and read back, track files appended block after block and read back, and
// data files holding anything but numbers refused.
#include "TestDir.h"
#include "ZuiCmplr.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveText.h"
#include "ZuiGlobals.h"
#include "ZuiNode.h"
#include "ZuiScope.h"
#include "ZuxCurveTranslator.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// Writes curve files from plugs and reads files back as curve texts, for the "Auto", "Raw" and
// "track" translators. A test gets its translator from the registry by name, sets texts or values
// on plugs of the fixture's node, has the translator write a file into the scratch directory, and
// compares the bytes on disk and the names the reader returns. Reading works the other way round:
// a file is put down by hand and the resulting text is compared, a null name or an empty list
// standing for a refused file. Some output also depends on the global plugs script.timeRange and
// script.time, which outlive a single test.
typedef ZuiPlug P;

// Opened in binary so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest constructs this anew for each test, so plugs added in one test do not exist in the
// next, while the translator registry and the global plugs carry over.
class Translators : public ::testing::Test {
protected:
    Translators() : node(new ZuiNode) {
        ZuiCmplr::initialize();
        node->setName(ZuiName("Track"), 1);
        node->addPlug(ZuiName("time"), P::FloatType, P::Input)->set(1.0f);
    }
    // Tests do not delete the plugs that add() returns; only the node is deleted here.
    ~Translators() override { delete node; }
    ZuiPlug* add(const char* name, ZuiId type) {
        return node->addPlug(ZuiName(name), type, P::Input);
    }

    TestDir dir;
    ZuiNode* node;
};

TEST_F(Translators, RegistryAndFormatLists) {
    EXPECT_STREQ(CRFormatList(), "Auto|Raw");
    EXPECT_STREQ(CWFormatList(), "Auto|Raw");
    ZuiCmplr c;
    ZuiValue v;
    // Clears the value before the script call; v.n is read only after execute() has answered 0,
    // which the ASSERT ensures.
    v.bits = 0;
    ASSERT_EQ(c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::String), v,
                        ZuiName("CRFormatList()"), ZuiName("t")),
              0);
    EXPECT_STREQ(v.n, "Auto|Raw") << "a script built-in";
    // Registered as "Raw" and "Auto", yet found as "raw" and "AUTO": the lookup ignores case.
    ZuxCurveTranslator* raw = ZuxCurveTranslator::findTranslator(ZuiName("raw"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->getReadableFormats(), ZuiName("Raw"));
    EXPECT_EQ(ZuxCurveTranslator::findTranslator(ZuiName("AUTO"))->getReadableFormats(),
              ZuiName("Auto"));
    // The null answer is expected before getTranslator() is called with this name, so this check
    // has to stay ahead of that call. The count of three below is taken after it.
    EXPECT_EQ(ZuxCurveTranslator::findTranslator(ZuiName("track")), nullptr);
    ZuxCurveTranslator* track = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getName(), ZuiName("track"));
    EXPECT_EQ(ZuxCurveTranslator::getTranslators().getCount(), 3u);
}

// The file holds exactly the plug's text, without a line end, so frames such as 12345.25 and the
// tangents come back unchanged.
TEST_F(Translators, AutoKeepsThePlugsText) {
    ZuxCurveTranslator* a = ZuxCurveTranslator::findTranslator(ZuiName("Auto"));
    ZuiPlug* f = add("f", P::FloatType);
    f->set(ZuiName("Hermite(0,[1.25,0,0]@1,[2,10,-10]@12345.25)"));
    ASSERT_EQ(a->writeCurve(ZuiName((dir / "f.crv").c_str()), ZuiName("Auto"), f), 1);
    EXPECT_EQ(slurp(dir / "f.crv"), "Hermite(0,[1.25,0,0]@1,[2,10,-10]@12345.25)");
    EXPECT_EQ(a->readCurve(ZuiName((dir / "f.crv").c_str()), ZuiName("Auto")),
              ZuiName("Hermite(0,[1.25,0,0]@1,[2,10,-10]@12345.25)"));
    // A missing file gives the null name.
    EXPECT_EQ(a->readCurve(ZuiName((dir / "missing").c_str()), ZuiName("Auto")), ZuiName());
    // A write that cannot open its file fails; an empty name writes nothing.
    EXPECT_EQ(a->writeCurve(ZuiName((dir / "no/such/dir/f.crv").c_str()), ZuiName("Auto"), f), 0);
    EXPECT_EQ(a->writeCurve(ZuiName(""), ZuiName("Auto"), f), 0);
}

TEST_F(Translators, RawIsFrameAndValuePairs) {
    ZuxCurveTranslator* raw = ZuxCurveTranslator::findTranslator(ZuiName("Raw"));
    // The file has the frame first, the curve text the value first: "1 0.5" becomes 0.5@1. A null
    // curve means the file is refused, which differs from the empty file, whose answer is a curve
    // without keys. In the second case the last 3 has no value beside it and makes no key.
    struct {
        const char* file;
        const char* curve;
    } reads[] = {
        {"1 0.5\n2 0.75\n", "Linear(0,0.5@1,0.75@2)"},
        {"1,0.5\n2, 0.75 \r\n3", "Linear(0,0.5@1,0.75@2)"},
        {"12345.25 1234.5678\n", "Linear(0,1234.5678@12345.25)"},
        {"", "Linear(0)"},
        // Data files are data: anything that is not a number refuses the file.
        {"1 0.5\n2 loadPlugin(\"/tmp/x.so\")\n", nullptr},
        {"1+zuExit(0) 3\n", nullptr},
        {"1 inf\n", nullptr},
        {"1 0x10\n", nullptr},
        {"1 2 x\n", nullptr},
    };
    for (const auto& r : reads) {
        writeFile(dir / "in.raw", r.file);
        ZuiName got = raw->readCurve(ZuiName((dir / "in.raw").c_str()), ZuiName("Raw"));
        EXPECT_EQ(got, r.curve ? ZuiName(r.curve) : ZuiName()) << r.file;
    }

    ZuiPlug* f = add("f", P::FloatType);
    f->set(ZuiName("Linear(0,0@1,1@3)"));
    // This plug is global, so its old text is kept and put back at the end for the tests that
    // follow.
    ZuiPlug* range = ZuiGlobals::ref(ZuiName("script.timeRange"), P::StringType, 1);
    ZuiName saved = range->asString();
    range->set(ZuiName("1-3"));
    // A name without suffix gets ".txt".
    ASSERT_EQ(raw->writeCurve(ZuiName((dir / "out").c_str()), ZuiName("Raw"), f), 1);
    // Rows come from the frames of the range, not from the keys: the curve has keys at 1 and 3
    // only, and frame 2 is evaluated halfway as 0.5. Read back, the curve therefore has three
    // keys.
    EXPECT_EQ(slurp(dir / "out.txt"), "1 0 \n2 0.5 \n3 1 \n\n");
    EXPECT_EQ(raw->readCurve(ZuiName((dir / "out.txt").c_str()), ZuiName("Raw")),
              ZuiName("Linear(0,0@1,0.5@2,1@3)"));
    EXPECT_EQ(raw->writeCurve(ZuiName((dir / "no/such/dir/out").c_str()), ZuiName("Raw"), f), 0);
    range->set(saved);
}

TEST_F(Translators, TrackFilesAppendBlocks) {
    ZuxCurveTranslator* track = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    ZuiPlug* name = add("name", P::StringType);
    ZuiPlug* x = add("x", P::FloatType);
    ZuiPlug* y = add("y", P::FloatType);
    ZuiPlug* corr = add("corr", P::FloatType);
    name->set(ZuiName("track1"));
    x->set(ZuiName("Linear(0,120.5@1,121.25@2)"));
    y->set(ZuiName("Linear(0,-3@1,4@2)"));
    // A number without keys; its value is repeated in each row that the keys of the other plugs
    // make.
    corr->set(ZuiName("0.95"));
    ZuiPArray<ZuiPlug> plugs;
    // The order counts: the name goes into the heading line, the other three fill the columns X, Y
    // and Correlation.
    for (ZuiPlug* p : {name, x, y, corr}) plugs.append(p);
    const std::string block = "TrackName track1\n"
                              "   Frame             X             Y   Correlation\n"
                              "    1.00       120.500        -3.000         0.950 \n"
                              "    2.00       121.250         4.000         0.950 \n"
                              "\n";
    ZuiName file((dir / "shot").c_str());
    ASSERT_EQ(track->writeCurve(file, ZuiName(), plugs), 1);
    // The same call again must append a second block, not replace the first.
    ASSERT_EQ(track->writeCurve(file, ZuiName(), plugs), 1);
    EXPECT_EQ(slurp(dir / "shot.txt"), block + block);

    ZuiArray<ZuiName> out;
    ASSERT_EQ(track->readCurve(ZuiName((dir / "shot.txt").c_str()), ZuiName(), &out), 1);
    // Three texts for four plugs: the track's name is not among them.
    ASSERT_EQ(out.getCount(), 3u);
    // Two keys, not four, show that the second block is not joined to the first.
    EXPECT_EQ(out[0], ZuiName("Linear(0,120.5@1,121.25@2)")) << "the first block";
    EXPECT_EQ(out[1], ZuiName("Linear(0,-3@1,4@2)"));
    // The constant comes back as one key per row, not as the plain number it was.
    EXPECT_EQ(out[2], ZuiName("Linear(0,0.95@1,0.95@2)"));

    // Without keys: one row at the current time, without a line of its own after it.
    ZuiPlug* still = add("still", P::FloatType);
    still->set(7.5f);
    // Only the X plug changes. Y still has its keys at 1 and 2, yet a single row is written, at
    // frame 4, where Y keeps the value of its last key, 4.
    plugs[1] = still;
    ZuiGlobals::ref(ZuiName("script.time"), P::FloatType, 1)->set(4.0f);
    ASSERT_EQ(track->writeCurve(ZuiName((dir / "still.trk").c_str()), ZuiName(), plugs), 1);
    EXPECT_EQ(slurp(dir / "still.trk"), "TrackName track1\n"
                                        "   Frame             X             Y   Correlation\n"
                                        "    4.00         7.500         4.000         0.950 \n");
    EXPECT_EQ(track->writeCurve(ZuiName((dir / "no/dir/t").c_str()), ZuiName(), plugs), 0);
    EXPECT_EQ(track->writeCurve(file, ZuiName(), ZuiPArray<ZuiPlug>()), 0);
    EXPECT_EQ(track->writeCurve(ZuiName(""), ZuiName(), plugs), 0);
}

TEST_F(Translators, TrackFilesAreReadAsNumbers) {
    ZuxCurveTranslator* track = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    // A null x means that the list must come back empty. The row of three numbers is a case
    // between: the result is 0, but three texts without keys are still returned. Further lines
    // between the heading and the first row, as in the second case, are skipped.
    struct {
        const char* file;
        int result;
        const char* x;
    } cases[] = {
        {"TrackName t\nFrame X Y Correlation\n1.00, 5.5, 6, 0.9\n2.00,6.5,7,0.8\n", 1,
         "Linear(0,5.5@1,6.5@2)"},
        {"TrackName t\nheader\nnotes\n\n1 2 3 4\n", 1, "Linear(0,2@1)"},
        {"TrackName t\nheader\n1 2 3\n", 0, "Linear(0)"},
        // No name line: nothing can be read.
        {"1 2 3 4\n5 6 7 8\n9 10 11 12\n", 0, nullptr},
        // Tokens that are not numbers refuse the file.
        {"TrackName t\nheader\n1+zuExit(0) 2 3 4\n", 0, nullptr},
        {"TrackName t\nheader\n1 2 3 loadPlugin(\"/tmp/x.so\")\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        writeFile(dir / "t.txt", c.file);
        ZuiArray<ZuiName> out;
        // An entry left from before must be gone after the call, whether the file is read or
        // refused.
        out.append(ZuiName("stale"));
        EXPECT_EQ(track->readCurve(ZuiName((dir / "t.txt").c_str()), ZuiName(), &out), c.result)
            << c.file;
        if (c.x) {
            ASSERT_EQ(out.getCount(), 3u) << c.file;
            EXPECT_EQ(out[0], ZuiName(c.x)) << c.file;
        } else {
            EXPECT_EQ(out.getCount(), 0u) << c.file;
        }
    }
    ZuiArray<ZuiName> out;
    EXPECT_EQ(track->readCurve(ZuiName((dir / "missing").c_str()), ZuiName(), &out), 0);
}

// Data files of random tokens: the readers answer curve texts of plain numbers or nothing.
TEST_F(Translators, RandomDataFilesGiveNumbersOrNothing) {
    const char* tokens[] = {"1",  "2.5",       "-3",   "1e3", ".5", "x",         "@",
                            "(",  ")",         "inf",  "nan", ",",  " ",         "\n",
                            "\t", "TrackName", "0x10", "1+2", "\"", "9999999999"};
    ZuxCurveTranslator* raw = ZuxCurveTranslator::findTranslator(ZuiName("Raw"));
    ZuxCurveTranslator* track = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    // A fixed seed makes the same files in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 300; n++) {
        // Odd rounds start with a name line and a heading, without which the track reader would
        // seldom get as far as the rows.
        std::string file = n % 2 ? "TrackName t\nheader\n" : "";
        for (int i = int(random() % 30); i > 0; i--)
            file += std::string(tokens[random() % (sizeof tokens / sizeof tokens[0])]) + " ";
        writeFile(dir / "r.txt", file);
        ZuiName r = raw->readCurve(ZuiName((dir / "r.txt").c_str()), ZuiName("Raw"));
        ZuiArray<ZuiName> out;
        int found = track->readCurve(ZuiName((dir / "r.txt").c_str()), ZuiName(), &out);
        std::vector<std::string> texts;
        if (!r.isNull()) texts.push_back(r.text());
        for (unsigned i = 0; i < out.getCount(); i++) texts.push_back(out[i].text());
        // Holds in one direction only: a result of 0 may still come with three texts, those
        // without keys.
        EXPECT_TRUE(found == 0 || out.getCount() == 3) << file;
        for (const std::string& t : texts) {
            // The prefix stops before the bracket or comma, so both "Linear(0)" and "Linear(0,..."
            // pass. It must hold before the next step, which skips the 7 characters of "Linear("
            // and parses from the cycle on.
            ASSERT_EQ(t.compare(0, 8, "Linear(0"), 0) << file;
            ZuiCurveKeys keys;
            EXPECT_EQ(keys.parse(t.c_str() + 7, 2), ZuiCurveKeys::Numbers) << t << " from " << file;
        }
    }
}

} // namespace
