// The shape-data digit text: its digit groups, its padding and last-word byte order, the
// messages of damaged texts given to RotoShape, and the kept inputs of the reader's fuzz
// target (good ones read, hostile ones, named after their fault, refused with a message).
#include "ZuiDigits.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "capture.h"
#include "fuzz_replay.h"
#include "script_kit.h"
#include "whole_file.h"
#include "shapedata_fuzz_one.h"

#include <cstdio>
#include <random>

namespace {

ZuiDigits::Options rotoDigits() {
    ZuiDigits::Options o;
    o.lastWordLittle = true;
    return o;
}

TEST(ShapeDataDigits, GroupsRoundTripEveryBit) {
    const uint32_t cases[][3] = {{0, 0, 0},
                                 {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                 {0xC0000000u, 0x80000000u, 0x40000000u},
                                 {0x3FFFFFFFu, 1, 0x12345678u},
                                 {0xDEADBEEFu, 0x0BADF00Du, 0xCAFEBABEu}};
    for (const auto& w : cases) {
        char text[16];
        ZuitpRotoShape::encodeIdx(text, w);
        uint32_t back[3];
        ZuitpRotoShape::decodeIdx(back, text);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(back[k], w[k]) << std::hex << w[0] << " " << w[1] << " " << w[2];
        }
    }
    uint32_t ones[3];
    ZuitpRotoShape::decodeIdx(ones, "@@@@@@@@@@@@@@@@");
    for (uint32_t w : ones) {
        EXPECT_EQ(w, 0xFFFFFFFFu);
    }
}

// Payloads whose streams leave every padding from 0 to 11 read back exactly, the last word
// least significant byte first.
TEST(ShapeDataDigits, EveryPaddingRoundTrips) {
    std::mt19937 random(7);
    bool seen[12] = {};
    for (size_t n = 1; n < 200; n++) {
        std::vector<uint8_t> payload(n);
        for (uint8_t& b : payload) b = uint8_t(random());
        std::string text;
        ASSERT_EQ(ZuiDigits::deflateCounted(payload.data(), n, text, rotoDigits()), ZuiDigits::Ok);
        seen[text.back() - '0'] = true;
        std::vector<uint8_t> back;
        ASSERT_EQ(ZuiDigits::inflateCounted(text.c_str(), text.size(), back, rotoDigits()),
                  ZuiDigits::Ok)
            << n;
        EXPECT_EQ(back, payload) << n;
    }
    for (int p = 0; p < 12; p++) {
        EXPECT_TRUE(seen[p]) << p;
    }
}

class ShapeDataScript : public ScriptFxTest {};

// Damaged shape-data texts given to RotoShape: the message names the node, which is still
// made, with its settings and toggles.
TEST_F(ShapeDataScript, DamagedTextsReportAndStillMakeTheNode) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"0000000000000000", "corrupted input data (length)"},
        {"000000000000000000", "corrupted input data (length)"},
        {"00000000000000000", "corrupted input array (inflate)"},
    };
    for (const Case& c : cases) {
        MessageCapture m;
        load(doc, std::string("Roto1 = RotoShape(720, 486, 1, \"v1.1\", 0, 0, 0, 1, 1, 1, 360, ") +
                      "243, 0, 0.5, 0, 1, \"" + c.text + "\");\n");
        ZuitpRotoShape* r = nodeOf<ZuitpRotoShape>(doc, "Roto1");
        ASSERT_NE(r, nullptr) << m.text();
        // The node reports under the name it has while the call runs, before the assignment
        // names it.
        const std::string tail = std::string(".RotoShape1 - ") + c.message + "\n";
        const std::string text = m.text();
        EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
        EXPECT_EQ(text.size() > tail.size() ? text.substr(text.size() - tail.size()) : text, tail)
            << c.text;
        EXPECT_EQ(r->getPForward()->asInt(), 1);
        delete r;
    }
}

// Only version "v1.1" reads shape strings, and takes its shape-data text last; any other
// versioned form takes the seventeenth argument.
TEST_F(ShapeDataScript, OnlyVersionOneOneReadsShapeStrings) {
    const char* const settings = "720, 486, 1, \"%s\", 0, 0, 0, 1, 1, 1, 360, 243, 0, 0.5, 0, 1, ";
    struct Case {
        const char* version;
        bool reported;
    } cases[] = {{"v1", false}, {"v1.1", true}};
    for (const Case& c : cases) {
        MessageCapture m;
        char call[200];
        std::snprintf(call, sizeof call, settings, c.version);
        // An empty shape-data text at 17, a damaged one last.
        load(doc, std::string("Roto1 = RotoShape(") + call + "\"\", \"0000\");\n");
        ZuitpRotoShape* r = nodeOf<ZuitpRotoShape>(doc, "Roto1");
        ASSERT_NE(r, nullptr) << m.text();
        EXPECT_EQ(m.text().find("corrupted input data (length)") != std::string::npos, c.reported)
            << c.version << ": " << m.text();
        EXPECT_EQ(r->getNbShapes(), 1);
        delete r;
    }
}

