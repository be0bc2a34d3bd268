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

}
