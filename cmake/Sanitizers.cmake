# Sanitizer builds, each in a build folder of its own (scripts/sanitizers.sh):
#
#   -DZOLVAN_SANITIZE=address,undefined   unit and end-to-end tests, and the state-blob fuzzer
#   -DZOLVAN_SANITIZE=thread              the audio thread against state saves and loads
#   -DZOLVAN_SANITIZE=realtime            processBlock inside a nonblocking function
#
# All of them need clang (the real-time sanitizer and libFuzzer come with clang 20
# and later). Every target of the build, the framework's included, is compiled with
# the same sanitizer, so that no uninstrumented copy of the framework's code hides
# a fault and the plug-in bundle can be loaded into an instrumented host.
#
# The build type of these folders is RelWithDebInfo with the flags chosen here:
# -O1 keeps the compile short on a small machine and the stacks readable, NDEBUG
# keeps the code paths those of the shipping build (the framework's assertions are
# then off; what they would catch in memory the address sanitizer catches itself).

set(ZOLVAN_SANITIZE "" CACHE STRING "Sanitizers of this build folder: address,undefined | thread | realtime (clang only)")

if(NOT ZOLVAN_SANITIZE)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
    message(FATAL_ERROR "ZOLVAN_SANITIZE needs clang 20 or later (configure with -DCMAKE_CXX_COMPILER=clang++-22)")
endif()

string(REPLACE "," ";" zolvan_sanitizers "${ZOLVAN_SANITIZE}")
list(SORT zolvan_sanitizers)
list(REMOVE_DUPLICATES zolvan_sanitizers)
foreach(sanitizer IN LISTS zolvan_sanitizers)
    if(NOT sanitizer MATCHES "^(address|undefined|thread|realtime)$")
        message(FATAL_ERROR "ZOLVAN_SANITIZE: unknown sanitizer '${sanitizer}'")
    endif()
endforeach()
if(("thread" IN_LIST zolvan_sanitizers OR "realtime" IN_LIST zolvan_sanitizers)
   AND NOT zolvan_sanitizers MATCHES "^(thread|realtime)$")
    message(FATAL_ERROR "ZOLVAN_SANITIZE: thread and realtime each run on their own")
endif()

set(zolvan_sanitize_flag "-fsanitize=${ZOLVAN_SANITIZE}")
set(zolvan_sanitize_compile_options ${zolvan_sanitize_flag} -O1 -gline-tables-only -fno-omit-frame-pointer -fno-optimize-sibling-calls)
set(zolvan_sanitize_link_options ${zolvan_sanitize_flag})

if("undefined" IN_LIST zolvan_sanitizers)
    # Any undefined behaviour ends the run, so a test cannot pass over it. A division
    # by zero in floating point is defined, but here it is a fault: the signal chain
    # and the state loader must never produce an infinity that way.
    list(APPEND zolvan_sanitize_compile_options -fsanitize=float-divide-by-zero -fno-sanitize-recover=all)
    list(APPEND zolvan_sanitize_link_options -fsanitize=float-divide-by-zero)
endif()

# The options above carry the optimisation and debug levels; the build type adds NDEBUG
# only. The framework's own flags target Debug and Release, so RelWithDebInfo leaves
# them out of these folders.
if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    message(FATAL_ERROR "ZOLVAN_SANITIZE: configure with -DCMAKE_BUILD_TYPE=RelWithDebInfo")
endif()
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-DNDEBUG" CACHE STRING "Set by ZOLVAN_SANITIZE" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-DNDEBUG" CACHE STRING "Set by ZOLVAN_SANITIZE" FORCE)

# A test program of a sanitizer folder: the core library, GoogleTest and the tests'
# main, which starts the framework's message manager. `suppressions` names the file
# next to the source that the program hands to its sanitizer at start-up.
function(zolvan_add_sanitizer_test target source suppressions)
    find_package(GTest REQUIRED)
    add_executable(${target} ${source} "${CMAKE_SOURCE_DIR}/tests/TestMain.cpp")
    zolvan_strict_warnings(${source})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE Zolvan GTest::gtest)
    target_compile_definitions(${target} PRIVATE "ZOLVAN_SANITIZER_SUPPRESSIONS=\"${CMAKE_CURRENT_SOURCE_DIR}/${suppressions}\"")
endfunction()

# The programs that exist only under a sanitizer.
if("address" IN_LIST zolvan_sanitizers)
    # The fuzzer learns from the coverage of the code that reads a state blob: the
    # framework's XML parser and value trees, and our own loader. The signal chain
    # stays without coverage hooks, so the tests of this folder keep their speed.
    set_property(SOURCE
        "${ZOLVAN_DEPS_DIR}/juce/modules/juce_core/juce_core.cpp"
        "${ZOLVAN_DEPS_DIR}/juce/modules/juce_data_structures/juce_data_structures.cpp"
        "${CMAKE_SOURCE_DIR}/processor/StateBlob.cpp"
        APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    # Coverage hooks change how a file is compiled, so the loader cannot share the library's
    # precompiled headers.
    set_source_files_properties("${CMAKE_SOURCE_DIR}/processor/StateBlob.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    add_subdirectory(tests/fuzz)
endif()
if("thread" IN_LIST zolvan_sanitizers)
    add_subdirectory(tests/threads)
endif()
if("realtime" IN_LIST zolvan_sanitizers)
    add_subdirectory(tests/realtime)
endif()

function(_zolvan_buildsystem_targets directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _zolvan_buildsystem_targets("${subdirectory}" nested)
        list(APPEND targets ${nested})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Warnings are judged by the gcc build. Under clang the framework's recommended flags
# add warnings that gcc lacks; here they are shown but do not stop the run, except in
# the sanitizer programs themselves, which are built only here.
function(_zolvan_relax_werror target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(directory ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR source MATCHES "tests/(fuzz|threads|realtime)/")
            continue()
        endif()
        get_source_file_property(options "${source}" DIRECTORY "${directory}" COMPILE_OPTIONS)
        if(options AND "-Werror" IN_LIST options)
            set_property(SOURCE "${source}" DIRECTORY "${directory}" APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
        endif()
    endforeach()
endfunction()

_zolvan_buildsystem_targets("${CMAKE_SOURCE_DIR}" zolvan_all_targets)
foreach(target IN LISTS zolvan_all_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        _zolvan_relax_werror(${target})
    endif()
endforeach()

foreach(target IN LISTS zolvan_all_targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE ${zolvan_sanitize_compile_options})
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        target_link_options(${target} PRIVATE ${zolvan_sanitize_link_options})
    endif()
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$")
        # The sanitizer's runtime is linked into the executable only (the instrumented
        # host, or the manifest helper), which hands its symbols to the plug-in module
        # when it loads it; the framework's --no-undefined would refuse that link.
        target_link_options(${target} PRIVATE -Wl,-z,undefs)
    endif()
endforeach()
