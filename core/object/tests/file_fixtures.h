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
        ZuiFile::setMountTable(ZU_TEST_SOURCE_DIR "/fixtures/no-such-fstab");
        ZuiFile::setHostName("Alpha");
        ZuiFile::setHostsDirectory(ZU_TEST_SOURCE_DIR "/fixtures/no-such-hosts-directory");
    }
};
inline const auto* pathSettings = ::testing::AddGlobalTestEnvironment(new PathSettings);
