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
