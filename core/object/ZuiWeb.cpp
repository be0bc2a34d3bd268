// Web browser launch: the browser command from its setting, split into words, run with an
// argument vector (ZuiSys::spawnExecutable).
#include "ZuiWeb.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <string>
#include <vector>

namespace {

ZuiName browserKey() {
    return ZuiName("sys.webBrowser");
}

struct Loader {
    Loader() { ZuiGlobals::def(browserKey(), "netscape", ZuiPlug::StringType); }
} loader;

// The words of the browser command, the program first.
std::vector<std::string> browserCommand() {
    ZuiName text("netscape");
    if (ZuiPlug* p = ZuiGlobals::ref(browserKey(), ZuiPlug::StringType, 0)) text = p->asString();
    std::vector<std::string> words;
    std::string word;
    for (const char* s = text.text();; s++) {
        if (*s == ' ' || *s == '\t' || !*s) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (!*s) break;
        } else {
            word += *s;
        }
    }
    return words;
}

// The URL as it goes inside openURL(...): the characters that would end or split the
// remote command (blanks, quotes, commas, parentheses) and all that is not printable ASCII
// are percent-encoded.
std::string remoteForm(const char* url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(url); *s; s++) {
        unsigned char c = *s;
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == ',' || c == '(' || c == ')' ||
            c == '\\') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int run(const std::vector<std::string>& command, const std::vector<std::string>& more, bool wait) {
    std::vector<const char*> args;
    for (size_t i = 1; i < command.size(); i++) args.push_back(command[i].c_str());
    for (const std::string& a : more) args.push_back(a.c_str());
    args.push_back(nullptr);
    return ZuiSys::spawnExecutable(command[0].c_str(), args.data(), wait);
}

} // namespace

const char* ZuiWeb::getBrowserPath() {
    std::string path;
    for (const std::string& w : browserCommand()) path += w + " ";
    return ZuiName::getString(path.c_str()).text();
}

void ZuiWeb::openURL(const char* url) {
    std::vector<std::string> command = browserCommand();
    const char* name = command.empty() ? "" : command[0].c_str();
    if (!url || !*url || url[0] == '-') {
        // A URL must never pass for an option of the browser.
        ZuiSys::error("%WCouldn't launch %s browser: invalid URL \"%s\"\n", name, url ? url : "");
        return;
    }
    if (!command.empty()) {
        // A running browser opens the page in a new window; otherwise a new one starts on it.
        if (run(command, {"-remote", "openURL(" + remoteForm(url) + ",new-window)"}, true) == 0)
            return;
        if (run(command, {url}, false) == 0) return;
    }
    ZuiSys::error("%WCouldn't launch %s browser\n", name);
}

extern "C" void LaunchBrowser(const char* url) {
    ZuiWeb::openURL(url);
}

extern "C" void LaunchDocBrowser(const char* path) {
    std::string url = "file://";
    ZuiFile f;
    if (path && *path && f.open(path, "r") == 0) {
        f.close();
        url += path;
    } else {
        url += std::string(ZuiSys::installPath()) + "doc/shared/docnotice.html";
    }
    ZuiWeb::openURL(url.c_str());
}
