// The font files of installed Debian packages, for the tests that draw text: the package's
// list of files read, so that no path of a font is written into a test.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The files of an installed package whose paths end in `suffix`, in the list's order; none
// when the package is not installed.
inline std::vector<std::string> packageFiles(const std::string& package,
                                             const std::string& suffix) {
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(list, line))
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(line);
    return files;
}

// The folder of DejaVu Sans (fonts-dejavu-core), with its '/'; empty when it is not installed.
inline std::string dejavuSansFolder() {
    const std::vector<std::string> files = packageFiles("fonts-dejavu-core", "/DejaVuSans.ttf");
    if (files.empty()) return "";
    return files.front().substr(0, files.front().size() - std::string("/DejaVuSans.ttf").size());
}
