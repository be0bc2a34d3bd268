// The option table of the command line: making and sorting the records, looking a word up
// by exact name or unique prefix, counting the words an option takes, usage lines, and the
// built-in options.
#include "ZuiOrvik.h"

#include "ZuiCache.h"
#include "ZuiDir.h"
#include "ZuiGlobals.h"
#include "ZuiNode.h"
#include "ZuiSPlug.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiWeb.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// Written by the option handlers while words are read and applied by ZuiStartOrvikCmd afterwards,
// so for the recorded options the order on the command line matters little.
ZuiCmdState cmdState;

namespace {

// Owns the options. The list below holds plain pointers to them, so sorting moves pointers and a
// ZuiCmd* from cmdMake stays good until cmdReset.
std::vector<std::unique_ptr<ZuiCmd>> records;
std::vector<ZuiCmd*> list;

// The settings the command line reads and writes, looked up when the program loads.
struct Keys {
    // Makes each setting with its type if it does not exist yet. The media database pointer starts
    // as null and is filled in by ZuiStartOrvikCmd.
    Keys() {
        orvikSetting("script.framesPerSecond", ZuiPlug::FloatType);
        for (const char* k :
             {"cache.cacheMemory", "script.tiffTopDown", "script.renderMode", "script.lastFrame",
              "sys.nError", "gui.useDefaultSettings", "gui.hsp", "gui.dispSLogo"})
            orvikSetting(k, ZuiPlug::IntType);
        orvikSetting("sys.project", ZuiPlug::StringType);
        ZuiGlobals::def(ZuiName("sys._mediaDB"), static_cast<void*>(nullptr));
    }
} keys;

// The function's symbol takes a variable list of arguments.
bool takesVarArgs(const ZuiCmd* c) {
    // Built-in options have no symbol and answer false here; they ask for unlimited words through
    // takesAll instead.
    return c->symbol && (c->symbol->type.isVarArg() || c->symbol->type.isCntArg());
}

// Reads leading decimal digits and ignores the rest: "12abc" gives 12, and a word without a number
// gives 0, which the on/off options take as off.
int toInt(const char* text) {
    return int(std::strtol(text, nullptr, 10));
}

// Changes A to Z and leaves other bytes alone, whatever the locale. The lookup does not lower the
// typed word, so options have to be typed in lower case.
std::string lowerAscii(const char* text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Brings the loaded script to the current value of its time plug. This happens while words are
// still being read, so later options find its nodes.
void loadScript(ZuiScript* script, const char* name) {
    script->loadScript(ZuiName(name), 0);
    script->initialize(script->getPlug("time")->asFloat());
}

} // namespace

// ---------------------------------------------------------------------------------------
// The table

ZuiCmd* cmdMake(const char* name, ZuiCmdHandler handler, const ZuiSymbol* symbol,
                std::initializer_list<std::pair<const char*, int>> args) {
    std::unique_ptr<ZuiCmd> c(new ZuiCmd);
    c->name = ZuiName(lowerAscii(name).c_str());
    c->handler = handler;
    c->symbol = symbol;
    for (const auto& a : args) {
        c->argNames.push_back(a.first);
        c->argOptional.push_back(a.second);
        c->nOptional += a.second ? 1 : 0;
    }
    // With {zoom, Req} and {write fout, Opt} there are two names and one optional, which leaves
    // one required.
    c->nRequired = int(c->argNames.size()) - c->nOptional;
    // The raw pointer is stored before the record moves into records, since c is empty after the
    // move; that is why the result is read from list.back().
    list.push_back(c.get());
    records.push_back(std::move(c));
    return list.back();
}

// In registration order until cmdSort runs, and sorted by name after it.
const std::vector<ZuiCmd*>& cmdList() {
    return list;
}

void cmdSort() {
    // The C library's strcmp order, as the lookup's bisection expects.
    std::sort(list.begin(), list.end(), [](const ZuiCmd* a, const ZuiCmd* b) {
        return std::strcmp(a->name.text(), b->name.text()) < 0;
    });
}

// Pointers handed out by cmdMake or cmdLookup are invalid afterwards. Settings that handlers wrote
// straight into plugs, such as sys.project, are not restored.
void cmdReset() {
    list.clear();
    records.clear();
    cmdState = ZuiCmdState();
}

// The first sort is needed because cmdRegisterAliases looks names up by bisection, the second
// because it appends its records at the end.
void cmdBuildTable() {
    cmdRegisterFunctions();
    cmdRegisterBuiltins();
    cmdSort();
    cmdRegisterAliases();
    cmdSort();
}

// Finds an option by exact name or by prefix. On a prefix match index is the first match and count
// is how many further names share the prefix, so 0 means unique. Without a match the result is
// null and index stays -1. The table must be sorted.
ZuiCmd* cmdLookup(const char* word, int* index, int* count) {
    *count = 0;
    *index = -1;
    if (!word || word[0] != '-') return nullptr;
    const char* name = word + 1;
    size_t lo = 0, hi = list.size();
    // Names before lo sort below the word and names from hi on sort above it. Without an exact
    // hit, lo ends at the first name above the word.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = std::strcmp(list[mid]->name.text(), name);
        if (c == 0) {
            *index = int(mid);
            // An exact name wins with count 0 even when longer names begin with it, so "-v" is not
            // ambiguous with vv and version.
            return list[mid];
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A prefix sorts directly before the names that extend it, so if any name matches, the one at
    // lo does, and the others follow without a gap.
    const size_t n = std::strlen(name);
    if (lo >= list.size() || std::strncmp(list[lo]->name.text(), name, n) != 0) return nullptr;
    *index = int(lo);
    // If sequential and setcwd are the two names that begin with "se", "-se" returns sequential
    // with a count of 1.
    for (size_t i = lo + 1; i < list.size() && std::strncmp(list[i]->name.text(), name, n) == 0;
         i++)
        (*count)++;
    return list[lo];
}

// Takes the next word, or returns null and moves nothing when the option's words are used up. The
// text belongs to the argument vector and is not copied.
const char* cmdPopArg(int* count, char*** argv) {
    if (*count <= 0) return nullptr;
    (*count)--;
    return *(*argv)++;
}

// Handles one option with its words, or one bare word. Every successful call uses up at least one
// word, which is what ends the loop in ZuiStartOrvikCmd; a non-zero result ends the run with
// status 1. The caller must make sure that a word is left.
int cmdDispatch(int* argc, char*** argv, ZuiScript* script) {
    const char* word = **argv;
    int index = 0, count = 0;
    ZuiCmd* cmd = cmdLookup(word, &index, &count);
    if (cmd) {
        // An ambiguous prefix is a warning and not a failure: the first match still runs. As count
        // leaves out that first match, the loop runs to i == count, and three matches read "a, b
        // or c".
        if (count) {
            ZuiSys::error("%W%s ambiguous: could be ", word);
            for (int i = 0; i <= count; i++)
                ZuiSys::error("%s%s",
                              i == 0       ? ""
                              : i == count ? " or "
                                           : ", ",
                              list[size_t(index + i)]->name.text());
            ZuiSys::error("\n");
        }
        (*argv)++;
        (*argc)--;
        // Words beyond the declared ones are left for the next dispatch, unless the option takes a
        // list without a fixed end.
        const int most = cmd->takesAll || takesVarArgs(cmd) ? INT_MAX : int(cmd->argNames.size());
        int n = 0;
        // Scratch results for the lookups that look for the next option. A word such as "-5"
        // counts as an argument as long as no option name begins with 5, so negative numbers can
        // be passed.
        int i = 0, c = 0;
        while (n < *argc && n < most && !cmdLookup((*argv)[n], &i, &c)) n++;
        // Because of this test handlers may use their required words without checking for null.
        if (n < cmd->nRequired) {
            ZuiSys::error("%Emissing argument for function %s\nusage:\n\n", cmd->name.text());
            cmdUsage(cmd);
            return -1;
        }
        // The handler counts local down as it pops and moves argv along. If 2 words were offered
        // and 1 was popped, local is 1 and argc drops by 1, so the other word is dispatched next.
        int local = n;
        const int r = cmd->handler(cmd, &local, argv, script);
        *argc -= n - local;
        if (r) {
            cmdState.acted = 1;
            return -1;
        }
        return 0;
    }
    // A dash word that matched nothing stops the run here and is not tried as a file name.
    if (word[0] == '-') {
        ZuiSys::error("%Eunknown function %s\n", word);
        cmdState.acted = 1;
        return -1;
    }
    (*argv)++;
    (*argc)--;
    cmdBareArg(script, word);
    return 0;
}

// The name part fills 22 columns: four blanks, the dash, the name, one blank and 16 - len more.
// For "help" that is 4 + 1 + 4 + 1 + 12.
void cmdUsage(ZuiCmd* cmd) {
    const int len = int(std::strlen(cmd->name.text()));
    ZuiSys::error("    -%s %s", cmd->name.text(),
                  std::string(size_t(std::max(16 - len, 1)), ' ').c_str());
    int column = 22;
    const size_t n = cmd->argNames.size();
    for (size_t i = 0; i < n; i++) {
        const std::string& a = cmd->argNames[i];
        const int alen = int(a.size());
        // The 2 stands for the brackets. At column 60 a name of 16 letters still fits, ending at
        // 78, while one of 17 goes to a new line indented to column 22.
        if (column + alen + 2 > 78) {
            ZuiSys::error("\n%s", std::string(22, ' ').c_str());
            column = 22;
        }
        const bool opt = cmd->argOptional[i] != 0;
        const char open[2] = {opt ? '[' : '<', 0}, close[2] = {opt ? ']' : '>', 0};
        ZuiSys::error("%s%s%s%s", open, a.c_str(), close, i + 1 < n ? " " : "");
        // The name, its two brackets and the blank that follows.
        column += alen + 3;
    }
    if (cmd->takesAll || takesVarArgs(cmd)) ZuiSys::error(" [...]");
    ZuiSys::error("\n");
    // Showing a usage line counts as work done, so the interface does not start afterwards on that
    // account.
    cmdState.acted = 1;
}

// ---------------------------------------------------------------------------------------
// The built-in options

namespace {

typedef std::pair<const char*, int> Arg;
// The same values that ZuiCmd::argOptional holds, since cmdMake stores them unchanged.
const int Req = 0, Opt = 1;

// Gives the words to the named plugs in order and stops at the first missing one, so later plugs
// keep their values: "-pixelscale 0.5" leaves pixelRatio alone.
int setScriptPlugs(ZuiScript* script, int* count, char*** argv,
                   std::initializer_list<const char*> plugs) {
    for (const char* p : plugs) {
        const char* w = cmdPopArg(count, argv);
        if (!w) break;
        script->getPlug(p)->set(w);
    }
    return 0;
}

// Frames a range item may hold (the list reader keeps no more of one item), and the largest
// frame number a time holds exactly.
const double maxFramesPerItem = 1000000;
// This is 2 to the 24th minus 1; a little beyond it a 32-bit float no longer holds every whole
// number, and frames are rendered from floats.
const double maxFrameNumber = 16777215;

// A number of a time range: decimal, finite, at most maxFrameNumber in size.
bool rangeNumber(const char*& p, double& v) {
    char* end;
    // strtod alone would also accept leading blanks, "inf" and "nan". A signed "-inf" passes this
    // test and is caught by isfinite below.
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+')) return false;
    v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v) || std::fabs(v) > maxFrameNumber) return false;
    // The cursor moves on success alone, so a failed read leaves it at the start of the number.
    p = end;
    return true;
}

// Checks the text of -t: items a, a-b or a-bxs separated by commas. False, with a message,
// when it is not one; a warning for each item cut at the frame limit.
bool checkTimeRange(const char* text) {
    const char* p = text ? text : "";
    bool any = false;
    while (*p) {
        const char* item = p;
        double first, last, step = 1;
        bool ok = rangeNumber(p, first);
        last = first;
        // A minus right after a number is the range sign and one after that is a sign of the
        // number: "-5--1" runs from -5 to -1. For "1-10x2" the reads give 1, 10 and 2; a lone "5"
        // keeps last equal to first and step 1.
        if (ok && *p == '-') ok = rangeNumber(++p, last);
        if (ok && (*p == 'x' || *p == 'X')) ok = rangeNumber(++p, step);
        // Each item must end at a comma or at the end of the text, so "1-10y" and the empty item
        // in "1,,2" are refused.
        if (!ok || (*p && *p != ',')) {
            ZuiSys::error("%Einvalid time range: \"%s\"\n", text ? text : "");
            return false;
        }
        const size_t length = size_t(p - item);
        // The span divided by the step is one less than the frame count: 1-1000000 gives 999999
        // and passes, 1-1000001 gives 1000000 and is warned about. A step of 0 is left out to
        // avoid the division.
        if (step != 0 && std::fabs(last - first) / std::fabs(step) >= maxFramesPerItem)
            ZuiSys::error("%Wtime range %s cut at %d frames\n",
                          std::string(item, length).c_str(), int(maxFramesPerItem));
        any = true;
        if (*p == ',') p++;
    }
    // Reached with any still false when the text is empty. A trailing comma, as in "1-10,", is
    // accepted.
    if (!any) ZuiSys::error("%Einvalid time range: \"%s\"\n", text ? text : "");
    return any;
}

// The page is joined directly to the path, so installPath must end with a slash. Setting acted
// keeps the interface closed.
int docPage(const char* page) {
    std::string url = std::string("file:") + ZuiSys::installPath() + "doc/" + page;
    ZuiWeb::openURL(url.c_str());
    cmdState.acted = 1;
    return 0;
}

} // namespace

