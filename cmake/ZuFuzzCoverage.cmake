# libFuzzer's coverage instrumentation (ZU_FUZZ): the fuzz targets steer by the counters and
# comparisons of the code they read their input with, so only that code is instrumented: the
# sources whose paths (from the source root) begin with an entry below, in every library and
# fuzz target that compiles them. The rest of the sanitizer tree is compiled without it: the test programs and `orvx`
# runs that use those libraries pay neither the counters and comparison hooks in their loops
# nor the table of code addresses the loader relocates at every start.
set(ZU_FUZZ_COVERED
    converters/         # the file converters
    core/script/        # the script parser
    fonts/              # the font readers
    fx/fileio/          # the file nodes and the settings store they read
    fx/formats/         # the image file formats
    fx/kit/Zux          # the formats' reader, writer and translator bases and their registry
    fx/kit/ZuiOrient.   # the rows' orientations the readers turn
    fx/generate/        # the keyframe store's saved forms
    fx/paint/           # the paint strokes' saved form
    io/                 # the image file layer and the pipeline language
    plugins/keyers/     # the keyer's scrub files
    plugins/roto/       # the shape data
    video/              # edit lists, the media database, the fast file-in lists
)
set(ZU_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link)

# zu_fuzz_covered(out path): whether the source file (absolute path) is one that the
# coverage instrumentation is for: its path begins with an entry of ZU_FUZZ_COVERED, and it is
# not a test's.
function(zu_fuzz_covered out path)
    set(${out} FALSE PARENT_SCOPE)
    if(NOT ZU_FUZZ)
        return()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
    if(rel MATCHES "^\\.\\." OR rel MATCHES "(^|/)tests/")
        return()
    endif()
    foreach(prefix ${ZU_FUZZ_COVERED})
        string(FIND "${rel}" "${prefix}" at)
        if(at EQUAL 0)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# zu_fuzz_instrument(target): adds the coverage options to the target's sources that are
# covered, and to its unity batches of covered files (the target property ZU_COVERED_BATCHES,
# cmake/ZuUnity.cmake).
function(zu_fuzz_instrument target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(srcdir ${target} SOURCE_DIR)
    get_target_property(batches ${target} ZU_COVERED_BATCHES)
    if(NOT batches)
        set(batches "")
    endif()
    foreach(src ${sources})
        if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(cpp|c)$")
            continue()
        endif()
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${srcdir})
        zu_fuzz_covered(covered ${abs})
        if(covered OR abs IN_LIST batches)
            set_property(SOURCE ${abs} TARGET_DIRECTORY ${target} APPEND PROPERTY
                COMPILE_OPTIONS ${ZU_FUZZ_COVERAGE_OPTIONS})
        endif()
    endforeach()
endfunction()

# zu_fuzz_coverage(): instruments the covered sources of every library and fuzz target; the
# test programs are never instrumented (nothing fuzzes them). Called after the unity
# batching, which keeps covered and other files in batches of their own.
function(zu_fuzz_coverage)
    if(NOT ZU_FUZZ)
        return()
    endif()
    zu_all_targets(targets ${CMAKE_SOURCE_DIR}) # cmake/ZuUnity.cmake
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
           OR (type STREQUAL "EXECUTABLE" AND t MATCHES "^fuzz_"))
            zu_fuzz_instrument(${t})
        endif()
    endforeach()
endfunction()
