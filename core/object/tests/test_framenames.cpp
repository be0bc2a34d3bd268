// Tests of sequence file names: the split of a name into its parts, frame substitution,
// frame-range texts, range rewriting, environment references and the file-name use table.
#include "ZuiFile.h"

#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how ZuiFile takes sequence file names apart, fills in frame numbers, reads and writes
// frame ranges, expands environment references and counts the uses of a name. Most tests walk a
// table in which each row gives an input and the expected result. The split comes first because
// the later tables build on its parts: a range before the placeholder selects the frame, an offset
// after it is added, and the format prints the sum. Range texts are also tested alone, through a
// helper that turns the filled array into a vector. The use table is shared by the whole process,
// so its test keeps to names that the other tests here do not use.
std::string text(const ZuiName& n) {
    return n.text();
}

// The fields from prefix to suffix stand in the order the parts have in a name. The format is not
// a part of the name but is worked out from the placeholder.
struct SplitCase {
    const char* name;
    const char* prefix;
    const char* range;
    const char* placeholder;
    const char* offset;
    const char* suffix;
    const char* format;
};

TEST(FrameNames, SplitReadsTheFiveParts) {
    // A single '#' gives a width of four and a single '@' no padding, while a longer run of either
    // gives its own length: "#@#" becomes %03d. A step needs a full first-last pair before it, so
    // "img5x2#" has only the range "2". A '.' ends the range on its left, so "a1.5-3#" has the
    // range "5-3". In an offset, a '.' belongs to the number only before a digit or at the end of
    // the name: "#+1.5" takes it, while "#+2.tif" leaves it to the suffix.
    const SplitCase cases[] = {
        {"img.tif", "img.tif", "", "", "", "", ""},
        {"img.####.tif", "img.", "", "####", "", ".tif", "%04d"},
        {"img.#.tif", "img.", "", "#", "", ".tif", "%04d"},
        {"img.@.tif", "img.", "", "@", "", ".tif", "%d"},
        {"img.@@.tif", "img.", "", "@@", "", ".tif", "%02d"},
        {"img.#@#.tif", "img.", "", "#@#", "", ".tif", "%03d"},
        {"img.@@@@@@@@@@@@.tif", "img.", "", "@@@@@@@@@@@@", "", ".tif", "%012d"},
        {"img.%03d.tif", "img.", "", "%03d", "", ".tif", "%03d"},
        {"img.%.2f.tif", "img.", "", "%.2f", "", ".tif", "%.2f"},
        {"img.%-+ #05.3g", "img.", "", "%-+ #05.3g", "", "", "%-+ #05.3g"},
        // Embedded ranges.
        {"img.1-50#.tif", "img.", "1-50", "#", "", ".tif", "%04d"},
        {"img.1-10,20-30x2@@.tif", "img.", "1-10,20-30x2", "@@", "", ".tif", "%02d"},
        {"img.1-50x2#.tif", "img.", "1-50x2", "#", "", ".tif", "%04d"},
        {"img.0001.#.tif", "img.0001.", "", "#", "", ".tif", "%04d"},
        {"1-10#", "", "1-10", "#", "", "", "%04d"},
        {"img5x2#.tif", "img5x", "2", "#", "", ".tif", "%04d"},
        {"a1.5-3#", "a1.", "5-3", "#", "", "", "%04d"},
        {"v2.1-5#", "v2.", "1-5", "#", "", "", "%04d"},
        // Offsets.
        {"img.#+10.tif", "img.", "", "#", "+10", ".tif", "%04d"},
        {"img.#-2.tif", "img.", "", "#", "-2", ".tif", "%04d"},
        {"img.#+.tif", "img.", "", "#", "", "+.tif", "%04d"},
        {"img.#+2.tif", "img.", "", "#", "+2", ".tif", "%04d"},
        {"img.#+2..tif", "img.", "", "#", "+2", "..tif", "%04d"},
        {"img.#+.5.tif", "img.", "", "#", "+.5", ".tif", "%04d"},
        {"img.#+1.5", "img.", "", "#", "+1.5", "", "%04d"},
        {"img.#+1.", "img.", "", "#", "+1.", "", "%04d"},
        // A '%' that is not an accepted printf placeholder is plain text.
        {"img.%s.tif", "img.%s.tif", "", "", "", "", ""},
        {"img.%n.tif", "img.%n.tif", "", "", "", "", ""},
        {"img.%*d.tif", "img.%*d.tif", "", "", "", "", ""},
        {"img.%ld.tif", "img.%ld.tif", "", "", "", "", ""},
        {"img.%1000d.tif", "img.%1000d.tif", "", "", "", "", ""},
        {"img.%.1000f.tif", "img.%.1000f.tif", "", "", "", "", ""},
        {"img.%05", "img.%05", "", "", "", "", ""},
        {"50%_mix.%s.####.tif", "50%_mix.%s.", "", "####", "", ".tif", "%04d"},
        {"img.%999.999e", "img.", "", "%999.999e", "", "", "%999.999e"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiName prefix, suffix, range, format, offset, placeholder;
        // The suffix is passed before the range here, unlike the order in the table; the arguments
        // share one type, so the compiler would not notice a swap.
        ZuiFile::splitFileName(ZuiName(c.name), prefix, suffix, range, format, offset, placeholder);
        EXPECT_EQ(text(prefix), c.prefix);
        EXPECT_EQ(text(range), c.range);
        EXPECT_EQ(text(placeholder), c.placeholder);
        EXPECT_EQ(text(offset), c.offset);
        EXPECT_EQ(text(suffix), c.suffix);
        EXPECT_EQ(text(format), c.format);
        // getRange must agree with the range that the full split finds, including the null or
        // empty case.
        EXPECT_EQ(ZuiFile::getRange(ZuiName(c.name)), range);
    }
}

struct FrameCase {
    const char* name;
    float frame;
    const char* expected;
    int valid;
};

TEST(FrameNames, ReplaceFrameNumber) {
    // The frame first picks a place in the range, then the offset is added, and an integer format
    // rounds the sum down. Frame 12.5 in "1-10,20-30x5" lies halfway between the 12th frame, 25,
    // and the 13th, 30; that is 27.5, printed as 27. Rounding down also turns -0.5 into -1, and
    // the sign counts towards the width: "-001". Places outside the range use its nearest end and
    // set valid to 0: "1-50x2" has 25 frames, so frame 30 gives 49.
    const FrameCase cases[] = {
        {"img.tif", 7, "img.tif", 1},
        {"img.####.tif", 7, "img.0007.tif", 1},
        {"img.#.tif", 7, "img.0007.tif", 1},
        {"img.#.tif", 12345, "img.12345.tif", 1},
        {"img.#.tif", -3, "img.-003.tif", 1},
        {"img.#.tif", 7.9f, "img.0007.tif", 1},
        {"img.#.tif", -0.5f, "img.-001.tif", 1},
        {"img.@.tif", 7, "img.7.tif", 1},
        {"img.@@@@@@@@@@@@.tif", 5, "img.000000000005.tif", 1},
        {"img.#+10.tif", 5, "img.0015.tif", 1},
        {"img.#-2.tif", 1, "img.-001.tif", 1},
        {"img.#+.5.tif", 1.5f, "img.0002.tif", 1},
        {"img.#+.tif", 3, "img.0003+.tif", 1},
        {"img.%.1f.tif", 2.5f, "img.2.5.tif", 1},
        {"img.%03d.tif", 9, "img.009.tif", 1},
        {"img.%x.tif", 255, "img.ff.tif", 1},
        {"img.%05.1e.tif", 25, "img.2.5e+01.tif", 1},
        {"img.%+F.tif", 1.5f, "img.+1.500000.tif", 1},
        {"img.%u.tif", 4, "img.4.tif", 1},
        // Embedded ranges map frame i to the range's i-th frame.
        {"img.1-50x2#.tif", 3, "img.0005.tif", 1},
        {"img.1-50x2#.tif", 30, "img.0049.tif", 0},
        {"img.1-50x2#.tif", 25, "img.0049.tif", 1},
        {"img.1-50x2#.tif", 0, "img.0001.tif", 0},
        {"img.1-50x2#.tif", -4, "img.0001.tif", 0},
        {"img.10-20#.tif", 1, "img.0010.tif", 1},
        {"img.10-20%.1f.tif", 1.5f, "img.10.5.tif", 1},
        {"img.1-10,20-30x5@.tif", 11, "img.20.tif", 1},
        {"img.1-10,20-30x5@.tif", 12.5f, "img.27.tif", 1},
        {"img.1-50#+2.tif", 1, "img.0003.tif", 1},
        // Plain text stays plain.
        {"img.%s.tif", 3, "img.%s.tif", 1},
        {"img.%n#.tif", 3, "img.%n0003.tif", 1},
        {"img.%*d.tif", 3, "img.%*d.tif", 1},
        // Frames beyond the int range are clamped, never converted out of range.
        {"img.#.tif", 3e10f, "img.2147483647.tif", 1},
        {"img.#.tif", -3e10f, "img.-2147483648.tif", 1},
        {"img.#.tif", NAN, "img.0000.tif", 1},
        {"img.#.tif", INFINITY, "img.2147483647.tif", 1},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.frame));
        // The start value is neither 0 nor 1, so a call that does not set valid fails the check
        // below.
        int valid = -1;
        EXPECT_EQ(text(ZuiFile::replaceFrameNumber(ZuiName(c.name), c.frame, valid)), c.expected);
        EXPECT_EQ(valid, c.valid);
    }
}

