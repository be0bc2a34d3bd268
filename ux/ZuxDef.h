// The registration functions of the parameter controls, for C++ callers (the tracker
// plug-in). Scripts call the same exported functions through the declarations of the
// interface's start-up header startup/ui/controls.h.
//
// Each binds a control to a plug path (a node class name, '.', a plug name; or a bare plug
// name) and stores the control's UI hints under that path. The variadic ones receive first
// the number of script arguments that follow.
#pragma once

extern "C" {
// xuxDefToggle(count, path, state0, ...): a toggle whose states are the pictures
// "image|focus image" of the state texts (two standard states without any).
void xuxDefToggle(int count, ...);
// As xuxDefToggle, with an animation button and a field for the plug's expression.
void xuxDefExprToggle(int count, ...);
}
