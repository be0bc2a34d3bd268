# Test executables. A folder's test files are built into a few executables rather than one
# each (zu_add_test_folder), compiled in batches: a batch of test files is one compilation, which reads the GoogleTest header and the project's headers once for the
# whole batch. CTest still knows every test by its own name (Suite.Case), so `ctest -R`
# selects it as before, and runs each in a process of its own.
#
# zu_add_test(name SOURCES ... LIBS ... [THREADS])
#   One GoogleTest executable outside the install image, its cases registered with CTest.
#   THREADS labels it for the ThreadSanitizer run and makes the target zu_thread_tests
#   depend on it, so that the ThreadSanitizer build builds only what it runs.
#
# zu_add_test_folder(prefix LIBS ... [DIR folder] [THREADS names...] [SOLO names...] [OUT var])
#   The test_*.cpp files of the current folder (or of DIR): those whose names (test_x) are listed in
#   THREADS form ${prefix}_threads, labelled threads; those listed in SOLO an executable each,
#   ${prefix}_<name> (a file that replaces a C library function for its whole process, or
#   whose process-wide set-up other tests must not see; a name in both lists is a threads
#   executable of its own); the rest form ${prefix}_tests. OUT receives the targets made, for
#   the folder's own include folders and definitions.
#
# Test executables live outside the install image, so the include path of their start-up
# code would miss the installation's prelude: test_image_env.cpp points ZU_INCLUDE_PATH at
# the staged image/include unless the environment sets it already. The paths tests use are
# named in zu_test_paths.h, relative to the checkout and the build tree, whose roots only
# test_image_env.cpp holds: every other test object is the same in any clone, which lets the
# compiler cache share it.
if(NOT TARGET zu_thread_tests)
    add_custom_target(zu_thread_tests)
endif()

# Test files per unity batch; 0 compiles each test file on its own.
set(ZU_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unity compilation (0: one each)")

# Test code is compiled with line tables only, and at -O1 where the libraries get -O2: the
# libraries under test keep their build type, while the test files compile in about two
# thirds of the time. Backtraces and sanitizer reports keep file and line.
# A batch includes its test files, so the compiler takes them for headers and would warn that
# a test's fixture in an anonymous namespace is the base of a test class (-Wsubobject-linkage).
set(ZU_TEST_COMPILE_OPTIONS -g1 $<$<CONFIG:RelWithDebInfo,Release>:-O1>
    -include ${CMAKE_SOURCE_DIR}/cmake/zu_test_paths.h
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# Compiled once for every test executable.
if(NOT TARGET zu_test_env)
    add_library(zu_test_env OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_image_env.cpp)
    target_compile_definitions(zu_test_env PRIVATE
        ZU_SOURCE_ROOT="${CMAKE_SOURCE_DIR}" ZU_BUILD_ROOT="${CMAKE_BINARY_DIR}")
    set_target_properties(zu_test_env PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(zu_test_env PRIVATE -fPIE ${ZU_TEST_COMPILE_OPTIONS})
endif()

# zu_test_batches(name out sources...): the compilations of a test executable. With more than
# one source and batching on, the sources go in order into batch files of
# ZU_TEST_UNITY_BATCH each (<build folder>/<name>_batch<k>.cpp), which include them by paths
# relative to the batch file: written so, a batch compiles the same in any clone.
function(zu_test_batches name out)
    # Only test source files are batched; objects and generator expressions pass as they are.
    set(sources "")
    set(others "")
    foreach(src ${ARGN})
        if(src MATCHES "^/.*\\.cpp$")
            list(APPEND sources ${src})
        else()
            list(APPEND others ${src})
        endif()
    endforeach()
    list(LENGTH sources count)
    if(count LESS 2 OR NOT ZU_TEST_UNITY_BATCH GREATER 0)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(batches ${others})
    set(k 0)
    set(n 0)
    set(text "")
    foreach(src ${sources})
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${src})
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR n "${n} + 1")
        math(EXPR last "${count} - 1")
        list(FIND sources ${src} at)
        if(n EQUAL ZU_TEST_UNITY_BATCH OR at EQUAL last)
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${k}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
            list(APPEND batches ${batch})
            math(EXPR k "${k} + 1")
            set(n 0)
            set(text "")
        endif()
    endforeach()
    # A change to a test file reconfigures nothing: the batch's dependency file names it.
    set(${out} ${batches} PARENT_SCOPE)
endfunction()

function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    zu_test_batches(${name} sources ${ARG_SOURCES})
    add_executable(${name} ${sources} $<TARGET_OBJECTS:zu_test_env>)
    # Helpers shared by tests of every library (cmake/fuzz_replay.h).
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_compile_options(${name} PRIVATE ${ZU_TEST_COMPILE_OPTIONS})
    add_dependencies(${name} zu_include)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # gtest_discover_tests writes list-valued properties unquoted (a second label would be
    # read as a property name), so each test carries exactly one label: its kind and its
    # folder, "unit:fx/color" or "threads:core/object" (the folder of its first source, less
    # the tests/ part of the path). `ctest -L '^threads'` selects the kind, `ctest -L
    # ':fx/color(/|$)'` one folder's tests (make test-folder F=fx/color).
    list(GET ARG_SOURCES 0 first)
    get_filename_component(folder ${first} DIRECTORY)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
    string(REGEX REPLACE "(^|/)tests(/|$)" "\\1" folder "${folder}")
    string(REGEX REPLACE "/$" "" folder "${folder}")
    set(label unit:${folder})
    if(ARG_THREADS)
        set(label threads:${folder})
        add_dependencies(zu_thread_tests ${name})
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES LABELS ${label}
        DISCOVERY_TIMEOUT 120)
endfunction()

function(zu_add_test_folder prefix)
    cmake_parse_arguments(ARG "" "OUT;DIR" "LIBS;THREADS;SOLO" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/test_*.cpp)
    set(plain "")
    set(threaded "")
    set(made "")
    foreach(src ${sources})
        get_filename_component(name ${src} NAME_WE)
        if(name IN_LIST ARG_SOLO)
            set(threads "")
            if(name IN_LIST ARG_THREADS)
                set(threads THREADS)
            endif()
            zu_add_test(${prefix}_${name} SOURCES ${src} LIBS ${ARG_LIBS} ${threads})
            list(APPEND made ${prefix}_${name})
        elseif(name IN_LIST ARG_THREADS)
            list(APPEND threaded ${src})
        else()
            list(APPEND plain ${src})
        endif()
    endforeach()
    if(plain)
        zu_add_test(${prefix}_tests SOURCES ${plain} LIBS ${ARG_LIBS})
        list(APPEND made ${prefix}_tests)
    endif()
    if(threaded)
        zu_add_test(${prefix}_threads SOURCES ${threaded} LIBS ${ARG_LIBS} THREADS)
        list(APPEND made ${prefix}_threads)
    endif()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${ARG_DIR})
    foreach(t ${made})
        target_compile_definitions(${t} PRIVATE ZU_TEST_FOLDER="${folder}")
    endforeach()
    if(ARG_OUT)
        set(${ARG_OUT} ${made} PARENT_SCOPE)
    endif()
endfunction()