TEST(FrameNames, WideFieldsArePrintedWhole) {
    int valid;
    // These are the largest width and precision the split accepts. 1.5 is exact in binary, so the
    // 999 decimals are a 5 and 998 zeros, and a shorter output buffer would show as missing zeros.
    std::string wide = "img.%999.999f";
    std::string out = text(ZuiFile::replaceFrameNumber(ZuiName(wide.c_str()), 1.5f, valid));
    // "1." and 999 decimals: wider than the width, and whole.
    EXPECT_EQ(out, "img.1.5" + std::string(998, '0'));
}

// The array starts with a stray 99, so a call that only appended would show it in the result. The
// returned number is checked against the array on each call, and count hands it on to callers that
// need it.
std::vector<float> frames(const char* text, int* count = nullptr) {
    ZuiIArray<float> a;
    a.append(99); // emptied first
    int n = ZuiFile::rangeToArray(a, text);
    if (count) *count = n;
    EXPECT_EQ(unsigned(n), a.getCount());
    return std::vector<float>(a.begin(), a.end());
}

// The sign of the step picks the end test, and both ends are included. The step must not be 0:
// with first at or above last the loop would never end.
std::vector<float> seq(float first, float last, float step) {
    std::vector<float> v;
    for (float f = first; step > 0 ? f <= last : f >= last; f += step) v.push_back(f);
    return v;
}

