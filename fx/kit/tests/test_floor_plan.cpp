// The floor plan of fx/: a family's sources (and a format's) include headers of their own
// folder, of the kit and of the libraries below libzufx only, by file name; the kit's
// include nothing of a family. The build's include paths hold the same rule; this also
// catches a path written into an #include, which the include paths would not stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isSource(const fs::path& p) {
    return p.extension() == ".h" || p.extension() == ".cpp";
}

// The folders of fx/ whose sources are built (tests and fuzz targets are not: they see
// every folder), each with its source files.
std::map<fs::path, std::vector<fs::path>> builtFolders(const fs::path& fx) {
    std::map<fs::path, std::vector<fs::path>> folders;
    for (auto it = fs::recursive_directory_iterator(fx); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "tests" || name == "fuzz")) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && isSource(it->path())) {
            folders[it->path().parent_path()].push_back(it->path());
        }
    }
    return folders;
}

std::vector<std::string> quotedIncludes(const fs::path& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include)) names.push_back(m[1]);
    return names;
}

} // namespace

TEST(FloorPlan, FamiliesIncludeOnlyTheirOwnFolderAndTheKit) {
    const fs::path fx = zuTestSourcePath("fx");
    const fs::path kit = fx / "kit";
    const auto folders = builtFolders(fx);
    ASSERT_TRUE(folders.count(kit));
    ASSERT_GE(folders.size(), 8u);

    // Every header of fx/ by name, with the folders holding one of that name.
    std::map<std::string, std::set<fs::path>> headers;
    for (const auto& [folder, files] : folders)
        for (const auto& f : files)
            if (f.extension() == ".h") headers[f.filename().string()].insert(folder);

    std::vector<std::string> faults;
    for (const auto& [folder, files] : folders) {
        for (const auto& file : files) {
            for (const std::string& name : quotedIncludes(file)) {
                const std::string where = fs::relative(file, fx).string() + ": " + name;
                if (name.find('/') != std::string::npos) {
                    faults.push_back(where + " (a path, not a name)");
                    continue;
                }
                auto h = headers.find(name);
                if (h == headers.end()) continue; // below libzufx
                if (!h->second.count(folder) && !h->second.count(kit))
                    faults.push_back(where + " (another family's header)");
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        return all;
    }();
}
