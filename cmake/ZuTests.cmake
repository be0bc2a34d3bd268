# zu_add_test(name SOURCES ... LIBS ... [THREADS])
# Builds one GoogleTest executable outside the install image and registers its cases with
# CTest. THREADS labels it for the ThreadSanitizer run.
function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES LABELS unit
        DISCOVERY_TIMEOUT 60)
    if(ARG_THREADS)
        # A list of labels does not survive the discovery script (its second item would read
        # as another property's name), so the discovered cases are labelled afterwards, by a
        # file that CTest includes after the discovery's own.
        set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${label_file}
            "if(${name}_TESTS)\n"
            "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"unit;threads\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
endfunction()
