// Tests of frame names, frame lists and prefix remapping.
#include "FLframe.h"
#include "FLsystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string frameName(const char* pattern, float frame) {
    char* s = FLreplaceframe(pattern, frame);
    std::string out = s ? s : "<null>";
    FLfree(s);
    return out;
}

TEST(FLreplaceframe, Placeholders) {
    struct Case {
        const char* pattern;
        float frame;
        const char* name;
    } cases[] = {
        {"img.#.tif", 5, "img.0005.tif"},
        {"img.##.tif", 5, "img.00050005.tif"}, // every '#' is a placeholder of its own
        {"img.#.tif", 5.5f, "img.0005.tif"},
        {"img.#.tif", 12345, "img.12345.tif"},
        {"img.#.tif", -3, "img.-003.tif"},
        {"img.@.tif", 5, "img.5.tif"},
        {"img.@.tif", 5.5f, "img.5.5.tif"},
        {"img.@.tif", 0.25f, "img.0.25.tif"},
        {"img.@@@.tif", 5, "img.005.tif"},
        {"a@b#c", 7, "a7b0007c"},
        {"a#b@@c", 7, "a0007b07c"},
        {"img.%03d.tif", 5, "img.005.tif"},
        {"img.%.1f.tif", 5.5f, "img.5.5.tif"},
        {"img.%x.tif", 255, "img.ff.tif"},
        {"img.%-4d|", 5, "img.5   |"},
        {"img.%+.2e", 5, "img.+5.00e+00"},
        {"no placeholder.tif", 5, "no placeholder.tif"},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameName(c.pattern, c.frame), c.name) << c.pattern << " at " << c.frame;
}

TEST(FLreplaceframe, Arithmetic) {
    struct Case {
        const char* pattern;
        float frame;
        const char* name;
    } cases[] = {
        {"img.10+#.tif", 5, "img.0015.tif"},
        {"img.#+10.tif", 5, "img.0015.tif"},
        {"img.#*2.tif", 5, "img.0010.tif"},
        {"img.{#*2}.tif", 5, "img.0010.tif"}, // the braces disappear
        {"img.{(#+1)/2}.tif", 5, "img.0003.tif"},
        {"img.{#/2}.@", 5, "img.0002.5"},
        {"img.@*2.tif", 2.5f, "img.5.tif"},
        // Digits and '-' before the placeholder are arithmetic: 1 - 5.
        {"shot1-#.tif", 5, "shot-004.tif"},
        // The walk back reaching the start of the name keeps the first character.
        {"10+#.tif", 5, "0015.tif"},
        // A '.' before the digits is not part of the expression.
        {"v.2+#", 1, "v.0003"},
        // Text that does not read as arithmetic gives -1, as an unreadable expression does.
        {"img.{x#}.tif", 5, "img.-001.tif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameName(c.pattern, c.frame), c.name) << c.pattern << " at " << c.frame;
}

TEST(FLreplaceframe, OnlySafeConversionsAreFormats) {
    // A '%' that does not begin an accepted conversion is an ordinary character: names like
    // these come from scripts and command lines.
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"img.%s.tif", "img.%s.tif"},
        {"img.%n.ti", "img.%n.ti"},
        {"img.%c%p%ld", "img.%c%p%ld"},
        {"img.%0999999d.tif", "img.%0999999d.tif"},
        {"img.%.999f", "img.%.999f"},
        {"100%", "100%"},
        {"%%d", "%5"},
        {"img.%s.%04d", "img.%s.0005"},
    };
    for (const Case& c : cases) EXPECT_EQ(frameName(c.pattern, 5), c.name) << c.pattern;

    // The widest accepted conversion and a long name.
    EXPECT_EQ(frameName("%099d", 5).size(), 99u);
    std::string longName(100000, 'a');
    EXPECT_EQ(frameName((longName + ".#").c_str(), 5), longName + ".0005");
    EXPECT_EQ(frameName(nullptr, 5), "");
}

