// The widget toolkit's script functions, included by the interface's start-up text.

extern "C" {

// Stores a value of the interface settings under its name; settings files are made of
// these calls, one per setting.
void xuiSetting(const char *name, const char *value);

// Adds an entry labelled label to the menu of the menu bar named menu (made when missing);
// choosing it runs the command text.
void xuiMenuItem(const char *menu, const char *label, const char *command);
// Adds a tool button labelled label to the tab of the tool box named tab; pressing it runs
// the command text.
void xuiToolItem(const char *tab, const char *label, const char *command);

// Opens the add-node menu of the main node view: the image script functions of the start-up
// declarations by family; choosing one adds its node.
void xuiNodeMenu();

// Run after every UI start-up file, named by file: warn of a menu entry or a tool that has
// no label.
void xuiVerifyMenu(const char *file);
void xuiVerifyToolBox(const char *file);

}
