// The widget toolkit's script functions, included by the interface's start-up text.

extern "C" {

// Stores a value of the interface settings under its name; settings files are made of
// these calls, one per setting.
void xuiSetting(const char *name, const char *value);

// Adds an entry labelled label to the menu of the menu bar named menu (made when missing);
// choosing it runs the command text. The menu "row" is the pop-up menu of parameter rows
// (a right-button press on a row), not a menu of the menu bar.
void xuiMenuItem(const char *menu, const char *label, const char *command);
// Adds a tool button labelled label to the tab of the tool box named tab; pressing it runs
// the command text.
void xuiToolItem(const char *tab, const char *label, const char *command);

// Opens the add-node menu of the main node view: the image script functions of the start-up
// declarations by family; choosing one adds its node.
void xuiNodeMenu();

// Defines a named group of parameter rows: push starts it (as a member of the group open
// around it), each xuiGroupControl appends a member (a plug name or another group's name),
// pop closes it. A panel shows the group's rows together, where its first plug would be.
void xuiPushControlGroup(const char *name);
void xuiGroupControl(const char *member);
void xuiPopControlGroup();

// Run after every UI start-up file, named by file: warn of a menu entry or a tool that has
// no label.
void xuiVerifyMenu(const char *file);
void xuiVerifyToolBox(const char *file);

}