// The token readers on a node of three shapes.
TEST_F(ShapeDataScript, TokenReaders) {
    ZuitpRotoShape* r = new ZuitpRotoShape;
    r->setParent(ZuiNode::getRoot());
    for (int s = 0; s < 3; s++) {
        r->createShape();
        r->setCurrentShape(r->getNbShapes() - 1);
        r->createVertex(0);
    }
    ASSERT_EQ(r->getNbShapes(), 3);
    MessageCapture m;
    ZuitpRSList* first = r->getShape(0);
    first->autoCenter = 0;
    first->centerX = 5;
    r->createBone("b"); // no data: nothing
    EXPECT_EQ(first->autoCenter, 0);
    r->createBone("bt0,1,100,100,0");
    EXPECT_EQ(first->autoCenter, 1);
    EXPECT_EQ(first->centerX, 100.0f);
    EXPECT_EQ(first->centerY, 100.0f);
    EXPECT_EQ(first->getNbChilden(), 0);
    r->createBone("bt0,1,1,2,2,2,1");
    EXPECT_EQ(first->getNbChilden(), 2);
    EXPECT_EQ(r->getShape(2)->parent, first);
    for (float& c : r->getShape(1)->colorValues) c = 0.5f;
    r->setColors("c:1,1,1,1,1,1,1,1,1");
    for (float c : r->getShape(1)->colorValues) {
        EXPECT_EQ(c, 1.0f);
    }
    r->setLayer("l,2,0,1,0,0"); // as many entries as shapes
    EXPECT_EQ(r->getLayerOrder(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(r->getShape(2)->layer, 0);
    EXPECT_EQ(m.text(), "");
    delete r;
}

// One golden text per older data version (the kept inputs good-v1-layers, good-v2-sections,
// good-v3-tokens, written by hand from the dispatch rules): three vertices at (0, 0), (10, 0)
// and (10, 10), and the version's layer, bone and colour tokens.
TEST_F(ShapeDataScript, OlderDataVersionsLoad) {
    struct Case {
        const char* file;
        float centreX;
        float green;
    } cases[] = {{"good-v1-layers", 100, 1}, {"good-v2-sections", 10, 1}, {"good-v3-tokens", 50, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readFile(std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-shapedata/" + c.file);
        ASSERT_GT(bytes.size(), 1u);
        std::string digits;
        ZuiDigits::deflateCounted(reinterpret_cast<const uint8_t*>(bytes.data() + 1), bytes.size() - 1,
                                  digits, rotoDigits());
        MessageCapture m;
        ZuitpRotoShape* r = new ZuitpRotoShape;
        r->setParent(ZuiNode::getRoot());
        ASSERT_TRUE(r->readShapeData(digits.c_str()));
        EXPECT_EQ(m.text(), "");
        ASSERT_EQ(r->getNbShapes(), 1);
        ASSERT_EQ(r->getNbVertices(0), 3);
        EXPECT_EQ(r->getVertex(2, 0)->currentValues()[1], 10.0f);
        EXPECT_EQ(r->getShape(0)->centerX, c.centreX);
        EXPECT_EQ(r->getShape(0)->colorValues[1], c.green);
        EXPECT_EQ(r->getLayerOrder(), std::vector<int>{0});
        delete r;
    }
}

TEST(ShapeDataFuzzCorpus, GoodTextsReadAndBadOnesAreRefused) {
    const int n = zuReplayCorpus(
        (std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-shapedata").c_str(),
        [](const std::string& bytes, const std::string& name) {
            SCOPED_TRACE(name);
            MessageCapture m;
            const bool read =
                shapedatafuzz::fuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const bool good = name.compare(0, 5, "good-") == 0;
            // A good text reads without a word; a bad one is refused or has a token refused,
            // with a message either way.
            if (good) {
                EXPECT_TRUE(read);
            }
            EXPECT_EQ(m.text().empty(), good) << m.text();
        });
    EXPECT_GE(n, 27);
}

} // namespace
