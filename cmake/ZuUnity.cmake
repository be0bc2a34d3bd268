# Unity compilation of the libraries' own sources (ZU_UNITY, on in the sanitizer and CI trees):
# a library's source files go in order into batch files of ZU_UNITY_BATCH each
# (<the library's build folder>/<library>_unity<k>.cpp), so that one compilation reads the
# project's headers once for several files. A batch includes its files by paths relative to
# itself, as the test batches do (cmake/ZuTests.cmake), so that a batch compiles the same in
# any clone and the compiler cache serves a fresh clone.
#
# A file that cannot share a compilation with the files around it (it defines a file-local
# helper under a name that another file of its library defines too) is listed in
# ZU_UNITY_ALONE and compiled on its own; so are sources with compile options of their own.
option(ZU_UNITY "Compile the libraries' sources in batches (unity build)" OFF)
set(ZU_UNITY_BATCH 8 CACHE STRING "Library source files per unity compilation")

# Paths relative to the source tree: each defines a file-local helper (a setting lookup, a
# colour test, a text accessor) that an earlier file of its folder defines too.
set(ZU_UNITY_ALONE
    fx/color/ZuiSet.cpp
    fx/color/ZuiSetBGColor.cpp
    fx/fileio/ZuiFileInRead.cpp
    fx/fileio/ZuiView.cpp
    fx/fileio/ZuiVtrOut.cpp
    fx/formats/sgi/ZuxSgiWriter.cpp
    fx/formats/tiff/ZuxTiffTranslator.cpp
    fx/formats/yuv/ZuxYuvWriter.cpp
)

# zu_all_targets(out dir): the targets defined in dir and the folders below it.
function(zu_all_targets out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        zu_all_targets(below ${sub})
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# zu_unity_targets(out dir): the library targets defined in dir and the folders below it.
function(zu_unity_targets out dir)
    zu_all_targets(targets ${dir})
    set(found "")
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            list(APPEND found ${t})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# zu_write_batches(out DIR dir STEM stem SIZE n FILES files... [SKIP files...]): writes the
# files, in order, into batch files of n each (<dir>/<stem><k>.cpp), which include them by
# paths relative to dir, and sets out to the batches. A file also listed in SKIP keeps its
# place in the order but is left out, so that skipping a file moves no other to another batch.
function(zu_write_batches out)
    cmake_parse_arguments(ARG "" "DIR;STEM;SIZE" "FILES;SKIP" ${ARGN})
    list(LENGTH ARG_FILES count)
    set(batches "")
    set(k 0)
    set(n 0)
    set(at 0)
    set(text "")
    foreach(src ${ARG_FILES})
        if(NOT src IN_LIST ARG_SKIP)
            file(RELATIVE_PATH rel ${ARG_DIR} ${src})
            string(APPEND text "#include \"${rel}\"\n")
        endif()
        math(EXPR n "${n} + 1")
        math(EXPR at "${at} + 1")
        if(n EQUAL ARG_SIZE OR at EQUAL count)
            if(NOT text STREQUAL "")
                set(batch ${ARG_DIR}/${ARG_STEM}${k}.cpp)
                file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
                list(APPEND batches ${batch})
            endif()
            math(EXPR k "${k} + 1")
            set(n 0)
            set(text "")
        endif()
    endforeach()
    set(${out} ${batches} PARENT_SCOPE)
endfunction()

# zu_unity_batch(target): the target's C++ sources, batched.
function(zu_unity_batch target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(srcdir ${target} SOURCE_DIR)
    get_target_property(bindir ${target} BINARY_DIR)
    # A file compiled alone keeps its place in the order, so that listing it moves no other
    # file to another batch.
    set(candidates "")
    set(kept "")
    set(alone "")
    foreach(src ${sources})
        if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.cpp$")
            list(APPEND kept ${src})
            continue()
        endif()
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${srcdir})
        file(RELATIVE_PATH fromroot ${CMAKE_SOURCE_DIR} ${abs})
        get_source_file_property(options ${abs} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        get_source_file_property(defs ${abs} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
        get_source_file_property(generated ${abs} TARGET_DIRECTORY ${target} GENERATED)
        list(APPEND candidates ${abs})
        if(fromroot IN_LIST ZU_UNITY_ALONE OR fromroot MATCHES "^\\.\\." OR options OR defs
           OR generated)
            list(APPEND alone ${abs})
        endif()
    endforeach()
    list(LENGTH candidates count)
    list(LENGTH alone nalone)
    math(EXPR nbatched "${count} - ${nalone}")
    if(nbatched LESS 2)
        return()
    endif()
    # Files that the fuzzer's coverage instrumentation is for (cmake/ZuFuzzCoverage.cmake) go
    # into batches of their own, compiled with it; each keeps the place it has among all the
    # files, so that a batch holds only files that would share it without the split.
    set(covered "")
    set(uncovered "")
    foreach(abs ${candidates})
        zu_fuzz_covered(is ${abs})
        if(is AND NOT abs IN_LIST alone)
            list(APPEND covered ${abs})
        else()
            list(APPEND uncovered ${abs})
        endif()
    endforeach()
    zu_write_batches(batches DIR ${bindir} STEM ${target}_unity SIZE ${ZU_UNITY_BATCH}
        FILES ${candidates} SKIP ${alone} ${covered})
    set(covered_batches "")
    if(covered)
        zu_write_batches(covered_batches DIR ${bindir} STEM ${target}_covered
            SIZE ${ZU_UNITY_BATCH} FILES ${candidates} SKIP ${uncovered})
        set_property(TARGET ${target} PROPERTY ZU_COVERED_BATCHES ${covered_batches})
    endif()
    set(result ${kept} ${alone} ${batches} ${covered_batches})
    set_property(TARGET ${target} PROPERTY SOURCES ${result})
    # A batch includes its sources, so GCC takes them for headers and would warn that a class
    # of a source's unnamed namespace is a member or base of another class.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

function(zu_unity_build)
    if(NOT ZU_UNITY OR NOT ZU_UNITY_BATCH GREATER 1)
        return()
    endif()
    zu_unity_targets(targets ${CMAKE_SOURCE_DIR})
    foreach(t ${targets})
        zu_unity_batch(${t})
    endforeach()
endfunction()