TEST(FLframeexpr, Values) {
    EXPECT_DOUBLE_EQ(FLframeexpr("1+2*3"), 7);
    EXPECT_DOUBLE_EQ(FLframeexpr(" (1+2)*3 "), 9);
    EXPECT_DOUBLE_EQ(FLframeexpr("-4/8"), -0.5);
    EXPECT_DOUBLE_EQ(FLframeexpr("5.000000-1"), 4);
    EXPECT_DOUBLE_EQ(FLframeexpr("1+"), -1);
    EXPECT_DOUBLE_EQ(FLframeexpr("(1"), -1);
    EXPECT_DOUBLE_EQ(FLframeexpr("abc"), -1);
    EXPECT_DOUBLE_EQ(FLframeexpr(""), -1);
    EXPECT_DOUBLE_EQ(FLframeexpr(std::string(100000, '(').c_str()), -1); // no deep recursion
    EXPECT_DOUBLE_EQ(FLframeexpr(std::string(100000, '-').append("1").c_str()), -1);
}

std::vector<float> frames(const char* text) {
    float* list = nullptr;
    int n = FLsequence(text, &list);
    std::vector<float> v(list, list + (n > 0 ? n : 0));
    FLfree(list);
    return v;
}

TEST(FLsequence, Lists) {
    using V = std::vector<float>;
    EXPECT_EQ(frames("1-10x3"), (V{1, 4, 7, 10}));
    EXPECT_EQ(frames("10-1"), (V{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(frames("1-2x0.5"), (V{1, 1.5f, 2}));
    EXPECT_EQ(frames("-3"), (V{-3}));
    EXPECT_EQ(frames("1,5 9/12"), (V{1, 5, 9, 12}));
    EXPECT_EQ(frames("1-10x-3"), (V{1, 4, 7, 10})); // the step takes the range's direction
    EXPECT_EQ(frames("10-1x4"), (V{10, 6, 2}));
    EXPECT_EQ(frames("3-7x0"), (V{7}));       // a step of 0 gives the end
    EXPECT_EQ(frames("0-1x0.1").size(), 11u); // exact quotients do not fall one short
    EXPECT_EQ(frames(""), V{});
    EXPECT_EQ(frames(" ,, / "), V{});

    EXPECT_EQ(FLsequence("1-5", nullptr), 5);
    float* list = reinterpret_cast<float*>(1);
    EXPECT_EQ(FLsequence(nullptr, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(FLsequence, HugeListsAreRefused) {
    float* list = reinterpret_cast<float*>(1);
    EXPECT_EQ(FLsequence("1-1e9x1e-9", &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(FLsystem::errorcode(), E2BIG);
    EXPECT_EQ(FLsequence("1-6000000,1-6000000", nullptr), 0);
    EXPECT_EQ(FLsequence("inf-1,nan", nullptr), 0);
    // Long ranges end at their end.
    EXPECT_EQ(FLsequence("1-2000001", nullptr), 2000001);
    EXPECT_EQ(frames("1-2000001").back(), 2000001.0f);
}

TEST(FLpremap, FirstMatchingPrefix) {
    auto remapped = [](const char* name) {
        char* s = FLpremap::remap(name);
        std::string out = s;
        FLfree(s);
        return out;
    };
    EXPECT_EQ(remapped("/old/a.tif"), "/old/a.tif");
    FLpremap a("/old/", "/new/disk/");
    FLpremap b("/old/", "/second/");
    FLpremap c("/gone/", nullptr);
    EXPECT_EQ(remapped("/old/a.tif"), "/new/disk/a.tif");
    EXPECT_EQ(remapped("/older/a.tif"), "/older/a.tif");
    EXPECT_EQ(remapped("/gone/x"), "x");
    {
        FLpremap first("/o", "/O");
        EXPECT_EQ(remapped("/old/a.tif"), "/new/disk/a.tif"); // the earlier one still wins
    }
    EXPECT_EQ(remapped("/other"), "/other");
}

} // namespace
