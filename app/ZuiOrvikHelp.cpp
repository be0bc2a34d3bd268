// The help option and what it prints: how the words of a command line become calls, the
// usage line of every option, and one option at length (its script form with the defaults
// of its arguments, the comment of its start-up declaration and an example line). The
// operator reference (docs/reference/) is written from the same descriptions.
#include "ZuiOrvik.h"

#include "ZuiDir.h"
#include "ZuiExpr.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

const char* const introduction =
    "usage: orvx [script.orv | image files | -option words ...]\n"
    "\n"
    "The words are read from left to right. An option and the words after it call the script\n"
    "function of its name on the image made last: \"orvx in.tif -blur 10 -fo out.tif\" reads\n"
    "in.tif, blurs it and writes out.tif. A bare word ending in .orv loads that script; any\n"
    "other bare word reads an image file, and its node is named after the file (bg for\n"
    "bg.tif). An option that takes a second image is given it by the node's name, or by the\n"
    "file name of a file input already on the command line:\n"
    "\n"
    "    orvx -fi bg.tif -fi fg.tif -rotate 30 -over bg.tif -fo comp.tif\n"
    "\n"
    "Any other word there is read as an image file. -label <name> names the image made last.\n"
    "\"orvx -help <option>\" shows one option with its arguments, their defaults and an\n"
    "example; docs/reference/ in the source tree describes every operator by family.\n"
    "\n"
    "options:\n";

std::string lowerCase(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isImageArg(const ZuiSymbol* a) {
    const ZuiName n = a->type.unQual().getShortName();
    return n.text() && std::strcmp(n.text(), "image") == 0;
}

// An argument's type as the start-up declarations write it.
std::string typeWord(const ZuiSymbol* a) {
    if (isImageArg(a)) return "image";
    if (a->type.isString()) return "string";
    return a->type.getShortName().text();
}

// Values that show what an argument of a common name does; other arguments are shown with
// their defaults.
const char* sampleValue(const char* name) {
    static const char* const samples[][2] = {
        {"angle", "30"},        {"xPixels", "4"}, {"xPan", "40"},     {"yPan", "20"},
        {"xScale", "0.5"},      {"value", "1.2"}, {"text", "Orvik"},  {"branch", "2"},
        {"channels", "rgb"},    {"xSize", "360"}, {"outBytes", "2"},  {"factor", "2"},
        {"newTime", "time+1"},  {"red", "0.5"},   {"rExpr", "x*0.9"}, {"width", "320"},
        {"left", "10"},         {"bottom", "10"}, {"right", "200"},   {"top", "150"},
        {"font", "DejaVuSans"}, {"ySize", "240"}};
    for (const auto& s : samples)
        if (std::strcmp(name, s[0]) == 0) return s[1];
    return nullptr;
}

// Arguments an example gives although they have a default, since the default leaves the
// operator nothing to make: no font is named by default.
bool givenInExample(const char* name) {
    return std::strcmp(name, "font") == 0;
}

// The word an example gives an argument: an image file for an image, else a sample value,
// the default, or the argument's name in angle brackets.
std::string exampleWord(const ZuiSymbol* a, int& images, bool writes) {
    static const char* const files[] = {"bg.tif", "key.tif", "c.tif", "d.tif"};
    if (isImageArg(a)) return files[std::min(images++, 3)];
    if (std::strcmp(a->name.text(), "imageName") == 0) return writes ? "out.tif" : "in.tif";
    if (const char* v = sampleValue(a->name.text())) return v;
    if (a->defaultValue) {
        std::string d = a->defaultValue->getSource(nullptr).text();
        if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
        if (!d.empty() && d.find_first_of(" \t\"'$;|&<>*?()[]") == std::string::npos) return d;
    }
    return "<" + std::string(a->name.text()) + ">";
}

} // namespace

std::string cmdScriptForm(const ZuiSymbol* sym) {
    const ZuiType& t = sym->type;
    std::string text = std::string(sym->name.text()) + "(";
    const int n = t.getNbArg();
    for (int i = 0; i < n; i++) {
        const ZuiSymbol* a = t.getArg(i);
        if (i) text += ", ";
        text += typeWord(a) + " " + a->name.text();
        if (a->defaultValue) text += std::string(" = ") + a->defaultValue->getSource(nullptr).text();
    }
    if (t.isCntArg())
        text += n ? ", ...." : "....";
    else if (t.isVarArg())
        text += n ? ", ..." : "...";
    return text + ")";
}

std::string cmdDeclarationComment(const ZuiSymbol* sym) {
    if (sym->src.file.isNull() || sym->src.line < 2) return "";
    std::ifstream in(sym->src.file.text());
    std::vector<std::string> lines;
    std::string line;
    for (unsigned i = 1; i < sym->src.line && std::getline(in, line); i++) lines.push_back(line);
    if (lines.size() + 1 != sym->src.line) return "";
    // The comment lines right above the declaration, without their slashes.
    size_t first = lines.size();
    auto isComment = [](const std::string& l) {
        const size_t at = l.find_first_not_of(" \t");
        return at != std::string::npos && l.compare(at, 2, "//") == 0;
    };
    while (first > 0 && isComment(lines[first - 1])) first--;
    std::string text;
    for (size_t i = first; i < lines.size(); i++) {
        std::string l = lines[i].substr(lines[i].find("//") + 2);
        if (!l.empty() && l[0] == ' ') l.erase(0, 1);
        text += l + "\n";
    }
    return text;
}

