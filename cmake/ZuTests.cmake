# zu_add_test(name SOURCES ... LIBS ... [THREADS])
# Builds one GoogleTest executable outside the install image and registers its cases with
# CTest. THREADS labels it for the ThreadSanitizer run and makes the target
# zu_thread_tests depend on it, so that the ThreadSanitizer build builds only what it runs.
#
# Test executables live outside the install image, so the include path of their start-up
# code would miss the installation's prelude: test_image_env.cpp points ZU_INCLUDE_PATH at
# the staged image/include unless the environment sets it already.
if(NOT TARGET zu_thread_tests)
    add_custom_target(zu_thread_tests)
endif()

# Test code is compiled with line tables only, and at -O1 where the libraries get -O2: the
# libraries under test keep their build type, while the test files, most of the build,
# compile in about two thirds of the time. Backtraces and sanitizer reports keep file and line.
set(ZU_TEST_COMPILE_OPTIONS -g1 $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# Compiled once for every test executable: the environment object above and the GoogleTest
# header, precompiled. Each test reuses the precompiled header, so this is built with the
# same flags as the tests.
if(NOT TARGET zu_test_env)
    add_library(zu_test_env OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_image_env.cpp)
    target_compile_definitions(zu_test_env PRIVATE
        ZU_IMAGE_INCLUDE_DIR="${ZU_IMAGE_DIR}/include")
    target_link_libraries(zu_test_env PRIVATE GTest::gtest)
    target_precompile_headers(zu_test_env PRIVATE <gtest/gtest.h>)
    # Compiled as the executables' code is (position-independent executable, not library):
    # the precompiled header is refused where that setting differs.
    set_target_properties(zu_test_env PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(zu_test_env PRIVATE -fPIE ${ZU_TEST_COMPILE_OPTIONS})
endif()

function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:zu_test_env>)
    target_precompile_headers(${name} REUSE_FROM zu_test_env)
    # Helpers shared by tests of every library (cmake/fuzz_replay.h).
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_compile_definitions(${name} PRIVATE ZU_IMAGE_INCLUDE_DIR="${ZU_IMAGE_DIR}/include")
    target_compile_options(${name} PRIVATE -Winvalid-pch ${ZU_TEST_COMPILE_OPTIONS})
    add_dependencies(${name} zu_include)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # gtest_discover_tests writes list-valued properties unquoted (a second label would be
    # read as a property name), so each test carries exactly one label.
    set(label unit)
    if(ARG_THREADS)
        set(label threads)
        add_dependencies(zu_thread_tests ${name})
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES LABELS ${label}
        DISCOVERY_TIMEOUT 60)
endfunction()
