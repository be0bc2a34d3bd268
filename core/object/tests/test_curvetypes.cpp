// Curve types and cycle modes: the registry before and after the start-up header, the window
// limit, redefinition in place, cycle names, and types without a function.
#include "ZuiCmplr.h"
#include "ZuiCurveType.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string typeNames() {
    std::string s;
    for (ZuiCurveType* t : ZuiCurveType::CurveList::curves())
        s += std::string(t->name.text()) + " ";
    return s;
}

// The registry as it is before any start-up code ran. Other tests of this program run the
// start-up header, which registers the interpolators for the rest of the process, so the
// check runs in a fresh copy of the program (the "threadsafe" style starts it anew rather
// than forking this one), and reports what it found on its error output.
int checkOnlyConst() {
    std::string wrong;
    if (typeNames() != "Const ") wrong += "types: " + typeNames() + "\n";
    if (ZuiCurveType::refCurveType(ZuiName("Hermite")) != nullptr) wrong += "Hermite known\n";
    const ZuiCurveType* c = ZuiCurveType::cCurve;
    if (!c)
        wrong += "no constant type\n";
    else if (c->kind != 0 || c->window != 3 || c->function != nullptr)
        wrong += "constant type: kind " + std::to_string(c->kind) + ", window " +
                 std::to_string(c->window) + (c->function ? ", has a function\n" : "\n");
    std::fputs(wrong.c_str(), stderr);
    return wrong.empty() ? 0 : 1;
}

TEST(CurveTypes, OnlyConstBeforeTheStartupHeader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkOnlyConst()), testing::ExitedWithCode(0), "^$");
}

TEST(CurveTypes, TheStartupHeaderRegistersTheInterpolators) {
    ZuiCmplr::initialize();
    EXPECT_EQ(typeNames(), "Const Linear Hermite CSpline JSpline NSpline Step ");
    struct {
        const char* name;
        int kind;
        unsigned flags;
    } cases[] = {{"Linear", 2, 0},  {"Hermite", 4, ZuiCurveType::Tangents},
                 {"CSpline", 2, 0}, {"JSpline", 2, 0},
                 {"NSpline", 2, 0}, {"Step", 2, 0}};
    for (const auto& c : cases) {
        ZuiCurveType* t = ZuiCurveType::refCurveType(ZuiName(c.name));
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->kind, c.kind) << c.name;
        EXPECT_EQ(t->flags, c.flags) << c.name;
        EXPECT_GE(t->window, 3) << c.name;
        EXPECT_NE(t->function, nullptr) << c.name << " is bound to its exported function";
        EXPECT_EQ(t->vName, ZuiName((std::string(c.name) + "V").c_str())) << c.name;
        EXPECT_EQ(t->lTanName, ZuiName((std::string(c.name) + "LTan").c_str())) << c.name;
        EXPECT_EQ(t->rTanName, ZuiName((std::string(c.name) + "RTan").c_str())) << c.name;
    }
    EXPECT_EQ(ZuiCurveType::dCurve, ZuiCurveType::refCurveType(ZuiName("Hermite")));
    EXPECT_EQ(ZuiCurveType::dxCurve, ZuiCurveType::refCurveType(ZuiName("JSpline")));
}

TEST(CurveTypes, FlagsFollowTheKindAndTheWindowStopsAtFive) {
    struct {
        int kind;
        unsigned flags;
    } kinds[] = {{0, 0},
                 {2, 0},
                 {3, ZuiCurveType::Weights},
                 {4, ZuiCurveType::Tangents},
                 {5, ZuiCurveType::Tangents | ZuiCurveType::Weights},
                 {6, 0},
                 {7, 0}};
    for (const auto& k : kinds) EXPECT_EQ(ZuiCurveType(ZuiName("K"), k.kind, 3).flags, k.flags);
    DefCurveType("WideType", 4, 9);
    EXPECT_EQ(ZuiCurveType::refCurveType(ZuiName("WideType"))->window, 5);
}

TEST(CurveTypes, RedefinitionKeepsThePlaceAndTheObject) {
    ZuiCmplr::initialize();
    ZuiCurveType* linear = ZuiCurveType::refCurveType(ZuiName("Linear"));
    ZuiCurveType* hermite = ZuiCurveType::dCurve;
    std::string before = typeNames();
    DefCurveType("Linear", 2, 4);
    DefCurveType("Hermite", 4, 2);
    EXPECT_EQ(typeNames(), before) << "one entry each, in the first place";
    // Curves hold their type by pointer: the registered object stays the same.
    EXPECT_EQ(ZuiCurveType::refCurveType(ZuiName("Linear")), linear);
    EXPECT_EQ(linear->window, 4);
    EXPECT_EQ(ZuiCurveType::dCurve, hermite);
    EXPECT_EQ(hermite->window, 2);
    DefCurveType("Linear", 2, 3);
    DefCurveType("Hermite", 4, 3);
    // The constant type is the curve of every plain plug: it cannot be redefined.
    MessageCapture m;
    ZuiCurveType* constant = ZuiCurveType::cCurve;
    DefCurveType("Const", 2, 5);
    EXPECT_EQ(ZuiCurveType::cCurve, constant);
    EXPECT_EQ(constant->kind, 0);
    EXPECT_NE(m.text().find("error: the curve type Const cannot be redefined"), std::string::npos)
        << m.text();
}

TEST(CurveTypes, CycleNames) {
    const char* names[] = {"KeepValue", "KeepSlope", "RepeatValue", "MirrorValue", "OffsetValue"};
    for (int i = 0; i < 5; i++) EXPECT_EQ(ZuiCurveType::refCycle(ZuiName(names[i])), i);
    EXPECT_EQ(ZuiCurveType::refCycle(ZuiName("InvalidCycle")), 5);
    EXPECT_EQ(ZuiCurveType::refCycle(ZuiName("Sideways")), 5);
    EXPECT_EQ(ZuiCurveType::cycleNames[5], ZuiName("InvalidCycle"));
}

TEST(CurveTypes, ATypeNoLibraryExportsHasNoFunction) {
    DefCurveType("NoSuchInterpolator", 2, 3);
    ZuiCurveType* t = ZuiCurveType::refCurveType(ZuiName("NoSuchInterpolator"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->function, nullptr);
}

} // namespace
