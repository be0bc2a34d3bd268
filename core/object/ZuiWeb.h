// The documentation and any page a script asks for are shown in an external web browser.
// The browser command is the setting sys.webBrowser ("netscape" unless a start-up file or
// script sets another); it may hold leading options separated by blanks. ZuiWeb asks a
// running browser to open the page in a new window through the command's -remote option,
// and starts the browser on the page when none answers.
//
// The command runs with an argument vector, never through a shell, so no text of a URL or a
// path can run a command.
#pragma once

class ZuiWeb {
public:
    // The browser command followed by a blank, for the user interface when it starts the
    // browser itself.
    static const char* getBrowserPath();
    // Opens url: first "<command> -remote openURL(<url>,new-window)", waited for; when that
    // fails, "<command> <url>" in the background; when that cannot start either, the warning
    // "Couldn't launch <command> browser".
    static void openURL(const char* url);
};

// Script built-ins.
extern "C" {
// Opens the URL in the browser.
void LaunchBrowser(const char* url);
// Opens the file at path, or the installation's notice page doc/shared/docnotice.html when
// the file cannot be read.
void LaunchDocBrowser(const char* path);
}
