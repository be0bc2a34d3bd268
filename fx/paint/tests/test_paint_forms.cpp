// The stroke's saved forms and the digit container: exact texts and bytes worked out by hand,
// reading under each version's layout, the length limits and every message, the digit
// groups, padding and deflated records, round trips, and hostile texts refused.
#include "ZuiDigits.h"
#include "ZuiRStroke.h"
#include "ZuiRetoucher.h"

#include "ZuiBData.h"
#include "ZuiCmplr.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Each test gets a bare node without an input, since only the stroke's texts and bytes are
// examined. The compiler is initialised before the node exists because some strokes carry
// expressions. The node's full name matters too, as it begins most of the expected messages.
struct StrokeForms : ::testing::Test {
    ZuiRetoucher* node = nullptr;
    void SetUp() override {
        ZuiCmplr::initialize();
        node = new ZuiRetoucher;
        node->setName(ZuiName("Paint1"), 1);
    }
    void TearDown() override { delete node; }
    std::string name() { return std::string(node->getFullName().text()); }

    // A paint stroke, mask 15, one point (10, 20, 0.5) in a flag-3 key at frame 1.
    ZuiRStroke* onePoint() {
        // The tool is set before initializeTool, whose result depends on it. The caller owns the
        // stroke and has to delete it.
        ZuiRStroke* s = new ZuiRStroke(node, nullptr);
        s->tool = 1;
        s->mask = 15;
        s->initializeTool();
        s->formatMarker = 0.1f;
        s->addPointValues(0, 1, 10, 20, 0.5f, 0, 1, 0);
        return s;
    }
    std::string textOf(ZuiRStroke* s) {
        // getStringSize does not count the terminator, yet fillString writes one, so the buffer
        // needs a byte more than the size passed. Filling it with '#' first shows that the final
        // zero really was written.
        std::string t(size_t(s->getStringSize()) + 1, '#');
        EXPECT_EQ(s->fillString(&t[0], s->getStringSize()), 1);
        EXPECT_EQ(t.back(), '\0');
        t.pop_back();
        return t;
    }
    std::vector<uint8_t> bytesOf(ZuiRStroke* s) {
        ZuiBuffer b;
        b.allocate(size_t(s->getSize()));
        EXPECT_EQ(s->fillBuffer(0, s->getSize(), b), 1);
        const uint8_t* p = static_cast<const uint8_t*>(b.getData());
        return std::vector<uint8_t>(p, p + s->getSize());
    }
    int loadBytes(ZuiRStroke* s, const std::vector<uint8_t>& bytes) {
        ZuiBuffer b;
        // An empty input still gets a one-byte buffer, so there is a buffer to pass, while the
        // length handed to loadBuffer stays 0.
        b.allocate(bytes.size() ? bytes.size() : 1);
        if (!bytes.empty()) std::memcpy(b.getData(), bytes.data(), bytes.size());
        return s->loadBuffer(0, int(bytes.size()), b);
    }
};

// Each value is stored as the bits of a float, highest byte first: 1 becomes 3F 80 00 00. Counts
// and flags in the binary form are floats as well, so they go through here too.
void appendWords(std::vector<uint8_t>& b, std::initializer_list<float> words) {
    for (float f : words) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
    }
}

TEST_F(StrokeForms, TextFormsAreExact) {
    ZuiAnim store(3, nullptr);
    ZuiIArray<float> v;
    for (float x : {10.0f, 20.0f, 0.5f, 11.0f, 21.0f, 0.5f}) v.append(x);
    // The text starts with the values per point, 3, then gives each key as time, flag and values
    // with two decimals. The stroke's own text puts marker, tool and mask in front of that.
    store.addTime(1, 3, v, 3);
    std::string t(size_t(store.getStringSize()) + 1, '\0');
    store.fillString(&t[0], store.getStringSize());
    EXPECT_STREQ(t.c_str(), "3;;1.00,3;10.00;20.00;0.50;11.00;21.00;0.50;");

    ZuiRStroke* s = onePoint();
    EXPECT_EQ(textOf(s), "0.10 1 15 3;;1.00,3;10.00;20.00;0.50;");
    MessageCapture m;
    char small[64];
    std::memset(small, '#', sizeof small);
    // The text is 37 characters long, so the 64-byte array is large enough and only the size
    // passed is one short. The untouched '#' shows that the size is checked before anything is
    // written.
    EXPECT_EQ(s->fillString(small, s->getStringSize() - 1), 0);
    EXPECT_EQ(m.text(), "error: problem filling stroke data - string buffer too small.\n");
    EXPECT_EQ(small[0], '#');
    delete s;
}