std::string cmdExample(const ZuiCmd* cmd) {
    const ZuiSymbol* sym = cmd->symbol;
    if (!sym) return "";
    const ZuiType& t = sym->type;
    const int n = t.getNbArg();
    const bool writes = lowerCase(sym->name.text()).find("fileout") != std::string::npos;
    // The required arguments; when every argument is optional, the first one, so that the
    // example shows where the option's words go.
    int images = 0;
    std::vector<std::string> words;
    int next = cmd->firstIsImage; // the argument after the last one given
    for (int i = cmd->firstIsImage; i < n; i++)
        if (!t.getArg(i)->defaultValue) {
            words.push_back(exampleWord(t.getArg(i), images, writes));
            next = i + 1;
        }
    if (words.empty() && n > cmd->firstIsImage) {
        // A generator's size and depth come first: give them, then the argument after them.
        int i = cmd->firstIsImage;
        if (std::strcmp(t.getArg(i)->name.text(), "width") == 0 && n >= i + 3) {
            words = {"320", "180", "1"};
            i += 3;
        }
        next = i;
        if (i < n && (words.empty() || sampleValue(t.getArg(i)->name.text()))) {
            words.push_back(exampleWord(t.getArg(i), images, writes));
            next = i + 1;
            // A size of an image made of the input comes with its height (a box of no
            // height holds nothing).
            if (words.size() == 1 && std::strcmp(t.getArg(i)->name.text(), "xSize") == 0 &&
                next < n && std::strcmp(t.getArg(next)->name.text(), "ySize") == 0)
                words.push_back(exampleWord(t.getArg(next++), images, writes));
        }
    }
    // Then every argument up to the last one an example must give.
    int last = -1;
    for (int i = next; i < n; i++)
        if (givenInExample(t.getArg(i)->name.text())) last = i;
    for (int i = next; i <= last; i++) words.push_back(exampleWord(t.getArg(i), images, writes));
    std::string line = "orvx";
    if (cmd->firstIsImage) line += images ? " fg.tif" : " in.tif";
    line += " -" + std::string(cmd->name.text());
    for (const std::string& w : words) line += " " + w;
    if (!writes) line += " -fo out.tif";
    return line;
}

void cmdDescribe(ZuiCmd* cmd) {
    cmdUsage(cmd);
    const ZuiSymbol* sym = cmd->symbol;
    if (!sym) return;
    // The script form, broken after a comma before it passes 90 columns.
    const std::string form = cmdScriptForm(sym);
    const size_t open = form.find('(') + 1;
    std::string line = "    ";
    ZuiSys::error("\n");
    for (size_t at = 0; at < form.size();) {
        size_t end = form.find(", ", at);
        end = end == std::string::npos ? form.size() : end + 2;
        if (line.size() + (end - at) > 90 && line.size() > 4 + open) {
            ZuiSys::error("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
            line = std::string(4 + open, ' ');
        }
        line += form.substr(at, end - at);
        at = end;
    }
    ZuiSys::error("%s\n", line.c_str());
    const std::string comment = cmdDeclarationComment(sym);
    if (!comment.empty()) {
        ZuiSys::error("\n");
        size_t at = 0;
        for (size_t end; (end = comment.find('\n', at)) != std::string::npos; at = end + 1)
            ZuiSys::error("%s%s\n", end > at ? "    " : "",
                          comment.substr(at, end - at).c_str());
    }
    if (cmd->firstIsImage)
        ZuiSys::error("\n    %s is the image made last on the command line.\n",
                      sym->type.getArg(0)->name.text());
    ZuiSys::error("\nexample:\n    %s\n", cmdExample(cmd).c_str());
}

int cmdHelp(ZuiCmd*, int* count, char*** argv, ZuiScript*) {
    cmdState.acted = 1;
    const char* word = cmdPopArg(count, argv);
    if (!word) ZuiSys::error("%s", introduction);
    const std::string name = lowerCase(word), pattern = "*" + name + "*";
    std::vector<ZuiCmd*> found;
    for (ZuiCmd* c : cmdList()) {
        if (c->hidden) continue;
        if (word && !ZuiGlobbing::matches(c->name.text(), pattern.c_str())) continue;
        if (word && name == c->name.text()) {
            // The option named exactly: that one at length.
            cmdDescribe(c);
            return 0;
        }
        found.push_back(c);
    }
    if (word && found.size() == 1) {
        cmdDescribe(found[0]);
        return 0;
    }
    if (word && found.empty()) ZuiSys::error("no option holds \"%s\"\n", word);
    for (ZuiCmd* c : found) cmdUsage(c);
    return 0;
}
