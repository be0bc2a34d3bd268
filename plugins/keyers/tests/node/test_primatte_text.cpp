// The Primatte sample text: its digit groups, the text of the constructor's blue sample,
// round trips, and hostile texts, each refused with its message and leaving the operator
// without samples; the fuzz target's kept inputs replay here.
#include "ZuiDigits.h"
#include "capture.h"
#include "fuzz_replay.h"
#include "primatte_node_kit.h"
#include "script_kit.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Checks how an operator's samples turn into text and back, from single digit groups up to whole
// reads and writes on a node. A sample list is a count followed by three 16-bit values per sample.
// The node built here keeps the constructor's operator at index 0 and adds one at index 1, which
// the tests overwrite. Before a read, operator 1 is loaded with a known sample, so neither success
// nor refusal can be mistaken for leftover state.
class PrimatteTextTest : public ScriptFxTest {
protected:
    ZuiPrimatte* node() {
        ZuiPrimatte* n = new ZuiPrimatte;
        n->setParent(ZuiNode::getRoot());
        n->insertOp(ZuiPrimatte::BackgroundOp, 0);
        return n;
    }
    // A deflated text of the given 16-bit values (most significant byte first) under a
    // header word.
    static std::string deflated(uint32_t header, const std::vector<uint16_t>& values) {
        std::vector<uint8_t> bytes;
        for (uint16_t v : values) bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v & 255)});
        std::string text;
        // The header is passed on independently of the byte count, so a case can claim a length
        // that its stream doesn't hold.
        ZuiDigits::deflateToText(header, bytes.data(), bytes.size(), text);
        return text;
    }
};

