// The registration functions of the parameter controls, for C++ callers (the tracker
// plug-in). Scripts call the same exported functions through the declarations of the
// interface's start-up header startup/ui/controls.h.
//
// Each binds a control to a plug path (a node class name, '.', a plug name; or a bare plug
// name) and stores the control's UI hints under that path; an empty path registers nothing,
// but for the track control and the curve groups. The variadic ones receive first the number
// of script arguments that follow, and ignore a call with fewer than their fixed arguments.
#pragma once

extern "C" {
// xuxDefToggle(count, path, state0, ...): a toggle whose states are the pictures
// "image|focus image" of the state texts (two standard states without any).
void xuxDefToggle(int count, ...);
// As xuxDefToggle, with an animation button and a field for the plug's expression.
void xuxDefExprToggle(int count, ...);
// xuxDefRadioBtnCtrl(count, path, int useIcons, int useLabel, int animatable, button0, ...):
// one radio toggle per button text "value|picture or label".
void xuxDefRadioBtnCtrl(int count, ...);
// As xuxDefRadioBtnCtrl, without the text field.
void xuxDefRadioBtnOCtrl(int count, ...);
// A file name with a button that opens the file browser in the mode.
void xuxDefBrowseCtrl(const char* path, int mode);
// A push button that flips the plug between 0 and 1; icons: "normal|focus|pressed|fourth".
void xuxDefButtonCtrl(const char* path, int showLabel, int align, const char* icons);
// A drop menu of the choices "a|b|c"; closeOnSelect 1 closes it when one is chosen.
void xuxDefMultiChoice(const char* path, const char* choices, int closeOnSelect);
// The name of an input node, with a button that shows it in the viewer.
void xuxDefNodeNameCtrl(const char* path);
// A line showing the plug's text.
void xuxDefTextCtrl(const char* path, int align);
// A track row of a tracker's panel.
void xuxDefTrackCtrl(const char* path);
// A group of plugs shown in one curve editor, the curves hidden at first or shown.
void registerCurveFunc(const char* group);
void registerCurveFuncVisible(const char* group);
}
