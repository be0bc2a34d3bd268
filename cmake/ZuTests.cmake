# Test executables. A folder's test files are built into a few executables rather than one
# each (zu_add_test_folder), compiled in batches: a batch of test files is one compilation, which reads the GoogleTest header and the project's headers once for the
# whole batch. How CTest runs a program's tests is ZU_TEST_PROCESS's choice:
#   case     every test is an entry of its own (Suite.Case), run in a process of its own, so
#            that `ctest -R` selects it by name (the plain build: make test).
#   program  each program is one entry per ZU_TEST_SHARD_FILES of its test files, named
#            program[k/n], each running its share of the program's tests in one process
#            (GoogleTest's sharding); each writes a report of its tests and their times to
#            <build>/test-reports/program.k.xml. The sanitizer trees run so: a sanitized
#            process costs 0.4 to 1.3 s of processor time to start and end, which one
#            process a test paid over three thousand times.
# A tree that runs single cases also lists its programs' shares as a CTest directory of their
# own, <build>/tests-whole, which the tree's own ctest does not run: `make test-folder` runs
# a folder's programs whole from there (a plain process costs a tenth of a second to start
# and end, which one process a test paid 270 times for fx/color alone).
# In a program's process its tests run one after another, in the order of their files in
# the batches, and a shard holds every n-th of them: a test leaves the process as it found
# it (global tables, environment, working folder, signal handlers, limits), or its file is
# built alone (SOLO below).
#
# zu_add_test(name SOURCES ... LIBS ... [THREADS] [PER_CASE] [SHARES n])
#   One GoogleTest executable outside the install image, its cases registered with CTest.
#   THREADS labels it for the ThreadSanitizer run and makes the target zu_thread_tests
#   depend on it, so that the ThreadSanitizer build builds only what it runs. PER_CASE runs
#   its tests a process each in every tree: a program whose tests do not yet leave the
#   process as they found it (each such program says why; the exception, not the rule).
#   SHARES runs the program whole in at least n entries, each weighed as a full share: a
#   program of few files whose tests are long (each starts the built programs), which one
#   entry would leave running alone at the end of a run on two cores.
#
# zu_add_test_folder(prefix LIBS ... [DIR folder] [THREADS names...] [SOLO names...] [OUT var]
#                    [PER_CASE])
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

# The sanitizer trees run whole programs, the others single cases.
if(ZU_SANITIZE STREQUAL "")
    set(ZU_TEST_PROCESS_DEFAULT case)
else()
    set(ZU_TEST_PROCESS_DEFAULT program)
endif()
set(ZU_TEST_PROCESS ${ZU_TEST_PROCESS_DEFAULT} CACHE STRING
    "How CTest runs the test programs: case or program")
set_property(CACHE ZU_TEST_PROCESS PROPERTY STRINGS case program)
if(NOT ZU_TEST_PROCESS MATCHES "^(case|program)$")
    message(FATAL_ERROR "ZU_TEST_PROCESS must be case or program, not ${ZU_TEST_PROCESS}")
endif()
set(ZU_TEST_SHARD_FILES 6 CACHE STRING "Test files per CTest entry when ZU_TEST_PROCESS is program")
# The programs' shares of a tree of single cases, written anew at each configuration. They hold
# fewer files than the sanitizer trees' entries, where a process costs ten times more: a
# folder's one program then spreads over a developer's cores.
set(ZU_TESTS_WHOLE_FILE ${CMAKE_BINARY_DIR}/tests-whole/CTestTestfile.cmake)
set(ZU_TESTS_WHOLE_SHARD_FILES 2 CACHE STRING "Test files per entry of <build>/tests-whole (make test-folder)")
if(ZU_TEST_PROCESS STREQUAL "case")
    file(WRITE ${ZU_TESTS_WHOLE_FILE}
         "# Each test program's shares, run whole (make test-folder): cmake/ZuTests.cmake.\n")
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
# The address-sanitizer tree optimises the libraries (CMakeLists.txt) but not the test code,
# which optimised takes about twice as long to compile and saves little of the run; nor is
# the test code instrumented for the fuzzer's coverage, which only the fuzz targets read
# (cmake/ZuFuzzCoverage.cmake instruments the fuzzed folders' library sources; this keeps a
# test file that includes one of them, or options added to a whole folder, plain).
if(ZU_SANITIZE STREQUAL "address")
    list(APPEND ZU_TEST_COMPILE_OPTIONS -O0)
