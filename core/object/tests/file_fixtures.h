// Shared set-up of the tests that open files: a fixed host and no mount table, whatever the
// machine has, and the helpers of whole_file.h to write and read whole files.
#pragma once

#include "ZuiFile.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <string>

// Files are opened through their local names: the conversion sees a fixed host and no mount
// table, whatever the machine has.
class PathSettings : public ::testing::Environment {
    void SetUp() override {
        ZuiFile::setMountTable((std::string(ZU_TEST_SOURCE_DIR) + "/fixtures/no-such-fstab").c_str());
        ZuiFile::setHostName("Alpha");
        ZuiFile::setHostsDirectory(
            (std::string(ZU_TEST_SOURCE_DIR) + "/fixtures/no-such-hosts-directory").c_str());
    }
};
inline const auto* pathSettings = ::testing::AddGlobalTestEnvironment(new PathSettings);
