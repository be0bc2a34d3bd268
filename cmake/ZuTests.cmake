# zu_add_test(name SOURCES ... LIBS ... [THREADS])
# Builds one GoogleTest executable outside the install image and registers its cases with
# CTest. THREADS labels it for the ThreadSanitizer run.
function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # gtest_discover_tests writes list-valued properties unquoted (a second label would be
    # read as a property name), so each test carries exactly one label.
    set(label unit)
    if(ARG_THREADS)
        set(label threads)
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES LABELS ${label}
        DISCOVERY_TIMEOUT 60)
endfunction()
