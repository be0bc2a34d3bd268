// The registration functions that the interface's start-up scripts call: each stores its
// control's hints under a plug path (ints as their decimal text) and registers the control's
// builder there.
#include "ZuxDef.h"
#include "ZuxFrame.h"
#include "ZuiBrowsePCtrl.h"
#include "ZuiButtonPCtrl.h"
#include "ZuiCurveCtrl.h"
#include "ZuiDropMenuPCtrl.h"
#include "ZuiNodeNamePCtrl.h"
#include "ZuiRadioPCtrl.h"
#include "ZuiTextPCtrl.h"
#include "ZuiTogglePCtrl.h"
#include "ZuiTrackPCtrl.h"

#include "ZuiSys.h"

#include <cstdarg>

namespace {

// The toggle registrations: count is the number of arguments after it, the path then the
// state texts (toggleState_0, 1, ...).
void defToggle(const char* function, ZuiTweekReg::PCtrlFunc builder, int count, va_list args) {
    // Checked before the first va_arg, because reading an argument that was not passed is
    // undefined behaviour.
    if (count < 1) {
        ZuiSys::error("%W%s: %d arguments, a path at least is needed: nothing registered\n",
                      function, count);
        return;
    }
    const ZuiName path = ZuxFrame::pathName(va_arg(args, const char*));
    if (path.isNull()) return;
    // The path is one of the count, so a count of 4 gives toggleState_0 to toggleState_2. An empty
    // or null text stores no hint but still uses up its number: the texts after it keep their
    // places.
    for (int i = 0; i < count - 1; i++)
        ZuxFrame::defHint(path, va_arg(args, const char*), ZuiTogglePCtrl::stateHintName(i));
    ZuiTweekReg::registerPCtrlFunc(path, builder);
}

// The radio registrations: the path, useIcons, useLabel, animatable, then the button texts
// (radioButton_0, 1, ...), the first of them among the fixed arguments.
void defRadio(const char* function, ZuiTweekReg::PCtrlFunc builder, int count, va_list args) {
    // Five covers the path, the three ints and one button text, so there is at least one button to
    // store.
    if (count < 5) {
        ZuiSys::error("%W%s: %d arguments, 5 at least are needed: nothing registered\n",
                      function, count);
        return;
    }
    const ZuiName path = ZuxFrame::pathName(va_arg(args, const char*));
    // One va_arg to a statement keeps the reads in the order of the script's arguments; put
    // together in one call, their order would be unspecified. The types must match too: three
    // ints, then texts.
    ZuxFrame::defHint(path, va_arg(args, int), "useIcons");
    ZuxFrame::defHint(path, va_arg(args, int), "useLabel");
    ZuxFrame::defHint(path, va_arg(args, int), "animatable");
    // Four arguments come before the button texts: a count of 7 stores radioButton_0 to
    // radioButton_2.
    for (int i = 0; i < count - 4; i++)
        ZuxFrame::defHint(path, va_arg(args, const char*), ZuiRadioPCtrl::getButtonName(i));
    ZuiTweekReg::registerPCtrlFunc(path, builder);
}

} // namespace

// The variadic functions only open the list and choose the builder. For a path and two states the
// count is 3; it does not include itself.
extern "C" void xuxDefToggle(int count, ...) {
    va_list args;
    va_start(args, count);
    defToggle("xuxDefToggle", ZuiTogglePCtrl::buildPCtrl, count, args);
    // The helper has used up part of the list, so after it returns args is good only for va_end,
    // which belongs in the function that called va_start.
    va_end(args);
}

// The states go under the same toggleState_n hints as for the plain toggle; only the builder
// differs.
extern "C" void xuxDefExprToggle(int count, ...) {
    va_list args;
    va_start(args, count);
    defToggle("xuxDefExprToggle", ZuiETogglePCtrl::buildPCtrl, count, args);
    va_end(args);
}

extern "C" void xuxDefRadioBtnCtrl(int count, ...) {
    va_list args;
    va_start(args, count);
    defRadio("xuxDefRadioBtnCtrl", ZuiRadioPCtrl::buildPCtrl, count, args);
    va_end(args);
}

// Takes the same arguments and stores the same hints as xuxDefRadioBtnCtrl, so a script can change
// from one to the other by name alone.
extern "C" void xuxDefRadioBtnOCtrl(int count, ...) {
    va_list args;
    va_start(args, count);
    defRadio("xuxDefRadioBtnOCtrl", ZuiRadioPCtrl::buildBOPCtrl, count, args);
    va_end(args);
}

extern "C" void xuxDefBrowseCtrl(const char* path, int mode) {
    const ZuiName name = ZuxFrame::pathName(path);
    if (name.isNull()) return;
    ZuxFrame::defHint(name, mode, "browse");
    ZuiTweekReg::registerPCtrlFunc(name, ZuiBrowsePCtrl::buildPCtrl);
}

// The ints are stored as given, without a range check. Null or empty icons store no "buttonIcons"
// hint, yet the button is still registered.
extern "C" void xuxDefButtonCtrl(const char* path, int showLabel, int align, const char* icons) {
    const ZuiName name = ZuxFrame::pathName(path);
    if (name.isNull()) return;
    ZuxFrame::defHint(name, showLabel, "buttonLabel");
    ZuxFrame::defHint(name, align, "buttonalign");
    ZuxFrame::defHint(name, icons, ZuiName("buttonIcons"));
    ZuiTweekReg::registerPCtrlFunc(name, ZuiButtonPCtrl::buildPCtrl);
}

// The choices are stored as one text, bars included; nothing is split or checked here.
extern "C" void xuxDefMultiChoice(const char* path, const char* choices, int closeOnSelect) {
    const ZuiName name = ZuxFrame::pathName(path);
    if (name.isNull()) return;
    ZuxFrame::defHint(name, choices, ZuiName("multiChoice"));
    ZuxFrame::defHint(name, closeOnSelect, "closeOnSelect");
    ZuiTweekReg::registerPCtrlFunc(name, ZuiDropMenuPCtrl::buildPCtrl);
}

extern "C" void xuxDefNodeNameCtrl(const char* path) {
    const ZuiName name = ZuxFrame::pathName(path);
    if (name.isNull()) return;
    ZuiTweekReg::registerPCtrlFunc(name, ZuiNodeNamePCtrl::buildPCtrl);
}

extern "C" void xuxDefTextCtrl(const char* path, int align) {
    const ZuiName name = ZuxFrame::pathName(path);
    if (name.isNull()) return;
    ZuxFrame::defHint(name, align, "textAlign");
    ZuiTweekReg::registerPCtrlFunc(name, ZuiTextPCtrl::buildPCtrl);
}

// No test for an empty path, unlike its neighbours: the null name is passed on to the registry.
extern "C" void xuxDefTrackCtrl(const char* path) {
    ZuiTweekReg::registerPCtrlFunc(ZuxFrame::pathName(path), ZuiTrackPCtrl::buildPCtrl);
}

// The key is a control group's name, not a plug path, and the builder goes to the group registry,
// since one editor serves all the group's plugs.
extern "C" void registerCurveFunc(const char* group) {
    ZuiControlGroup::registerGroupBuilderFunc(ZuxFrame::pathName(group), ZuiCurveCtrl::build);
}

extern "C" void registerCurveFuncVisible(const char* group) {
    ZuiControlGroup::registerGroupBuilderFunc(ZuxFrame::pathName(group), ZuiCurveCtrl::buildVisible);
}