endif()
if(ZU_FUZZ)
    list(APPEND ZU_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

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
    zu_write_batches(batches DIR ${CMAKE_CURRENT_BINARY_DIR} STEM ${name}_batch
        SIZE ${ZU_TEST_UNITY_BATCH} FILES ${sources})
    set(batches ${others} ${batches})
    # A change to a test file reconfigures nothing: the batch's dependency file names it.
    set(${out} ${batches} PARENT_SCOPE)
endfunction()

function(zu_add_test name)
    cmake_parse_arguments(ARG "THREADS;PER_CASE" "SHARES" "SOURCES;LIBS" ${ARGN})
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
    if(ZU_TEST_PROCESS STREQUAL "program" AND NOT ARG_PER_CASE)
        zu_add_test_shards(${name} ${label} "${ARG_SHARES}" ${ARG_SOURCES})
    else()
        gtest_discover_tests(${name}
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
            PROPERTIES LABELS ${label}
            DISCOVERY_TIMEOUT 120)
        if(ZU_TEST_PROCESS STREQUAL "case" AND NOT ARG_PER_CASE)
            zu_add_test_shards(${name} ${label} "${ARG_SHARES}" ${ARG_SOURCES})
        endif()
    endif()
endfunction()

# zu_add_test_shards(name label least sources...): the CTest entries of a program run whole,
# one per ZU_TEST_SHARD_FILES of its test files (at least one, or `least` when given;
# ZU_TESTS_WHOLE_SHARD_FILES in tests-whole). Each entry's cost is its share of the files (a
# full share's when `least` is given), so that CTest starts the largest programs first in a
# tree without timings. A tree of single cases writes them to its tests-whole directory
# instead.
function(zu_add_test_shards name label least)
    set(files 0)
    foreach(src ${ARGN})
        if(src MATCHES "\\.cpp$")
            math(EXPR files "${files} + 1")
        endif()
    endforeach()
    set(per ${ZU_TEST_SHARD_FILES})
    if(NOT ZU_TEST_PROCESS STREQUAL "program")
        set(per ${ZU_TESTS_WHOLE_SHARD_FILES})
    endif()
    math(EXPR shards "(${files} + ${per} - 1) / ${per}")
    if(shards LESS 1)
        set(shards 1)
    endif()
    set(weighed ${files})
    if(least AND shards LESS least)
        set(shards ${least})
        math(EXPR weighed "${per} * ${shards}")
    endif()
    math(EXPR last "${shards} - 1")
    set(whole "")
    foreach(k RANGE ${last})
        set(entry "${name}[${k}/${shards}]")
        set(report --gtest_output=xml:${CMAKE_BINARY_DIR}/test-reports/${name}.${k}.xml)
        set(env "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${k}")
        math(EXPR cost "(${weighed} * 10) / ${shards}")
        # A share that hangs fails after half an hour rather than holding up the run.
        if(ZU_TEST_PROCESS STREQUAL "program")
            add_test(NAME ${entry} COMMAND ${name} ${report} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
            set_tests_properties(${entry} PROPERTIES LABELS ${label} COST ${cost} TIMEOUT 1800
                ENVIRONMENT "${env}")
        else()
            string(APPEND whole
                 "add_test([=[${entry}]=] [=[$<TARGET_FILE:${name}>]=] [=[${report}]=])\n"
                 "set_tests_properties([=[${entry}]=] PROPERTIES LABELS [=[${label}]=] COST ${cost} "
                 "TIMEOUT 1800 ENVIRONMENT [=[${env}]=] WORKING_DIRECTORY [=[${CMAKE_BINARY_DIR}/tests]=])\n")
        endif()
    endforeach()
    # The program's place is known at generation (a folder may move its output).
    if(whole)
        set(part ${CMAKE_BINARY_DIR}/tests-whole/${name}.cmake)
        file(GENERATE OUTPUT ${part} CONTENT "${whole}")
        file(APPEND ${ZU_TESTS_WHOLE_FILE} "include([=[${part}]=])\n")
    endif()
endfunction()

function(zu_add_test_folder prefix)
    cmake_parse_arguments(ARG "PER_CASE" "OUT;DIR" "LIBS;THREADS;SOLO" ${ARGN})
    set(per_case "")
    if(ARG_PER_CASE)
        set(per_case PER_CASE)
    endif()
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
            zu_add_test(${prefix}_${name} SOURCES ${src} LIBS ${ARG_LIBS} ${threads} ${per_case})
            list(APPEND made ${prefix}_${name})
        elseif(name IN_LIST ARG_THREADS)
            list(APPEND threaded ${src})
        else()
            list(APPEND plain ${src})
        endif()
    endforeach()
    if(plain)
        zu_add_test(${prefix}_tests SOURCES ${plain} LIBS ${ARG_LIBS} ${per_case})
        list(APPEND made ${prefix}_tests)
    endif()
    if(threaded)
        zu_add_test(${prefix}_threads SOURCES ${threaded} LIBS ${ARG_LIBS} THREADS ${per_case})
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
