// The main program's shell: start-up and exit, the command-line interpreter and the batch
// render loop. The command line is read by a table of options (ZuiCmd): the built-in ones
// and one per global script function that returns an image. Most built-in options record a
// flag or a text that ZuiStartOrvikCmd applies once every word is read; the others, and
// the script-function options, generate script text evaluated at once in the main script.
#pragma once

#include "ZuiArray.h"
#include "ZuiGlobals.h"
#include "ZuiName.h"
#include "ZuiPlug.h"

#include <string>
#include <vector>

class ZuiNode;
class ZuiScript;
class ZuiSymbol;
struct ZuiCmd;

// The setting name of that type, made when no library has defined it yet.
inline ZuiPlug* orvikSetting(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// An option's handler: the record, the count of words it may take and the cursor of the
// argument vector (both advanced through cmdPopArg), and the main script. 0 on success.
typedef int (*ZuiCmdHandler)(ZuiCmd* cmd, int* count, char*** argv, ZuiScript* script);

// One command-line option.
struct ZuiCmd {
    ZuiName name; // lower case
    ZuiCmdHandler handler = nullptr;
    const ZuiSymbol* symbol = nullptr; // the script function of a script-function option
    std::vector<std::string> argNames; // for usage and for counting words
    std::vector<int> argOptional;      // 1 optional, 0 required, per argument name
    int nRequired = 0;
    int nOptional = 0;
    int firstIsImage = 0; // the function's first argument is the image the option works on
    int hidden = 0;       // never listed by the help option
    int takesAll = 0;     // takes every word up to the next option
};

// What the built-in options record, applied by ZuiStartOrvikCmd.
struct ZuiCmdState {
    int exec = 0, noExec = 0, gui = 0, version = 0, verbosity = 0;
    int motion = 0, motionOverride = 0;
    std::string motionQuality = "1", shutterTiming = "1", shutterOffset = "0";
    int preview = 0, previewWrite = 0;
    std::string previewZoom;
    std::string timeRange, fieldRendering; // empty: not given
    bool haveTimeRange = false, haveFieldRendering = false;
    std::string cwd;            // empty: not given
    std::vector<ZuiName> nodes; // the node option's names
    ZuiName viewerArgs;         // extra arguments of the flipbook views
    int loaded = 0;             // a script file was loaded
    int acted = 0;              // the command line did something without the GUI
};
extern ZuiCmdState cmdState;

// The option table.
ZuiCmd* cmdMake(const char* name, ZuiCmdHandler handler, const ZuiSymbol* symbol,
                std::initializer_list<std::pair<const char*, int>> args = {});
const std::vector<ZuiCmd*>& cmdList();
void cmdSort();
// Forgets every option and resets the recorded state (a run builds the table once; tests
// build it again).
void cmdReset();
// The built-in options, then the options of the script functions, the sort and the
// aliases, as a run builds them.
void cmdBuildTable();
void cmdRegisterBuiltins();
void cmdRegisterFunctions();
void cmdRegisterAliases();

ZuiCmd* cmdLookup(const char* word, int* index, int* count);
const char* cmdPopArg(int* count, char*** argv);
int cmdDispatch(int* argc, char*** argv, ZuiScript* script);
void cmdUsage(ZuiCmd* cmd);
int cmdHelp(ZuiCmd* cmd, int* count, char*** argv, ZuiScript* script);
// One option at length, as "-help <option>" prints it: its usage line, then for a script
// function its script form, the comment above its start-up declaration and an example line.
void cmdDescribe(ZuiCmd* cmd);
// A script function as a script calls it: its name, each argument's type, name and default.
std::string cmdScriptForm(const ZuiSymbol* sym);
// The comment lines right above the function's declaration, without their slashes; empty when
// its source file cannot be read or no comment precedes it.
std::string cmdDeclarationComment(const ZuiSymbol* sym);
// A command line that uses the option: an input image before it when it works on one, its
// required arguments (image files, or the argument's name in angle brackets), and an output.
std::string cmdExample(const ZuiCmd* cmd);

// Script-function options and bare arguments.
int cmdScriptFunction(ZuiCmd* cmd, int* count, char*** argv, ZuiScript* script);
ZuiName cmdLastImageNode(ZuiScript* script);
ZuiName cmdImageArg(ZuiScript* script, const char* word);
int cmdEvalText(ZuiScript* script, const std::string& text);
void cmdBareArg(ZuiScript* script, const char* word);
// A text between double quotes that the script lexer reads back as the word itself.
std::string cmdQuoted(const char* word);
// Whether a node's class is cls or registered below it.
bool cmdIsKindOf(ZuiNode* node, const char* cls);

// The batch run.
int ZuiStartOrvikCmd(int argc, char** argv, ZuiScript* script);
void cmdSetupOutputs(ZuiNode* node, int previewExec, ZuiScript* script);
int cmdNodeSelected(ZuiNode* node);
void cmdProgress(void* data, float fraction);
// Whether a file is a preview script that the flipbook render made: a file of the
// temporary directory whose name begins with "zus" and ends with ".orv".
bool cmdIsPreviewScript(const char* path);

// The interface start; answers when the interface ends.
int ZuiStartOrvikGUI(int argc, char** argv, ZuiScript* script);

// Start-up and exit.
extern "C" void ZuiPrintOrvikVersion();
void shellExitCleanup();
// The version text "Velar Works <product> v<version>.<build>".
ZuiName orvikVersionText();
// Publishes the product record and the version text, makes the main script with its
// settings hook and registers the clean-up: start-up before the command line is read.
ZuiScript* orvikStart(int argc, char** argv);