TEST_F(StrokeForms, BinaryFormIsExact) {
    ZuiRStroke* s = onePoint();
    std::vector<uint8_t> want;
    appendWords(want, {0.1f});
    // After the marker word come five single bytes, with the tool and the mask as second and
    // third. Thirteen parameter lines follow, each ended by 0x0A.
    for (uint8_t b : {0x0D, 1, 15, 1, 0}) want.push_back(b);
    for (const char* line : {"0", "100", "30", "1", "1", "1", "1", "1", "1", "1", "1", "-50", "-50"}) {
        want.insert(want.end(), line, line + std::strlen(line));
        want.push_back(0x0A);
    }
    while (want.size() % 4) want.push_back(0x0A);
    EXPECT_EQ(want.size(), 44u);
    // The store is one key with 3 values per point, then the key's time 1, its flag 3, its value
    // count 3 and the values.
    appendWords(want, {1, 3, 1, 3, 3, 10, 20, 0.5f});
    EXPECT_EQ(s->getSize(), int(want.size()));
    EXPECT_EQ(bytesOf(s), want);
    MessageCapture m;
    ZuiBuffer b;
    b.allocate(want.size());
    EXPECT_EQ(s->fillBuffer(0, int(want.size()) - 1, b), 0) << "the whole size is checked first";
    EXPECT_EQ(m.text(), "error: problem saving anim - buffer too small\n");
    delete s;
}

TEST_F(StrokeForms, ReadingByVersion) {
    ZuiRStroke* written = onePoint();
    written->size = 12.5f;
    written->makeOwnPlug(ZuiRStroke::InPt)->set(ZuiName("script.time*2"));
    const std::vector<uint8_t> bytes = bytesOf(written);
    // The count is taken after the written stroke got its own plug, so that one is included. Each
    // loaded stroke may add exactly one, and it is destroyed at the end of its round, which lets
    // the second version expect the same number.
    const int plugs = node->getNbPlugs();
    for (const char* version : {"v1.10", "v1.02"}) {
        SCOPED_TRACE(version);
        node->version->set(version);
        ZuiRStroke s(node, nullptr);
        ASSERT_EQ(loadBytes(&s, bytes), 1);
        EXPECT_FLOAT_EQ(s.formatMarker, 0.1f);
        EXPECT_EQ(s.size, 12.5f);
        EXPECT_EQ(s.mask, 15);
        ASSERT_NE(s.ownPlug(ZuiRStroke::InPt), nullptr) << "an expression line";
        EXPECT_STREQ(s.ownPlug(ZuiRStroke::InPt)->getName().text(), "startPoint");
        EXPECT_STREQ(s.ownPlug(ZuiRStroke::InPt)->asExpr().text(), "script.time*2");
        EXPECT_GE(s.ownPlug(ZuiRStroke::InPt)->getDependencies().index(ZuiRetoucher::scriptTime()), 0);
        EXPECT_EQ(s.ownPlug(ZuiRStroke::Size), nullptr) << "a number line";
        EXPECT_EQ(s.numPoints(1), 1);
        EXPECT_EQ(node->getNbPlugs(), plugs + 1) << "no temporary plug left";
    }
    delete written;

    // An empty line leaves that parameter and every later one alone.
    std::vector<uint8_t> cut;
    appendWords(cut, {0.1f});
    for (uint8_t b : {0x0D, 1, 15, 1, 0}) cut.push_back(b);
    // The third line, the size, is empty, so the 7 on the aspect's line and the 2 after it must be
    // ignored. The store behind the padding still has to be found.
    for (const char* line : {"5", "60", "", "7", "2", "", "", "", "", "", "", "", ""}) {
        cut.insert(cut.end(), line, line + std::strlen(line));
        cut.push_back(0x0A);
    }
    while (cut.size() % 4) cut.push_back(0x0A);
    appendWords(cut, {1, 3, 1, 3, 3, 10, 20, 0.5f, 0, 0, 0, 0});
    node->version->set("v1.10");
    ZuiRStroke c(node, nullptr);
    ASSERT_EQ(loadBytes(&c, cut), 1) << "a store found at the next word";
    EXPECT_EQ(c.inPt, 5);
    EXPECT_EQ(c.outPt, 60);
    EXPECT_EQ(c.size, 30) << "left alone";
    EXPECT_EQ(c.aspect, 1) << "and every later one";

    // "v1.01": words of the brush; 20 wide and 40 high is size 20, aspect 2.
    std::vector<uint8_t> old;
    // The aspect is height over width, 40 / 20 = 2. Of the three values 0.25, 0.5 and 0.75, red is
    // the last. The marker ends up as 0.1 although the first word here is 0.
    appendWords(old, {0, 20, 40, -3, -4, 1, 0.25f, 0.5f, 0.75f, 1, 1, 8, 1, 0});
    appendWords(old, {1, 3, 2, 0, 3, 1, 2, 3});
    node->version->set("v1.01");
    ZuiRStroke o(node, nullptr);
    ASSERT_EQ(loadBytes(&o, old), 1);
    EXPECT_EQ(o.size, 20);
    EXPECT_EQ(o.aspect, 2);
    EXPECT_EQ(o.red, 0.75f);
    EXPECT_EQ(o.mask, 8);
    EXPECT_FLOAT_EQ(o.formatMarker, 0.1f);
    EXPECT_EQ(o.numPoints(2), 1);

    // Text forms: "v1.10", and the older layout.
    node->version->set("v1.10");
    ZuiRStroke t(node, nullptr);
    // A value that no text contains is planted here, so the check below can tell a marker left
    // alone from one read as 0.10.
    t.formatMarker = 7;
    // The line break and the blank inside the store are skipped, and the point still reads as 10,
    // 20, 0.5.
    std::string text = "0.10 3 12 3;;1.00,3;10.00;\n 20.00;0.50;";
    ASSERT_EQ(t.loadString(&text[0]), 1);
    EXPECT_EQ(t.tool, 3);
    EXPECT_EQ(t.mask, 12);
    EXPECT_EQ(t.formatMarker, 7) << "not read from the text";
    EXPECT_EQ(t.red, 0) << "the eraser's rule";
    EXPECT_EQ(t.numPoints(1), 1);
    node->version->set("v1.02");
    ZuiRStroke l(node, nullptr);
    // In this layout the brush values stand in front as plain numbers, with the size first and the
    // aspect second, and the store comes after a separate word. Red is again the third of the
    // colour values.
    std::string older = "25 2 -10 -20 1 0.5 0.25 0.75 1 1 4 1 0 x 3;;2.00,0;1.00;2.00;3.00;";
    ASSERT_EQ(l.loadString(&older[0]), 1);
    EXPECT_EQ(l.size, 25);
    EXPECT_EQ(l.aspect, 2);
    EXPECT_EQ(l.red, 0.75f);
    EXPECT_EQ(l.mask, 4);
    EXPECT_EQ(l.numPoints(2), 1);
}

