// Timecode modes and conversions: the built-in registry, redefinition in place, timecode and
// duration texts with their round trips, drop-frame counting checked against a label counter
// written independently of the conversion, rates below 1, and drop rules that cannot be
// counted.
#include "ZuiSys.h"
#include "ZuiTimecode.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

const ZuiTimecodeMode& mode(const char* name) {
    return ZuiTimecodeMode::refTimecodeMode(N(name));
}

std::string timecode(int frame, const ZuiTimecodeMode& m) {
    char buf[ZuiTimecode::textSize];
    ZuiTimecode::getTimecode(frame, m, buf);
    return buf;
}

std::string duration(int frames, int fps) {
    char buf[ZuiTimecode::textSize];
    ZuiTimecode::getTimeAsDuration(frames, fps, buf);
    return buf;
}

TEST(Timecode, BuiltInModes) {
    // Nothing defined yet in this process: the built-in modes in their order.
    EXPECT_STREQ(TimecodeModeList(), "24 FPS|25 FPS|30 FPS DF|30 FPS ND");
    struct Case {
        const char* name;
        int fps, drop, every, skip;
    } cases[] = {
        {ZuiTimecodeMode::Nm24, 24, 0, 0, 0},
        {ZuiTimecodeMode::Nm25, 25, 0, 0, 0},
        {ZuiTimecodeMode::Nm30DF, 30, 2, 60, 600},
        {ZuiTimecodeMode::Nm30ND, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ZuiTimecodeMode& m = mode(c.name);
        EXPECT_EQ(m.name, N(c.name));
        EXPECT_EQ(m.fps, c.fps);
        int d = -1, e = -1, s = -1;
        m.getDropInfo(&d, &e, &s);
        EXPECT_EQ(d, c.drop);
        EXPECT_EQ(e, c.every);
        EXPECT_EQ(s, c.skip);
        EXPECT_EQ(m.isDropFrame(), c.drop != 0);
        m.getDropInfo(nullptr, nullptr, nullptr);
    }
    // Unknown names give the first mode.
    EXPECT_EQ(&mode("never defined"), &mode("24 FPS"));
    EXPECT_EQ(&ZuiTimecodeMode::refTimecodeMode(ZuiName::nullName), &mode("24 FPS"));
}

TEST(Timecode, ModesCompareByRateAndDropRule) {
    ZuiTimecodeMode a(N("a"), 30, 0, 60, 600), b(N("b"), 30, 0, 0, 0);
    ZuiTimecodeMode df1(N("c"), 30, 2, 60, 600), df2(N("d"), 30, 2, 60, 600);
    ZuiTimecodeMode df3(N("c"), 30, 2, 60, 300), other(N("a"), 25, 0, 60, 600);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(df1 == df2);
    EXPECT_FALSE(df1 == df3);
    EXPECT_FALSE(df1 == b);
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(a != other);
}

TEST(Timecode, ConstructorNamesAndRates) {
    struct Case {
        int fps, drop;
        const char* name;
        int storedFps;
    } cases[] = {
        {24, 0, "24 FPS", 24},
        {29, 2, "29 FPS-DF", 29},
        {0, 0, "1 FPS", 1},
        {-5, 0, "1 FPS", 1},
    };
    for (const Case& c : cases) {
        ZuiTimecodeMode m(ZuiName::nullName, c.fps, c.drop, 60, 600);
        EXPECT_EQ(m.name, N(c.name));
        EXPECT_EQ(m.fps, c.storedFps);
    }
    ZuiTimecodeMode named(N("mine"), 0, 0, 0, 0);
    EXPECT_EQ(named.name, N("mine"));
    ZuiTimecodeMode plain;
    EXPECT_EQ(plain.name, ZuiName::nullName);
    EXPECT_EQ(plain.fps, 1);
    EXPECT_FALSE(plain.isDropFrame());
}

TEST(Timecode, TimecodeTextsAndBack) {
    struct Case {
        const char* mode;
        int frame;
        const char* text;
    } cases[] = {
        {"25 FPS", 0, "00:00:00:00"},
        {"25 FPS", -26, "-00:00:01:01"},
        {"25 FPS", 90000, "01:00:00:00"},
        {"25 FPS", 25 * 3600 * 25 + 24, "25:00:00:24"}, // hours are not wrapped
        {"24 FPS", 24, "00:00:01:00"},
        {"24 FPS", 1439, "00:00:59:23"},
        {"30 FPS ND", 1800, "00:01:00:00"},
        {"30 FPS ND", 107999, "00:59:59:29"},
        {"30 FPS DF", 0, "00;00;00;00"},
        {"30 FPS DF", 1799, "00;00;59;29"}, // last frame of the first minute
        {"30 FPS DF", 1800, "00;01;00;02"}, // labels 00 and 01 of minute 1 skipped
        {"30 FPS DF", 3597, "00;01;59;29"},
        {"30 FPS DF", 3598, "00;02;00;02"},
        {"30 FPS DF", 17981, "00;09;59;29"},
        {"30 FPS DF", 17982, "00;10;00;00"}, // minute 10 skips nothing
        {"30 FPS DF", 19782, "00;11;00;02"},
        {"30 FPS DF", 107892, "01;00;00;00"},
        {"30 FPS DF", -1800, "-00;01;00;02"},
    };
    for (const Case& c : cases) {
        const ZuiTimecodeMode& m = mode(c.mode);
        EXPECT_EQ(timecode(c.frame, m), c.text) << c.mode << " " << c.frame;
        EXPECT_EQ(ZuiTimecode::getTimeIndex(c.text, m), c.frame) << c.mode << " " << c.text;
    }
    // Nothing is written to a null buffer.
    ZuiTimecode::getTimecode(5, mode("25 FPS"), nullptr);
}

// Counts frames the way an editor's display does: labels h:m:s:f advance one frame at a
// time; at the start of every period of `every` seconds that is not a multiple of `skip`
// seconds the first `drop` frame labels are not used.
struct LabelCounter {
    int fps, drop, every, skip;
    long long seconds = 0; // the label's whole seconds
    int frame = 0;         // the label's frame field
    void next() {
        if (++frame < fps) return;
        frame = 0;
        seconds++;
        if (drop && seconds % every == 0 && seconds % skip != 0) frame = drop;
    }
    std::string text(char sep) const {
        char buf[64];
        snprintf(buf, sizeof buf, "%02lld%c%02lld%c%02lld%c%02d", seconds / 3600, sep,
                 seconds / 60 % 60, sep, seconds % 60, sep, frame);
        return buf;
    }
};

void expectCountsLikeLabels(const ZuiTimecodeMode& m, int frames) {
    int d = 0, e = 0, s = 0;
    m.getDropInfo(&d, &e, &s);
    LabelCounter labels{m.fps, d, e, s};
    char sep = m.isDropFrame() ? ';' : ':';
    for (int n = 0; n < frames; n++, labels.next()) {
        std::string expect = labels.text(sep);
        std::string got = timecode(n, m);
        ASSERT_EQ(got, expect) << m.name.text() << " frame " << n;
        ASSERT_EQ(ZuiTimecode::getTimeIndex(got.c_str(), m), n) << got;
        ASSERT_EQ(timecode(-n, m), (n ? "-" : "") + expect);
        ASSERT_EQ(ZuiTimecode::getTimeIndex(("-" + got).c_str(), m), -n);
    }
}

TEST(Timecode, DropFrameCountingMatchesTheLabels) {
    expectCountsLikeLabels(mode("30 FPS DF"), 2 * 17982 + 100); // two whole cycles
    expectCountsLikeLabels(mode("30 FPS ND"), 20000);
    EXPECT_EQ(ZuiTimecode::getDroppedFrames(17982, mode("30 FPS DF")), 18);
    EXPECT_EQ(ZuiTimecode::getDroppedFrames(107892, mode("30 FPS DF")), 108);
    EXPECT_EQ(ZuiTimecode::getDroppedFrames(107892, mode("30 FPS ND")), 0);

    // Other countable rules: four frames a minute at 60, one frame a second except every
    // fifth second at 10.
    ASSERT_EQ(DefTimecodeMode("tc 60 DF", 60, 4, 60, 600), 0);
    expectCountsLikeLabels(mode("tc 60 DF"), 11 * 60 * 60);
    ASSERT_EQ(DefTimecodeMode("tc 10 DF", 10, 1, 1, 5), 0);
    expectCountsLikeLabels(mode("tc 10 DF"), 5000);
}

TEST(Timecode, TimeIndexFields) {
    struct Case {
        const char* mode;
        std::string text;
        int index;
    } cases[] = {
        {"24 FPS", "1:00", 24},
        {"24 FPS", "-2", -2},
        {"24 FPS", "3:04", 3 * 24 + 4},
        {"24 FPS", "1:2:3:4:5", 24 * 3600 + 2 * 24 * 60 + 3 * 24 + 4}, // first four fields
        {"24 FPS", "01/00-00,00", 24 * 3600},
        {"25 FPS", "1.00.00.00", 90000},
        {"25 FPS", "1::5", 30}, // a run of separators is one
        {"25 FPS", "", 0},
        {"30 FPS DF", "00:01:00:02", 1800}, // any separator in a drop-frame mode
        {"30 FPS ND", "00;01;00;02", 1802},
        // Only the first 29 characters are read: "000...01:" here.
        {"25 FPS", std::string(27, '0') + "1:05", 1},
        // Far beyond the int range: clamped, not wrapped.
        {"25 FPS", "99999999999:00:00:00", INT_MAX},
        {"25 FPS", "-99999999999:00:00:00", -INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuiTimecode::getTimeIndex(c.text.c_str(), mode(c.mode)), c.index) << c.text;
    EXPECT_EQ(ZuiTimecode::getTimeIndex(nullptr, mode("25 FPS")), 0);
}

TEST(Timecode, ExtremeFramesStayInTheBuffer) {
    for (const char* name : {"24 FPS", "30 FPS DF"}) {
        for (int frame : {INT_MAX, INT_MIN, INT_MIN + 1}) {
            std::string text = timecode(frame, mode(name));
            EXPECT_LT(text.size(), size_t(ZuiTimecode::textSize));
            EXPECT_EQ(text[0] == '-', frame < 0);
        }
    }
    // The largest hour count: one frame a second.
    ZuiTimecodeMode slow(N("slow"), 1, 0, 0, 0);
    EXPECT_EQ(timecode(INT_MIN, slow), "-596523:14:08:00");
    EXPECT_EQ(ZuiTimecode::getTimeIndex("596523:14:07:00", slow), INT_MAX);
}

TEST(Timecode, Durations) {
    struct Case {
        int frames, fps;
        const char* text;
    } cases[] = {
        // clang-format off
        {100, 25, "4:00"},
        {1500, 25, "1:00:00"},
        {90000, 25, "1:00:00:00"},
        {0, 25, "0:00"},
        {-26, 25, "-1:01"},
        {24, 24, "1:00"},
        {1499, 25, "59:24"},
        {89999, 25, "59:59:24"},
        {25 * 3600 * 100, 25, "100:00:00:00"},
        {61, 0, "1:01:00"},
        {61, -3, "1:01:00"},
        {INT_MIN, 1, "-596523:14:08:00"},
    }; // clang-format on
    for (const Case& c : cases) EXPECT_EQ(duration(c.frames, c.fps), c.text) << c.frames;

    // The mode variant counts the mode's rate without drop frame.
    char buf[ZuiTimecode::textSize];
    ZuiTimecode::getTimeAsDuration(1800, mode("30 FPS DF"), buf);
    EXPECT_STREQ(buf, "1:00:00");
    ZuiTimecode::getTimeAsDuration(1800, 30, nullptr);
}

TEST(Timecode, ValidTimecodeShape) {
    struct Case {
        const char* text;
        int valid;
    } cases[] = {
        // clang-format off
        {"12:34:56:78", 1},
        {"12:34:56:789", 0},
        {"1:02", 1},
        {"5", 1},
        {"1:2", 0},
        {"12.34.56.78", 1},
        {"12;34/56-78", 1},
        {"", 0},
        {"1234", 0},
        {"ab", 0},
        {"-1", 0},
        {"00:00:00:0a", 0},
        {":00", 1},
        {"1:00:00:00", 1},
        {nullptr, 0},
    }; // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ZuiTimecode::isValidTimecode(c.text), c.valid) << (c.text ? c.text : "(null)");
        if (c.text) {
            EXPECT_EQ(ZuiTimecode::isValidTimecode(N(c.text)), c.valid) << c.text;
        }
    }
    EXPECT_EQ(ZuiTimecode::isValidTimecode(ZuiName::getString("1:0\0", 4)), 0);
}

TEST(Timecode, RedefinitionKeepsItsPlace) {
    std::string before = TimecodeModeList();
    const ZuiTimecodeMode& old25 = mode("25 FPS");

    ASSERT_EQ(DefTimecodeMode("25 FPS", 50, 0, 0, 0), 0);
    EXPECT_EQ(TimecodeModeList(), before);
    EXPECT_EQ(mode("25 FPS").fps, 50);
    // A mode handed out before the redefinition stays valid and unchanged.
    EXPECT_EQ(old25.fps, 25);
    EXPECT_EQ(timecode(50, mode("25 FPS")), "00:00:01:00");
    ASSERT_EQ(DefTimecodeMode("25 FPS", 25, 0, 0, 0), 0);
    EXPECT_EQ(timecode(50, mode("25 FPS")), "00:00:02:00");

    ASSERT_EQ(DefTimecodeMode("tc appended", 48, 0, 0, 0), 0);
    EXPECT_EQ(TimecodeModeList(), before + "|tc appended");
    // An empty name is made from the rate.
    ASSERT_EQ(DefTimecodeMode("", 47, 0, 0, 0), 0);
    EXPECT_EQ(TimecodeModeList(), before + "|tc appended|47 FPS");
    EXPECT_EQ(mode("47 FPS").fps, 47);
    // A zero rate is a rate of 1.
    ASSERT_EQ(DefTimecodeMode("tc zero rate", 0, 0, 0, 0), 0);
    EXPECT_EQ(mode("tc zero rate").fps, 1);
    EXPECT_EQ(timecode(3661, mode("tc zero rate")), "01:01:01:00");
}

TEST(Timecode, UncountableDropRulesAreRefused) {
    struct Case {
        int fps, drop, every, skip;
    } cases[] = {
        {30, 2, 0, 0},     // no period
        {30, 2, 60, 0},    // no skip period
        {30, 2, 60, 30},   // the skip period shorter than the drop period
        {30, 2, -60, 600}, // negative period
        {1, 1, 1, 10},     // nothing left of the period after the drop
        {1, 2, 1, 10},     // more dropped than the period holds
        {30, -2, 60, 600}, // negative drop
        {0, 2, 1, 10},     // a zero rate is 1: nothing left after the drop
    };
    std::string before = TimecodeModeList();
    for (const Case& c : cases) {
        MessageCapture messages;
        int errors = ZuiSys::errorCount();
        EXPECT_EQ(DefTimecodeMode("tc bad", c.fps, c.drop, c.every, c.skip), -1);
        EXPECT_EQ(messages.text().rfind("internal error: timecode mode tc bad refused: ", 0), 0u)
            << messages.text();
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
        EXPECT_EQ(TimecodeModeList(), before);
        EXPECT_EQ(&mode("tc bad"), &mode("24 FPS"));
    }
    // A redefinition that is refused leaves the registered mode alone.
    MessageCapture messages;
    EXPECT_EQ(DefTimecodeMode("30 FPS DF", 30, 2, 0, 0), -1);
    EXPECT_EQ(mode("30 FPS DF").dropEvery, 60);
}

TEST(Timecode, AModeMadeWithAnUncountableRuleCountsNoDrops) {
    ZuiTimecodeMode bad(N("bad"), 30, 2, 0, 0);
    EXPECT_FALSE(bad.hasCountableDropRule());
    MessageCapture messages;
    int errors = ZuiSys::errorCount();
    EXPECT_EQ(ZuiTimecode::getDroppedFrames(1800, bad), 0);
    EXPECT_EQ(timecode(1800, bad), "00:01:00:00");
    EXPECT_EQ(ZuiTimecode::getTimeIndex("00:01:00:00", bad), 1800);
    std::string line = "internal error: timecode mode bad: its drop-frame rule cannot be counted\n";
    EXPECT_EQ(messages.text(), line + line + line);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 3);
}

} // namespace
