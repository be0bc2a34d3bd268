// Shared set-up of the tests that open files: a fixed host and no mount table, whatever the
// machine has, and small helpers to write and read whole files.
#pragma once

#include "ZuiFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// Files are opened through their local names: the conversion sees a fixed host and no mount
// table, whatever the machine has.
class PathSettings : public ::testing::Environment {
    void SetUp() override {
        ZuiFile::setMountTable(ZU_TEST_SOURCE_DIR "/fixtures/no-such-fstab");
        ZuiFile::setHostName("Alpha");
        ZuiFile::setHostsDirectory(ZU_TEST_SOURCE_DIR "/fixtures/no-such-hosts-directory");
    }
};
inline const auto* pathSettings = ::testing::AddGlobalTestEnvironment(new PathSettings);

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