TEST_F(PrimatteTextTest, DigitGroups) {
    char out[17] = {};
    const unsigned zero[3] = {0, 0, 0};
    ZuiPrimatte::encodeIdx(out, zero);
    EXPECT_EQ(std::string(out), "0000000000000000");
    // Five digits of six bits carry a word's low 30 bits; its top two go into the sixteenth digit,
    // shared by all three words. With only the first word full, that digit is 3.
    const unsigned top[3] = {0xFFFFFFFFu, 0, 0};
    ZuiPrimatte::encodeIdx(out, top);
    EXPECT_EQ(std::string(out), "@@@@@00000000003");
    // Round trip of words whose top bits differ, and characters outside the alphabet as 63.
    const unsigned words[3] = {0x80000001u, 0x4ABCDEF0u, 0xC0000000u};
    ZuiPrimatte::encodeIdx(out, words);
    unsigned back[3];
    ZuiPrimatte::decodeIdx(back, out);
    EXPECT_EQ(std::vector<unsigned>(back, back + 3), std::vector<unsigned>(words, words + 3));
    // The exclamation marks count as 63 just like the at signs, and so does the last character,
    // which sets the top two bits of all three words. The third word's own digits are zero, hence
    // 0xC0000000.
    ZuiPrimatte::decodeIdx(back, "@@@@@!!!!!00000\x7f");
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    EXPECT_EQ(back[1], 0xFFFFFFFFu);
    EXPECT_EQ(back[2], 0xC0000000u);
    EXPECT_EQ(std::string(ZuiPrimatte::codeTable),
              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#@");
}

TEST_F(PrimatteTextTest, WrittenTextsReadBack) {
    ZuiPrimatte* n = node();
    // The constructor's blue sample, with this system's zlib.
    EXPECT_EQ(n->writeOpScrub(0), "80000WDcsu@B80aKCCG0@000020000036");
    std::mt19937 random(7);
    // 65535 is the largest count the leading 16-bit value can hold; it makes 196606 values, or
    // 393212 bytes.
    for (int count : {0, 1, 2, 3, 1000, 65535}) {
        SCOPED_TRACE(count);
        std::vector<uint16_t> values(1 + 3 * size_t(count));
        values[0] = uint16_t(count);
        for (size_t i = 1; i < values.size(); i++) values[i] = uint16_t(random());
        n->setSamples(1, values);
        const std::string text = n->writeOpScrub(1);
        n->setSamples(1, {1, 9, 9, 9});
        MessageCapture m;
        n->readOpScrub(text.c_str(), 1);
        EXPECT_EQ(m.text(), "");
        const std::vector<uint16_t>& s = n->samples(1);
        // Only the written prefix is compared, because the stored list can be longer: with count 0
        // it still has at least four entries.
        EXPECT_EQ(std::vector<uint16_t>(s.begin(), s.begin() + long(values.size())), values);
        EXPECT_GE(s.size(), 4u);
    }
    // No sample: the count alone, two bytes.
    n->setSamples(1, {0, 0, 0, 0});
    uint32_t length = 0;
    const std::string none = n->writeOpScrub(1);
    ASSERT_EQ(ZuiDigits::headerOf(none.c_str(), none.size(), length), ZuiDigits::Ok);
    EXPECT_EQ(length, 2u);
}

TEST_F(PrimatteTextTest, HostileTextsGiveTheirMessageAndNoSample) {
    const std::string blue = "80000WDcsu@B80aKCCG0@000020000036";
    std::string badPad = blue;
    badPad.back() = '<';
    std::string streamGarbage = blue;
    // Only the second group of sixteen is overwritten. The header in the first group and the pad
    // digit at the end stay valid, so the text passes the length checks and fails at inflating.
    for (size_t i = 16; i < 32; i++) streamGarbage[i] = 'z';
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Refusal comes in three stages: length, inflate, values. A valid length is 2 + 6n bytes, so 6
    // is refused at once. 14 promises two samples, but the stream yields 8 bytes and inflating
    // fails. 8 with a count of 5 inflates, yet five samples would need 32 bytes.
    const Case cases[] = {
        {"empty", "", "corrupted input data (length)"},
        {"one character", "0", "corrupted input data (length)"},
        {"sixteen characters", "0000000000000000", "corrupted input data (length)"},
        {"pad outside the digits", badPad, "corrupted input data (length)"},
        {"pad longer than the stream", blue.substr(0, 16) + ";", "corrupted input data (length)"},
        {"odd length", deflated(7, {1, 0, 0, 0}), "corrupted input data (length)"},
        {"length below 2", deflated(0, {0}), "corrupted input data (length)"},
        {"length beyond the most samples", deflated(393214, {0}), "corrupted input data (length)"},
        {"huge length", deflated(0xFFFFFFF0u, {0}), "corrupted input data (length)"},
        {"length of no whole sample", deflated(6, {0, 0, 0}), "corrupted input data (length)"},
        {"stream of garbage", streamGarbage, "corrupted input array (inflate)"},
        {"stream shorter than its length", deflated(14, {1, 0, 0, 65535}),
         "corrupted input array (inflate)"},
        {"count beyond the length", deflated(8, {5, 0, 0, 65535}), "corrupted input array (values)"},
        {"old text of no sample", deflated(8, {0, 0, 0, 0}), "corrupted input array (values)"},
    };
    ZuiPrimatte* n = node();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        n->setSamples(1, {1, 9, 9, 9});
        MessageCapture m;
        n->readOpScrub(c.text.c_str(), 1);
        EXPECT_EQ(m.text().find(std::string(": Primatte - ") + c.message + "\n"),
                  m.text().find(": Primatte - "))
            << m.text();
        EXPECT_NE(m.text().find("OpScrub"), std::string::npos) << m.text();
        // The first newline being the last character means one message per refused text.
        EXPECT_EQ(m.text().find("\n"), m.text().size() - 1) << m.text();
        EXPECT_EQ(n->samples(1)[0], 0);
        // The other operator is untouched.
        EXPECT_EQ(n->samples(0)[3], 65535);
    }
    // An index outside the list reads nothing.
    MessageCapture m;
    // The node has operators 0 and 1 only, so 5 and -1 lie on either side of the list.
    n->readOpScrub(blue.c_str(), 5);
    n->readOpScrub(blue.c_str(), -1);
    EXPECT_EQ(m.text(), "");
}

TEST_F(PrimatteTextTest, KeptFuzzInputsReplay) {
    ZuiPrimatte* n = node();
    MessageCapture m;
    const int files = zuReplayCorpus(zuTestSourcePath("plugins/keyers/tests/fuzz-corpus-pmscrub"),
                                     [&](const std::string& bytes, const std::string& name) {
                                         SCOPED_TRACE(name);
                                         primatteReadOne(n, bytes);
                                     });
    // Keeps the replay from passing on an empty or misplaced corpus directory.
    EXPECT_GE(files, 5);
    // Texts of random digits, and random bytes after a valid header.
    std::mt19937 random(11);
    for (int i = 0; i < 300; i++) {
        std::string text(size_t(random() % 70), '0');
        for (char& c : text) c = ZuiPrimatte::codeTable[random() % 64];
        primatteReadOne(n, text);
        // A text of 45 digits is cut to 43; with the five header digits and the final pad digit
        // that makes 49, three whole groups plus the pad. Shorter remainders leave the last group
        // incomplete.
        primatteReadOne(n, "80000" + text.substr(0, text.size() / 16 * 16 + 11) + "0");
    }
}

} // namespace