struct RangeCase {
    const char* text;
    std::vector<float> frames;
};

TEST(FrameRanges, RangeToArray) {
    // 1, 3, 5 and so on up to 99, followed by the separate item 110.
    std::vector<float> odd = seq(1, 99, 2);
    odd.push_back(110);
    // The ends alone set the direction and the sign of the step is ignored, so "1-10x-3" still
    // counts upwards. A missing or unreadable number is 0: "5-" runs from 5 down to 0. Blanks may
    // stand before a number but not before the '-', so "2 -4" stops after 2. In "10-0x2" a plain C
    // conversion would read 0x2 as a hexadecimal 2; here it is a last frame of 0 with a step of 2.
    // Repeated frames are kept, in the order written.
    const RangeCase cases[] = {
        {"1-10", seq(1, 10, 1)},
        {"1-10x3", {1, 4, 7, 10}},
        {"1-9x3", {1, 4, 7}},
        {"10-1x4", {10, 6, 2}},
        {"10-1", seq(10, 1, -1)},
        {"1-10x-3", {1, 4, 7, 10}},
        {"10-1X-4", {10, 6, 2}},
        {"1-10x0", seq(1, 10, 1)},
        {"1-100x2,110", odd},
        {"-5--1", {-5, -4, -3, -2, -1}},
        {"1-3,2", {1, 2, 3, 2}},
        {"5", {5}},
        {"5-", {5, 4, 3, 2, 1, 0}},
        {"1x2", {1}},
        {"1.5-3", {1.5f, 2.5f}},
        {" 2- 4", {2, 3, 4}},
        {"2 -4", {2}},
        {"1e1-12", {10, 11, 12}},
        {"", {}},
        {",", {}},
        {",,", {}},
        {",3,,4,", {3, 4}},
        {"abc", {0}},
        // Non-finite numbers are garbage: 0 with nothing read.
        {"inf", {0}},
        {"nan-3", {0}},
        {"1-inf", {1, 0}},
        {"1-3xnan", {1, 2, 3}},
        {"1e999-2", {0}},
        // Hexadecimal forms are not numbers of a range.
        {"10-0x2", {10, 8, 6, 4, 2, 0}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frames(c.text), c.frames);
    }
}