// Each handler is a lambda without captures, as ZuiCmdHandler is a plain function pointer.
// Handlers pop required words first and unchecked, because dispatch has counted them, and test the
// optional ones for null.
void cmdRegisterBuiltins() {
    cmdMake("exec",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                loadScript(script, cmdPopArg(n, v));
                cmdState.loaded = cmdState.exec = 1;
                return 0;
            },
            nullptr, {Arg("script name", Req)});
    cmdMake("project",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                const char* w = cmdPopArg(n, v);
                orvikSetting("sys.project", ZuiPlug::StringType)->set(ZuiName(w));
                // The environment variable follows the setting and replaces an inherited value.
                setenv("ZU_PROJECT", w, 1);
                return 0;
            },
            nullptr, {Arg("project name", Req)});
    cmdMake("h", cmdHelp, nullptr, {Arg("command", Opt)});
    cmdMake("help", cmdHelp, nullptr, {Arg("command", Opt)});
    cmdMake(
        "noexec",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            // Skips the rendering in ZuiStartOrvikCmd; the recorded settings are still applied to
            // the script.
            cmdState.noExec = 1;
            return 0;
        },
        nullptr);
    cmdMake("preview",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                cmdState.preview = 1;
                cmdState.previewZoom = cmdPopArg(n, v);
                const char* w = cmdPopArg(n, v);
                // Without the second word this is 0, but ZuiStartOrvikCmd raises it to 1 when exec
                // is set too.
                cmdState.previewWrite = w ? toInt(w) : 0;
                return 0;
            },
            nullptr, {Arg("zoom", Req), Arg("write fout", Opt)})
        ->hidden = 1;
    cmdMake("savescript",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                script->getPlug("timeRange")->asVoid();
                // Saves at once, in command-line order: nodes made by earlier options are in the
                // script by now, while a range or motion setting that is merely recorded has not
                // been applied yet.
                script->saveAs(ZuiName(cmdPopArg(n, v)), 0);
                cmdState.noExec = 1;
                return 0;
            },
            nullptr, {Arg("script name", Req)});
    cmdMake("script",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                loadScript(script, cmdPopArg(n, v));
                // Without exec the run shows the script's unconnected image outputs in views and
                // does not write its files.
                cmdState.loaded = 1;
                return 0;
            },
            nullptr, {Arg("script name", Req)});
    cmdMake("t",
            [](ZuiCmd* cmd, int* n, char*** v, ZuiScript*) {
                const char* range = cmdPopArg(n, v);
                // Checked before it is recorded, so a bad range ends the run before any frame is
                // rendered.
                if (!checkTimeRange(range)) {
                    ZuiSys::error("usage:\n\n");
                    cmdUsage(cmd);
                    return -1;
                }
                cmdState.timeRange = range;
                cmdState.haveTimeRange = true;
                return 0;
            },
            nullptr, {Arg("time range", Req)});
    cmdMake("fldr",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                cmdState.fieldRendering = cmdPopArg(n, v);
                cmdState.haveFieldRendering = true;
                return 0;
            },
            nullptr, {Arg("field rendering", Req)});
    cmdMake("label",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                const char* w = cmdPopArg(n, v);
                // A name is valid when validNodeName gives it back unchanged.
                if (ZuiNode::validNodeName(ZuiName(w)) != ZuiName(w)) {
                    ZuiSys::error("%Einvalid label name: %s\n", w);
                    return -1;
                }
                ZuiName last = cmdLastImageNode(script);
                if (last.isNull()) {
                    ZuiSys::error("%Elabel: no node to label\n");
                    return -1;
                }
                // A node or variable of that name already (a file's node is named after
                // its file): the assignment could not be made.
                const ZuiName name(w);
                bool taken = script->getScope()->find(name, ZuiScope::Variables, 0, nullptr) != nullptr;
                for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren()))
                    taken = taken || c->getName() == name;
                if (taken) {
                    ZuiSys::error("%Elabel: name already taken: %s\n", w);
                    return -1;
                }
                // The label is made by a script assignment such as "bg = FileIn1;", which is why
                // the name must be free both as a variable and as a node.
                return cmdEvalText(script, std::string(w) + " = " + last.text() + ";");
            },
            nullptr, {Arg("name", Req)});
    cmdMake("gui",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                cmdState.gui = 1;
                // Without a word gui.hsp keeps its value; any number other than 0 is stored as 1.
                if (const char* w = cmdPopArg(n, v))
                    orvikSetting("gui.hsp", ZuiPlug::IntType)->set(toInt(w) ? 1 : 0);
                return 0;
            },
            nullptr, {Arg("mode", Opt)});
    cmdMake(
        "v",
        [](ZuiCmd*, int*, char***, ZuiScript* script) {
            cmdState.verbosity = 1;
            script->getPlug("verbose")->set(1);
            return 0;
        },
        nullptr);
    cmdMake(
        "vv",
        [](ZuiCmd*, int*, char***, ZuiScript* script) {
            // cmdProgress prints its percentages from level 2 on, so the single v option shows
            // none.
            cmdState.verbosity = 2;
            script->getPlug("verbose")->set(2);
            return 0;
        },
        nullptr);
    cmdMake(
        "version",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            // The version is printed later, after all words are read; acted stops the interface
            // from opening for this option alone.
            cmdState.version = cmdState.acted = 1;
            return 0;
        },
        nullptr);
    cmdMake("motion",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                cmdState.motion = 1;
                cmdState.motionQuality = cmdPopArg(n, v);
                const char* w = cmdPopArg(n, v);
                // With a non-zero override the quality is written to every child's motionBlur
                // plug, and the script-wide quality then goes back to 1.
                cmdState.motionOverride = w ? toInt(w) : 0;
                return 0;
            },
            nullptr, {Arg("quality", Req), Arg("override", Opt)});
    cmdMake("shutter",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                cmdState.shutterTiming = cmdPopArg(n, v);
                if (const char* w = cmdPopArg(n, v)) cmdState.shutterOffset = w;
                // Shutter settings switch motion blur on by themselves, with quality 1 unless the
                // motion option gives another.
                cmdState.motion = 1;
                return 0;
            },
            nullptr, {Arg("shutterTiming", Req), Arg("shutterOffset", Opt)});
    cmdMake("fast",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                const char* w = cmdPopArg(n, v);
                // Fast is the inverse of quality: "-fast" and "-fast 1" set quality 0, "-fast 0"
                // sets it to 1.
                script->getPlug("quality")->set((w ? toInt(w) : 1) ? 0 : 1);
                return 0;
            },
            nullptr, {Arg("onOff", Opt)});
    cmdMake(
        "sequential",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            ZuiPlug* p = orvikSetting("script.renderMode", ZuiPlug::IntType);
            // Sets one bit and keeps the rest, so sequential and depthfirst can be combined,
            // giving 3 from a mode of 0.
            p->set(p->asInt() | 1);
            return 0;
        },
        nullptr)
        ->hidden = 1;
    cmdMake(
        "depthfirst",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            ZuiPlug* p = orvikSetting("script.renderMode", ZuiPlug::IntType);
            p->set(p->asInt() | 2);
            return 0;
        },
        nullptr)
        ->hidden = 1;
    cmdMake("fps",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                orvikSetting("script.framesPerSecond", ZuiPlug::FloatType)->set(cmdPopArg(n, v));
                return 0;
            },
            nullptr, {Arg("frame per second", Req)});
    cmdMake("proxyscale",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                return setScriptPlugs(script, n, v, {"proxyScale", "proxyRatio", "proxyFilter"});
            },
            nullptr, {Arg("proxyScale", Req), Arg("proxyRatio", Opt), Arg("proxyFilter", Opt)});
    cmdMake("pixelscale",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                return setScriptPlugs(script, n, v, {"pixelScale", "pixelRatio"});
            },
            nullptr, {Arg("pixelScale", Req), Arg("pixelRatio", Opt)});
    cmdMake("z",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                const char* w = cmdPopArg(n, v);
                ZuiName last = cmdLastImageNode(script);
                cmdState.acted = 1;
                // "-z 2" after reading a file evaluates a call like Zoom(FileIn1, {{2}}). Without
                // an image node nothing is evaluated and the run goes on.
                if (!last.isNull())
                    cmdEvalText(script,
                                std::string("Zoom(\n") + last.text() + "\n,{{\n" + w + "\n}});");
                return 0;
            },
            nullptr, {Arg("scale", Req)});
    cmdMake(
        "doc", [](ZuiCmd*, int*, char***, ZuiScript*) { return docPage("index.html"); }, nullptr);
    cmdMake(
        "doclite", [](ZuiCmd*, int*, char***, ZuiScript*) { return docPage("index_lite.html"); },
        nullptr);
    cmdMake("mem",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                // The amount is per worker: before rendering, ZuiStartOrvikCmd multiplies it by
                // the processor count, so 128 becomes 512 with four.
                orvikSetting("cache.cacheMemory", ZuiPlug::IntType)->set(cmdPopArg(n, v));
                return 0;
            },
            nullptr, {Arg("mem in Mb", Req)});
    cmdMake("curve",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                std::string type;
                // The optional type comes first, so it can be told apart by the word count alone.
                // Two words "x 5" give "curve x = 5;", three words "string s hi" give curve string
                // s = "hi"; with the value quoted.
                if (*n >= 3) type = cmdPopArg(n, v);
                const char* name = cmdPopArg(n, v);
                std::string expr = cmdPopArg(n, v);
                if (type == "string") expr = cmdQuoted(expr.c_str());
                if (!type.empty()) type += " ";
                return cmdEvalText(script, "curve " + type + name + " = " + expr + ";");
            },
            nullptr, {Arg("type", Opt), Arg("name", Req), Arg("expr", Req)});
    cmdMake("setcwd",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                const char* w = cmdPopArg(n, v);
                if (std::strlen(w) >= 16384) {
                    ZuiSys::error("%Esetcwd: directory name too long\n");
                    return -1;
                }
                // Applied after all words are read, so scripts named on the same command line are
                // loaded from the starting directory.
                cmdState.cwd = w;
                return 0;
            },
            nullptr, {Arg("dir", Req)})
        ->hidden = 1;
    // Takes every word up to the next option, so a file name placed after it is read as a node
    // name. An empty list selects all nodes.
    cmdMake("node",
            [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
                while (const char* w = cmdPopArg(n, v)) cmdState.nodes.push_back(ZuiName(w));
                return 0;
            },
            nullptr, {Arg("name", Req)})
        ->takesAll = 1;
    cmdMake(
        "defaultsettings",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            orvikSetting("gui.useDefaultSettings", ZuiPlug::IntType)->set(1);
            return 0;
        },
        nullptr);
    cmdMake(
        "nocache",
        [](ZuiCmd*, int*, char***, ZuiScript* script) {
            // ZuiStartOrvikCmd sets the cache mode to 1 before it reads the words, so this 0 stays
            // in force.
            script->getSettings()->cacheMode()->set(0);
            return 0;
        },
        nullptr);
    cmdMake(
        "nomarketinghypegui",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            orvikSetting("gui.dispSLogo", ZuiPlug::IntType)->set(0);
            return 0;
        },
        nullptr);
    cmdMake(
        "fullscreen",
        [](ZuiCmd*, int*, char***, ZuiScript*) {
            // Added to the text so far, with a blank to keep it apart from arguments already
            // there.
            cmdState.viewerArgs = cmdState.viewerArgs + " -fullscreen";
            return 0;
        },
        nullptr);
    cmdMake("cpus",
            [](ZuiCmd*, int* n, char*** v, ZuiScript* script) {
                script->getPlug("maxThread")->set(cmdPopArg(n, v));
                return 0;
            },
            nullptr, {Arg("nbThread", Req)});
}
