// Folders and files of the checkout and of the build tree that the tests use, named below
// the two roots. Every test source sees this header (a forced include), and only
// test_image_env.cpp holds the roots themselves: a test source then compiles to the same
// object in any clone of the project, so the compiler cache shares it between clones.
#pragma once

// <checkout>/<below> and <build>/<below>; the texts live as long as the process.
const char* zuTestSourcePath(const char* below);
const char* zuTestBuildPath(const char* below);

// The staged installation's start-up files, the test program's own folder and libraries.
#define ZU_IMAGE_INCLUDE_DIR zuTestBuildPath("image/include")
#define ZU_IMAGE_INCLUDE ZU_IMAGE_INCLUDE_DIR
#define ZU_TEST_LIB_DIR zuTestBuildPath("tests/lib")
// The test folder of the test program's own sources (ZU_TEST_FOLDER, set per folder).
#ifdef ZU_TEST_FOLDER
#define ZU_TEST_SOURCE_DIR zuTestSourcePath(ZU_TEST_FOLDER)
#endif
// Image files written by other tools, for the readers' tests: images/ beside the test.
#ifdef ZU_TEST_FOLDER
#define ZU_TEST_IMAGES zuTestSourcePath(ZU_TEST_FOLDER "/images")
#endif
// The inputs kept by the script parser's fuzz target.
#define ZU_FUZZ_CORPUS zuTestSourcePath("core/script/tests/fuzz-corpus")
// The programs under test and the main program's test start-up folder.
#define ORVX_PROGRAM zuTestBuildPath("image/bin/orvx")
#define ORVX_TEST_DIR zuTestBuildPath("tests/orvx")
#define ORVV_PROGRAM zuTestBuildPath("image/bin/orvv.exe")
// What the flipbook's tests keep for a person to look at (the X display's screenshot).
#define ORVV_TEST_OUTPUT zuTestBuildPath("tests/orvv")
