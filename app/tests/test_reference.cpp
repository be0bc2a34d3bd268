// In process: the operator reference of docs/reference/ against what the running system
// declares. Each page of a family holds, between its markers, every image function of the
// family's start-up declarations as "orvx -help <option>" describes it (usage, script form
// with defaults, comment, example). A page that no longer matches fails; run the test with
// ZU_UPDATE_REFERENCE=1 to write the pages again. The functions that no start-up header
// declares go to the page of the library that defines them (the prelude's to the core's).
#include "ZuiOrvik.h"
#include "captured_messages.h"

#include "ZuiCmplr.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "nodegraph.h"
#include "zu_test_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

const char* const beginMark =
    "<!-- operators: written by the test Reference.PagesMatchTheDeclarations; do not edit -->\n";
const char* const endMark = "<!-- end of operators -->\n";

// The page of each family of start-up declarations.
const std::map<std::string, std::string> pages = {
    {"color", "colour.md"},          {"composite", "compositing.md"},
    {"transform", "transforms.md"},  {"filter", "filters.md"},
    {"generate", "generators-and-time.md"},
    {"paint", "paint-and-shapes.md"}, {"keyers", "keyers.md"},
    {"tracker", "tracking.md"},      {"roto", "roto.md"},
    {"fileio", "file-formats.md"},   {"cineon", "file-formats.md"},
    {"flipbook", "flipbook.md"},
};

// The page of the functions a plug-in library declares itself, by the library's name.
const std::map<std::string, std::string> libraryPages = {
    {"libzutp", "roto.md"}, {"libzukl", "keyers.md"}, {"libzupm", "keyers.md"},
    {"libzutk", "tracking.md"},
};

std::string lowerCase(const char* text) {
    std::string s(text);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One operator's entry: its name as a heading and its help, indented as a block.
std::string entry(ZuiCmd* cmd) {
    std::string text = "### " + std::string(cmd->symbol->name.text()) + "\n\n";
    std::istringstream help(captured([&] { cmdDescribe(cmd); }));
    for (std::string line; std::getline(help, line);) text += line.empty() ? "\n" : "    " + line + "\n";
    return text + "\n";
}

TEST(Reference, PagesMatchTheDeclarations) {
    ZuiCmplr::initialize();
    cmdReset();
    cmdBuildTable();
    std::map<std::string, std::string> blocks; // page -> its generated entries
    for (const auto& p : pages) blocks[p.second];
    blocks["command-line.md"];
    for (const ZuiNodeGraph::Family& family : ZuiNodeGraph::families()) {
        const auto page = pages.find(family.name.text());
        ASSERT_NE(page, pages.end()) << "the family " << family.name.text()
                                     << " has no page in docs/reference/";
        for (const ZuiName& function : family.functions) {
            int index = 0, count = 0;
            const std::string word = "-" + lowerCase(function.text());
            ZuiCmd* cmd = cmdLookup(word.c_str(), &index, &count);
            ASSERT_TRUE(cmd && cmd->symbol && cmd->symbol->name == function) << word;
            blocks[page->second] += entry(cmd);
        }
    }
    // The functions that no start-up header declares: the prelude's, and those a plug-in
    // declares itself, placed by the library that defines them.
    std::set<std::string> placed;
    for (const ZuiNodeGraph::Family& family : ZuiNodeGraph::families())
        for (const ZuiName& function : family.functions) placed.insert(function.text());
    for (ZuiCmd* cmd : cmdList()) {
        const ZuiSymbol* sym = cmd->symbol;
        if (!sym) {
            // A built-in option: its usage line on the command line's page.
            if (!cmd->hidden)
                blocks["command-line.md"] += "    " + captured([&] { cmdUsage(cmd); }).substr(4);
            continue;
        }
        if (placed.count(sym->name.text())) continue;
        if (lowerCase(sym->name.text()) != cmd->name.text()) continue; // an alias (fi, fo)
        const std::string source = sym->src.file.isNull() ? "" : sym->src.file.text();
        std::string page;
        if (source.size() >= 7 && source.compare(source.size() - 7, 7, "velar.h") == 0) {
            page = "core.md";
        } else {
            Dl_info info = {};
            void* address = ZuiSys::findSymbol(sym->name.text(), nullptr);
            ASSERT_TRUE(address && dladdr(address, &info) && info.dli_fname) << sym->name.text();
            std::string library = info.dli_fname;
            library = library.substr(library.find_last_of('/') + 1);
            const auto p = libraryPages.find(library.substr(0, library.find('.')));
            ASSERT_NE(p, libraryPages.end())
                << sym->name.text() << " of " << library << " has no page in docs/reference/";
            page = p->second;
        }
        blocks[page] += entry(cmd);
    }
    const bool update = std::getenv("ZU_UPDATE_REFERENCE") != nullptr;
    for (const auto& b : blocks) {
        const std::string path = zuTestSourcePath(("docs/reference/" + b.first).c_str());
        std::string text = readFile(path);
        const size_t begin = text.find(beginMark), end = text.find(endMark);
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end)
            << path << " lacks the markers of its operators";
        const size_t from = begin + std::string(beginMark).size();
        const std::string written = text.substr(from, end - from);
        std::string wanted = "\n" + b.second;
        if (wanted.size() < 2 || wanted.compare(wanted.size() - 2, 2, "\n\n") != 0) wanted += "\n";
        if (update) {
            text.replace(from, end - from, wanted);
            std::ofstream(path) << text;
        } else {
            EXPECT_EQ(written, wanted)
                << path << " is stale: run this test with ZU_UPDATE_REFERENCE=1";
        }
    }
    cmdReset();
}

} // namespace