TEST(FrameRanges, OneItemGivesAtMostAMillionFrames) {
    int n;
    // Whole numbers up to 2^24 are exact in a float, so the last value, 1000000, can be compared
    // directly.
    std::vector<float> f = frames("1-2000000", &n);
    EXPECT_EQ(n, 1000000);
    EXPECT_EQ(f.back(), 1000000.0f);
    // The first text asks for about 10^60 frames, and the second spans more than the largest
    // float, about 3.4 * 10^38. Adding a step of 1 to -3e38 does not change it either, so a loop
    // without the limit would never reach the end.
    EXPECT_EQ(frames("0-1e30x1e-30").size(), 1000000u);
    EXPECT_EQ(frames("-3e38-3e38x1").size(), 1000000u);
    // The limit holds for each item and not for the whole text: the first is cut at a million
    // frames, and the 5 after it still comes through, which makes 1000001.
    EXPECT_EQ(frames("1-2000000,5", &n).back(), 5.0f);
    EXPECT_EQ(n, 1000001);
}

struct NormalizeCase {
    float first, last, step;
    float eFirst, eLast, eStep;
};

TEST(FrameRanges, NormalizeRoundsInwardsAndClamps) {
    // Both ends move towards each other: 1.5 to 9.5 becomes 2 to 9, and 9.5 to 1.5 becomes 9 to 2.
    // When no whole frame lies between them, as with 2.2 and 2.2, both become the first one
    // rounded up, 3. Negative ends become 0, the step loses its sign, and values that are not
    // finite become 0. The 1e20 must come through unchanged, which a conversion to int would not
    // allow.
    const NormalizeCase cases[] = {
        // clang-format off
        {1.5f, 9.5f, -2, 2, 9, 2},
        {9.5f, 1.5f, 1, 9, 2, 1},
        {-3, -1, 1, 0, 0, 1},
        {2.2f, 2.2f, 1, 3, 3, 1},
        {-2.5f, 4.5f, 0, 0, 4, 0},
        {NAN, 5, INFINITY, 0, 5, 0},
        {1, 1e20f, 1, 1, 1e20f, 1},
    }; // clang-format on
    for (const NormalizeCase& c : cases) {
        // The function changes its arguments in place, so it works on copies and the row stays as
        // written.
        float first = c.first, last = c.last, step = c.step;
        ZuiFile::normalizeFrameRange(first, last, step);
        EXPECT_EQ(first, c.eFirst);
        EXPECT_EQ(last, c.eLast);
        EXPECT_EQ(step, c.eStep);
    }
}

