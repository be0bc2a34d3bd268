// The parameter controls of the interface (library libzuux). Each registration binds a
// control to a plug path, a node class name, '.', a plug name ("Blur.xFilter"), or a bare
// plug name, and stores the control's hints there; the panels built afterwards show that
// plug with the control.

extern "C" {

// Loads the parameter-control library; answers 0.
int initUX();

// A toggle of an int plug. Each state text "image|focus image" gives one state, in order;
// without any the toggle has the two standard states, off and on. The plug's value picks the
// state.
void xuxDefToggle(string path, ....);
// As xuxDefToggle, with the plug's animation button and a field that shows and takes its
// expression.
void xuxDefExprToggle(string path, ....);

// Radio buttons, one per button text "value text|picture" (a picture base name with useIcons,
// else the button's label): the button whose value the plug holds is on. animatable adds the
// plug's animation button; useLabel shows the plug's name. The plain form has a field for the
// value's text, the O form only the buttons.
void xuxDefRadioBtnCtrl(string path, int useIcons, int useLabel, int animatable,
                        string button0, ....);
void xuxDefRadioBtnOCtrl(string path, int useIcons, int useLabel, int animatable,
                         string button0, ....);

// A file name with a button that opens the file browser in the mode (10 without a hint).
void xuxDefBrowseCtrl(string path, int mode = 10);
// A push button that flips the plug between 0 and 1. showLabel shows the plug's name in the
// label; align 0 puts the button at the row's left edge; icons are up to four pictures
// "normal|focus|pressed|fourth" (the plug's name as text without them).
void xuxDefButtonCtrl(string path, int showLabel = 0, int align = 1, string icons = "");
// A drop menu of the choices "a|b|c" whose chosen text is the plug's value; closeOnSelect 1
// closes the menu when a choice is made.
void xuxDefMultiChoice(string path, string choices, int closeOnSelect = 0);
// The name of another node of the script, with a button that shows it in the viewer (with
// Control, the parameters too).
void xuxDefNodeNameCtrl(string path);
// A line showing the plug's text; align 0 starts it at the row's left edge.
void xuxDefTextCtrl(string path, int align = 1);
// A track row of a tracker's panel (name, colour, visibility).
void xuxDefTrackCtrl(string path);

// The plugs of the control group of that name shown together in one curve editor, their
// curves hidden at first (registerCurveFunc) or shown (registerCurveFuncVisible).
void registerCurveFunc(string group);
void registerCurveFuncVisible(string group);

}
