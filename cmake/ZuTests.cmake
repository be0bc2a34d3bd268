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

function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/test_image_env.cpp)
    # Helpers shared by tests of every library (cmake/fuzz_replay.h).
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_compile_definitions(${name} PRIVATE ZU_IMAGE_INCLUDE_DIR="${ZU_IMAGE_DIR}/include")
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
