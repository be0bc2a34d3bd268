// The widget toolkit's script functions, included by the interface's start-up text.

extern "C" {

// Stores a value of the interface settings under its name; settings files are made of
// these calls, one per setting.
void xuiSetting(const char *name, const char *value);

}