TEST_F(StrokeForms, LimitsAndMessages) {
    struct Row {
        const char* version;
        std::string text;     // text form when not empty
        size_t bytes;         // else a binary form of this many bytes
        int result;
        std::string message;  // %N replaced by the node's name
    };
    std::vector<uint8_t> good;
    appendWords(good, {0.1f});
    for (uint8_t b : {0x0D, 1, 15, 1, 0}) good.push_back(b);
    for (const char* line : {"1", "2", "3", "4", "5", "", "", "", "", "", "", "", ""}) {
        good.insert(good.end(), line, line + std::strlen(line));
        good.push_back(0x0A);
    }
    while (good.size() % 4) good.push_back(0x0A);
    appendWords(good, {1, 3, 1, 3, 3, 10, 20, 0.5f});
    // The size is 9 bytes of marker and head, 18 of lines, one of padding and 32 of store. Cutting
    // a single byte, as the 59 row does, therefore cuts into the last value.
    ASSERT_EQ(good.size(), 60u);
    const std::string n = name();
    // Refusals differ in what they report. A store without its last semicolon or with 2 values per
    // point names the node, blanks in place of a store fail without a message, and an unknown
    // version has a message of its own that leaves the node out.
    const Row rows[] = {
        {"v1.10", "0.10 1 15 3;;1.00,3;1;2;3;", 0, 1, ""},
        {"v1.10", "0.10 1 15 3;;1.00,3;1;2;3", 0, 0, "error: " + n + " - corrupted input data\n"},
        {"v1.10", "0.10 1 15                 ", 0, 0, ""},
        {"v1.10", "0.10 1 15 2;;1.00,3;1;2;3;4;", 0, 0, "error: " + n + " - corrupted input data\n"},
        {"v1.10", "", 60, 1, ""},
        {"v1.10", "", 59, 0, "error: " + n + " - corrupted input data - not enough information\n"},
        {"v2.00", "", 60, 0, "error:  QuickPaint - corrupted input data - invalid format\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text + " " + std::to_string(r.bytes));
        node->version->set(r.version);
        ZuiRStroke s(node, nullptr);
        MessageCapture m;
        if (!r.text.empty()) {
            // loadString takes a writable text, so each row is copied and the table stays as it
            // was.
            std::string t = r.text;
            EXPECT_EQ(s.loadString(&t[0]), r.result);
        } else {
            EXPECT_EQ(loadBytes(&s, std::vector<uint8_t>(good.begin(), good.begin() + long(r.bytes))),
                      r.result);
        }
        EXPECT_EQ(m.text(), r.message);
    }
    node->version->set("v1.10");
    std::vector<uint8_t> wrong = good;
    // Byte 4, right after the marker word, must be 0x0D for this version. Any other part of the
    // record is still good, so the message can come only from that byte.
    wrong[4] = 0x0C;
    ZuiRStroke s(node, nullptr);
    MessageCapture m;
    EXPECT_EQ(loadBytes(&s, wrong), 0);
    EXPECT_EQ(m.text(), "error: " + n + " - corrupted input data - wrong format for version v1.10\n");
}

TEST(StrokeDigits, GroupsAndRecords) {
    // Three 32-bit words are 96 bits, which sixteen digits of 6 bits hold exactly. The seventeenth
    // character is the terminator.
    char out[17] = {};
    const unsigned zero[3] = {0, 0, 0}, ones[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ZuiRetoucher::encodeIdx(out, zero);
    EXPECT_STREQ(out, "0000000000000000");
    ZuiRetoucher::encodeIdx(out, ones);
    EXPECT_STREQ(out, "@@@@@@@@@@@@@@@@");
    unsigned w[3];
    ZuiRetoucher::decodeIdx(w, "@@@@@@@@@@@@@@@@");
    EXPECT_EQ(w[0], 0xFFFFFFFFu);
    ZuiRetoucher::decodeIdx(w, "%%%%%%%%%%%%%%%%");
    EXPECT_EQ(w[2], 0xFFFFFFFFu) << "outside the alphabet reads as 63";
    const unsigned mixed[3] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};
    ZuiRetoucher::encodeIdx(out, mixed);
    ZuiRetoucher::decodeIdx(w, out);
    EXPECT_EQ(w[0], mixed[0]);
    EXPECT_EQ(w[1], mixed[1]);
    EXPECT_EQ(w[2], mixed[2]);
    // Bits 0-5 of 0x12345678 are 0x38 = 56: "u"; the top bits 00, 10, 00 make 8.
    EXPECT_EQ(out[0], 'u');
    // Five digits cover only 30 bits of a word, so the two highest bits of each of the three words
    // share the sixteenth digit. Here 00, 10 and 00 make binary 001000, which is 8.
    EXPECT_EQ(out[15], '8');
    EXPECT_STREQ(ZuiRetoucher::codeTable, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#@");

    // Streams of 20 and 21 bytes behind the header word.
    std::vector<uint8_t> rec(36, 7);
    // Every 12 bytes become 16 digits, and one character for the padding follows: 24 bytes give 32
    // + 1 and 36 give 48 + 1. That character is '0' plus the padding, so 11 is written as ';'.
    EXPECT_EQ(ZuiDigits::encodeRecord(rec.data(), 24, 0).size(), 33u);
    EXPECT_EQ(ZuiDigits::encodeRecord(rec.data(), 24, 0).back(), '0');
    EXPECT_EQ(ZuiDigits::encodeRecord(rec.data(), 36, 11).size(), 49u);
    EXPECT_EQ(ZuiDigits::encodeRecord(rec.data(), 36, 11).back(), ';');
    std::vector<uint8_t> back;
    int pad = 0;
    const std::string t = ZuiDigits::encodeRecord(rec.data(), 36, 11);
    ASSERT_EQ(ZuiDigits::decodeRecord(t.c_str(), t.size(), back, pad), ZuiDigits::Ok);
    EXPECT_EQ(back, rec);
    EXPECT_EQ(pad, 11);
    // The other byte order of the last word, as one plug-in writes it, round-trips too and
    // differs from ours only there.
    for (size_t i = 0; i < rec.size(); i++) rec[i] = uint8_t(i * 37);
    ZuiDigits::Options little;
    little.lastWordLittle = true;
    const std::string a = ZuiDigits::encodeRecord(rec.data(), 36, 0), b = ZuiDigits::encodeRecord(rec.data(), 36, 0, little);
    // A record of 36 bytes has three groups of 16 digits. The first 32 characters are the two
    // groups before the one that holds the last word.
    EXPECT_EQ(a.substr(0, 32), b.substr(0, 32));
    EXPECT_NE(a, b);
    ASSERT_EQ(ZuiDigits::decodeRecord(b.c_str(), b.size(), back, pad, little), ZuiDigits::Ok);
    EXPECT_EQ(back, rec);
}

TEST_F(StrokeForms, CompressedTextsRoundTripAndCache) {
    ZuiRStroke* s = onePoint();
    s->addPointValues(1, 1, 11.25f, 21.5f, 0.75f, 0, 0, 0);
    s->makeOwnPlug(ZuiRStroke::Opacity)->set(ZuiName("Linear(0,0@1,1@10)"));
    s->red = 0.123456789f;
    for (int compressed : {1, 0}) {
        SCOPED_TRACE(compressed);
        // Changing the setting in the second round also drops the text cached in the first, so
        // compressStroke has to write the other form.
        node->compressSave->set(compressed);
        char* text = node->compressStroke(s);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(s->getHashName().text(), text) << "cached until an edit";
        if (compressed) {
            EXPECT_EQ((std::strlen(text) - 1) % 16, 0u);
        } else {
            EXPECT_EQ(std::string(text), textOf(s));
        }
        ZuiRStroke* r = node->decompressStroke(text);
        ASSERT_NE(r, nullptr);
        char* again = node->compressStroke(r);
        EXPECT_STREQ(again, text) << "write, read, write: the same text";
        if (compressed) {
            // The parameters are compared only for the compressed form, which carries the whole
            // binary record. The plain text holds just marker, tool, mask and points, so the own
            // plug and the exact red cannot come back from it.
            EXPECT_EQ(bytesOf(r), bytesOf(s));
            EXPECT_EQ(r->red, 0.1234568f) << "seven significant digits";
            ASSERT_NE(r->ownPlug(ZuiRStroke::Opacity), nullptr);
            EXPECT_STREQ(r->ownPlug(ZuiRStroke::Opacity)->asExpr().text(), "Linear(0,0@1,1@10)");
        }
        EXPECT_EQ(r->getKey(0)->values[3], compressed ? 11.25f : 11.25f);
        // Texts from compressStroke belong to the caller and are released with free, while strokes
        // from decompressStroke are released with delete.
        std::free(text);
        std::free(again);
        delete r;
    }
    s->addPointValues(2, 1, 1, 1, 1, 0, 0, 0);
    EXPECT_TRUE(s->getHashName().isNull()) << "an edit empties the saved text";
    delete s;
}

TEST_F(StrokeForms, RandomStrokesComeBackBitExact) {
    // The fixed seed gives the same strokes in each run, so a failure can be repeated.
    std::mt19937 random(13);
    std::uniform_real_distribution<float> u(-1000, 1000);
    node->compressSave->set(1);
    for (int k = 0; k < 20; k++) {
        ZuiRStroke s(node, nullptr);
        s.tool = 1 + int(random() % 5);
        s.mask = int(random() % 16);
        s.size = u(random);
        s.initializeTool();
        s.toolFlag = int(random() % 2);
        float t = 0;
        for (int key = 0; key < 3; key++) {
            // The step is at least 1, so the three key times are distinct and rise, and key i of
            // the loaded stroke can be compared with key i of the original.
            t += 1 + float(random() % 5);
            ZuiIArray<float> v;
            const int points = 1 + int(random() % 30);
            for (int i = 0; i < points * 3; i++) v.append(u(random));
            s.addTime(t, 3, v, int(random() % 5));
        }
        char* text = node->compressStroke(&s);
        ASSERT_NE(text, nullptr);
        ZuiRStroke* r = node->decompressStroke(text);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->tool, s.tool);
        EXPECT_EQ(r->mask, s.mask);
        EXPECT_EQ(r->toolFlag, s.toolFlag);
        ASSERT_EQ(r->numTimes(), s.numTimes());
        for (int key = 0; key < s.numTimes(); key++) {
            EXPECT_EQ(r->getKey(key)->time, s.getKey(key)->time);
            EXPECT_EQ(r->getKey(key)->flag, s.getKey(key)->flag);
            // Point values travel as raw float words and so must match bit for bit. The size
            // travels as a decimal line of seven significant digits, so it is not compared here.
            EXPECT_EQ(0, std::memcmp(r->getKey(key)->values.data(), s.getKey(key)->values.data(),
                                     s.getKey(key)->values.getCount() * 4));
        }
        std::free(text);
        delete r;
    }
}

TEST_F(StrokeForms, HostileTextsAreRefused) {
    node->compressSave->set(1);
    ZuiRStroke* s = onePoint();
    char* good = node->compressStroke(s);
    ASSERT_NE(good, nullptr);
    const std::string text = good;
    std::free(good);
    delete s;
    std::vector<uint8_t> record;
    int pad = 0;
    ASSERT_EQ(ZuiDigits::decodeRecord(text.c_str(), text.size(), record, pad), ZuiDigits::Ok);
    // Only the first word is replaced, the size the stream claims to inflate to, written as a
    // float with its highest byte first. Stream and padding stay valid, so a refusal must come
    // from the size alone.
    auto withHeader = [&](float n) {
        std::vector<uint8_t> r = record;
        uint32_t w;
        std::memcpy(&w, &n, 4);
        for (int i = 0; i < 4; i++) r[size_t(i)] = uint8_t(w >> (24 - 8 * i));
        return ZuiDigits::encodeRecord(r.data(), r.size(), pad);
    };
    // The stream's trailing checksum, the last 4 bytes before the padding.
    std::vector<uint8_t> sum = record;
    // The padding is skipped to reach the last byte of the stream itself. A change within the
    // padding would prove nothing.
    sum[record.size() - size_t(pad) - 1] ^= 0x5A;
    std::vector<uint8_t> data = record;
    data[6] ^= 0xFF;
    std::string badPad = text;
    // '<' is the character after ';' and would mean 12 bytes of padding, a whole group, where at
    // most 11 can be needed.
    badPad.back() = '<';
    const std::string n = name();
    const std::string length = "error: " + n + " - corrupted input data (length)\n";
    const std::string inflate = "error: " + n + " - corrupted input array (inflate)\n";
    struct Row {
        const char* fault;
        std::string text;
        std::string message;
    };
    // Faults that show in the text's length, its padding or the claimed size give the length
    // message. A claim of 100 is plausible, but the stroke's record is only 76 bytes, so that row
    // fails while inflating, as does the one with damaged data.
    const Row rows[] = {
        {"16 characters", text.substr(0, 16), length},
        {"18 characters", text.substr(0, 18), length},
        {"1 character", "0", length},
        {"pad character outside 0 to ;", badPad, length},
        {"size 0", withHeader(0), length},
        {"negative size", withHeader(-5), length},
        {"size not a number", withHeader(NAN), length},
        {"size above 2^24", withHeader(float(1 << 25)), length},
        {"more than the stream can inflate to", withHeader(1e6f), length},
        {"a longer size than the stream's", withHeader(100), inflate},
        {"damaged data", ZuiDigits::encodeRecord(data.data(), data.size(), pad), inflate},
        {"a vector length of 2", "", "error: " + n + " - corrupted input data\n"},
        {"only the checksum differs", ZuiDigits::encodeRecord(sum.data(), sum.size(), pad), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fault);
        std::string t = r.text;
        if (t.empty()) {
            // A stroke of two values per point, deflated as a stroke would be.
            ZuiRStroke two(node, nullptr);
            // This record passes the length checks and inflates, so it is the stroke's own reading
            // that has to refuse it, with the message that names neither length nor inflating.
            ZuiIArray<float> v;
            for (float x : {1.0f, 2.0f}) v.append(x);
            two.addTime(1, 2, v, 0);
            ZuiBuffer b;
            b.allocate(size_t(two.getSize()));
            ASSERT_EQ(two.fillBuffer(0, two.getSize(), b), 1);
            const float size = float(two.getSize());
            // The header word is the float's bits, not the integer size, as in withHeader above.
            uint32_t h;
            std::memcpy(&h, &size, 4);
            ASSERT_EQ(ZuiDigits::deflateToText(h, static_cast<const uint8_t*>(b.getData()),
                                               size_t(two.getSize()), t),
                      ZuiDigits::Ok);
        }
        MessageCapture m;
        ZuiRStroke* got = node->decompressStroke(&t[0]);
        // An empty message in the table also means that a stroke must be returned, which is the
        // case only in the checksum row. Each other row expects null and exactly its message.
        EXPECT_EQ(got != nullptr, r.message.empty());
        EXPECT_EQ(m.text(), r.message);
        delete got;
    }
}

} // namespace
