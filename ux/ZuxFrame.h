// What every parameter control shares: reading its UI hints, the label of column 0 and the
// box of column 1, tying its own plugs to the edited plug, and storing hints when a control
// is registered.
#pragma once

#include "zuui.h"

#include "ZuiName.h"
#include "ZuiPlug.h"

namespace ZuxFrame {

// The hint of a plug read as an int with the sscanf format ("%i" reads "0x10" and "010" as
// hexadecimal and octal; "%d" does not); def when the hint is missing or unparsable.
int hintInt(ZuiPlug* plug, const ZuiName& hint, int def, const char* format = "%i");

// The label of column 0: a button with the parameter-label style, the text, fitted to its
// content horizontally, added to the row. A label made elsewhere (a ZuiPCtrlButton) is given.
ZuiButton* addLabel(ZuiRowCol* row, const ZuiName& text, ZuiButton* label = nullptr);
// The box of column 1: a row-column that fits its content horizontally, 0 by 0 until it holds
// something, added to the row.
ZuiRowCol* addBox(ZuiRowCol* row);
// The width of a column's widget (0 without one), and setting it.
int columnWidth(ZuiWidget* w);
void setColumnWidth(ZuiWidget* w, int width);
// The columns of a row whose column 0 is its label and column 1 its box: their minimum
// widths (0 for other columns), and setting them.
int labelBoxMinWidth(int n, ZuiWidget* label, ZuiWidget* box);
void setLabelBoxWidth(int n, int width, ZuiWidget* label, ZuiWidget* box);
// An icon button (style 0x61) with its callback, label and three pictures (normal, focus,
// pressed), fitted to its content both ways.
ZuiButton* iconButton(ZuiButton::Callback fn, void* data, const char* label, const char* normal,
                      const char* focus, const char* pressed);

// The setting gui.fontColor (looked up with create).
ZuiPlug* fontColor();

// The type a control's "value" plug takes to share the edited plug's value: the plug's own
// type for numbers, int for anything else.
ZuiId numberType(ZuiPlug* plug);
// Connects a control's own plug to the edited plug so that they share one value; a plug of
// another type is reported and left unconnected.
void tie(ZuiPlug* own, ZuiPlug* edited);

// The hint name base_n (radioButton_0, toggleState_2, ...).
ZuiName indexedHint(const ZuiName& base, int n);
// The name of a registration's path; the null name for an empty or missing path.
ZuiName pathName(const char* path);
// Stores an int hint as its decimal text, and a text hint (an empty text stores nothing).
void defHint(const ZuiName& path, int value, const char* hint);
void defHint(const ZuiName& path, const char* value, const ZuiName& hint);

} // namespace ZuxFrame