TEST(FrameRanges, ModifyRangeWritesTheRangeBeforeThePlaceholder) {
    struct Case {
        const char* name;
        float first, last, step;
        const char* expected;
        float eFirst, eLast;
    } cases[] = {
        {"img.#.tif", 1, 10, 1, "img.1-10#.tif", 1, 10},
        {"img.1-10#.tif", 1, 10, 1, "img.1-10#.tif", 1, 10},
        {"img.#.tif", 1, 10, 2, "img.1-10x2#.tif", 1, 10},
        {"img.1-10x2#+5.tif", 0.5f, 20.7f, -3, "img.1-20x3#+5.tif", 1, 20},
        {"img.5-1@@.tif", 9.5f, 1.5f, 1, "img.9-2@@.tif", 9, 2},
        {"img.%04d.tif", 1, 3, 1, "img.1-3%04d.tif", 1, 3},
        {"img.tif", 1.5f, 10, 1, "img.tif", 1.5f, 10},
        {"img.%s.tif", 1, 10, 1, "img.%s.tif", 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float first = c.first, last = c.last;
        ZuiName in(c.name);
        ZuiName out = ZuiFile::modifyRange(in, first, last, c.step);
        EXPECT_EQ(text(out), c.expected);
        if (text(out) == c.name) {
            EXPECT_EQ(out, in);
        }
        EXPECT_EQ(first, c.eFirst);
        EXPECT_EQ(last, c.eLast);
    }
}

TEST(FrameNames, ReplaceEnvVars) {
    setenv("ZU_TEST_HOME", "/home/ann", 1);
    setenv("ZU_TEST_X1", "one", 1);
    unsetenv("ZU_TEST_UNSET");
    const std::pair<const char*, const char*> cases[] = {
        {"$ZU_TEST_HOME/a", "/home/ann/a"},
        {"${ZU_TEST_HOME}x", "/home/annx"},
        {"$ZU_TEST_UNSET/a", "/a"},
        {"a$/b", "a/b"},
        {"$ZU_TEST_X1.tif", "one.tif"},
        {"$ZU_TEST_X1x", ""},
        {"${ZU_TEST_X1}x", "onex"},
        {"$1abc", "1abc"},
        {"${}b", "b"},
        {"a${ZU_TEST_X1", "aone"},
        {"a$", "a"},
        {"no references", "no references"},
        {"$ZU_TEST_HOME$ZU_TEST_X1", "/home/annone"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(ZuiFile::replaceEnvVars(c.first)), c.second) << c.first;
    EXPECT_TRUE(ZuiFile::replaceEnvVars(nullptr).isNull());
}

TEST(FileNameUse, OutputsUsedTwiceOrAlsoReadAreReported) {
    ZuiName a("/zu-use/a.tif"), b("/zu-use/b.####.tif");
    MessageCapture capture;
    int errors = ZuiSys::errorCount();

    EXPECT_EQ(ZuiFile::incrementFileName(a, ZuiFile::Output), 0);
    EXPECT_EQ(ZuiFile::incrementFileName(a, ZuiFile::Output), 1);
    EXPECT_EQ(capture.text(),
              "error: output fileName, \"/zu-use/a.tif\" is used multiple times.\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);

    // An output name also read: the second message; with the output used twice, both.
    EXPECT_EQ(ZuiFile::incrementFileName(a, ZuiFile::Input), 1);
    EXPECT_NE(capture.text().find("is used multiple times.\nerror: output fileName, "
                                  "\"/zu-use/a.tif\" is also used for an input fileName.\n"),
              std::string::npos);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 3);

    // Taking uses out tells whether a conflict remains, silently.
    std::string before = capture.text();
    EXPECT_EQ(ZuiFile::decrementFileName(a, ZuiFile::Output), 1); // output 1, input 1
    EXPECT_EQ(ZuiFile::decrementFileName(a, ZuiFile::Input), 0);  // output 1
    EXPECT_EQ(ZuiFile::decrementFileName(a, ZuiFile::Input), 0);  // never below 0
    EXPECT_EQ(ZuiFile::incrementFileName(a, ZuiFile::Input), 1);  // the output is still used
    EXPECT_EQ(ZuiFile::decrementFileName(a, ZuiFile::Output), 0);
    EXPECT_EQ(ZuiFile::decrementFileName(ZuiName("/zu-use/unknown"), ZuiFile::Output), 0);

    // Inputs alone never clash; any direction other than Input counts as output.
    EXPECT_EQ(ZuiFile::incrementFileName(b, ZuiFile::Input), 0);
    EXPECT_EQ(ZuiFile::incrementFileName(b, ZuiFile::Input), 0);
    EXPECT_EQ(ZuiFile::incrementFileName(b, ZuiFile::IO(7)), 1);
    const ZuiFile::FileNameEntry* e = ZuiFile::fileNames.lookup(b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nInput, 2);
    EXPECT_EQ(e->nOutput, 1);

    // Standard input or output, pipe commands and null names are not counted.
    std::string quiet = capture.text();
    for (const char* n : {"-", "|cat > x", "  \t|cat > x "}) {
        EXPECT_EQ(ZuiFile::incrementFileName(ZuiName(n), ZuiFile::Output), 0);
        EXPECT_EQ(ZuiFile::incrementFileName(ZuiName(n), ZuiFile::Output), 0);
        EXPECT_EQ(ZuiFile::fileNames.lookup(ZuiName(n)), nullptr);
    }
    EXPECT_EQ(ZuiFile::incrementFileName(ZuiName::nullName, ZuiFile::Output), 0);
    EXPECT_EQ(capture.text(), quiet);
}

} // namespace
