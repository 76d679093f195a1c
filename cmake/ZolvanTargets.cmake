# Warnings are errors in our own sources, not in the framework's, which the
# same targets compile.
function(zolvan_strict_warnings)
    foreach(source IN LISTS ARGN)
        set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS -Werror)
    endforeach()
endfunction()

# A static library that compiles JUCE modules privately hands their include
# folders and definitions on to whoever links it, without the module sources
# (which would otherwise be compiled a second time).
function(zolvan_export_usage target)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Every one of our files parses the framework's headers, which costs far more than compiling
# the file itself: a target parses the headers it names once. The framework's module sources
# configure themselves before including their headers, so they never take the precompiled ones.
function(zolvan_precompile_headers target)
    foreach(header IN LISTS ARGN)
        target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
    endforeach()
    file(GLOB framework_sources
        "${ZOLVAN_DEPS_DIR}/juce/modules/*/*.c"
        "${ZOLVAN_DEPS_DIR}/juce/modules/*/*.cpp")
    set_source_files_properties(${framework_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
