# The install rule for the VST3 bundle (`cmake --install`). The table test of the rule
# (tests/host/run_install_rule.sh) includes this file into a small project of its own, so that it
# can give the rule any configured prefix and folder without configuring the whole tree again.
#
# The folder is chosen when the install runs, by whoever runs it: a build configured as root must
# not send a normal user's install to /root. A normal user installs into their own ~/.vst3 when
# the install is neither staged with DESTDIR nor given a prefix other than the configured one;
# every other install goes into <prefix>/lib/vst3 (/usr/local/lib/vst3 by default, which Linux
# VST3 hosts scan for all users), under DESTDIR when that is set, so that a packager staging
# without root gets the same tree as one with. ZOLVAN_VST3_INSTALL_DIR, when set, names the folder
# for every install.
set(ZOLVAN_VST3_INSTALL_DIR "" CACHE PATH "Folder that cmake --install copies Zolvan.vst3 into (empty: chosen when the install runs)")

# Installs the bundle at `bundle` (a path, or a generator expression giving one) by the rule above.
function(zolvan_install_vst3 bundle)
    # The configured values reach the install script as bracket arguments, where quotes,
    # semicolons, ${...} and $ENV{...} stay the characters they are.
    install(CODE "set(zolvan_bundle [==[${bundle}]==])
    set(zolvan_vst3_dir [==[${ZOLVAN_VST3_INSTALL_DIR}]==])
    set(zolvan_configured_prefix [==[${CMAKE_INSTALL_PREFIX}]==])")
    install(CODE [[
    set(zolvan_destdir "$ENV{DESTDIR}")
    # CMake drops a trailing slash from the prefix in effect; the configured one is compared alike.
    string(REGEX REPLACE "/$" "" zolvan_configured_prefix "${zolvan_configured_prefix}")
    if(zolvan_vst3_dir STREQUAL "")
        if(zolvan_destdir STREQUAL "" AND CMAKE_INSTALL_PREFIX STREQUAL zolvan_configured_prefix)
            # Guessing "not root" when id cannot say would put a system-wide install into /root.
            execute_process(COMMAND id -u RESULT_VARIABLE zolvan_id_result OUTPUT_VARIABLE zolvan_uid
                ERROR_VARIABLE zolvan_id_error OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
            if(NOT zolvan_id_result EQUAL 0 OR NOT zolvan_uid MATCHES "^[0-9]+$")
                message(FATAL_ERROR "Cannot tell whether root runs the install: `id -u` failed (${zolvan_id_result}) ${zolvan_id_error}\n"
                    "Name the folder with --prefix DIR (DIR/lib/vst3), or when configuring the build, with -DZOLVAN_VST3_INSTALL_DIR=DIR.")
            endif()
            set(zolvan_home "$ENV{HOME}")
            if(NOT zolvan_uid EQUAL 0)
                if(zolvan_home STREQUAL "")
                    message(FATAL_ERROR "HOME is not set, so there is no ~/.vst3 to install into. "
                        "Name the folder with --prefix DIR (DIR/lib/vst3), or when configuring the build, with -DZOLVAN_VST3_INSTALL_DIR=DIR.")
                endif()
                set(zolvan_vst3_dir "${zolvan_home}/.vst3")
            endif()
        endif()
        if(zolvan_vst3_dir STREQUAL "")
            set(zolvan_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
        endif()
    endif()

    # Folders the install makes are opened to all like the bundle: under a umask of 077 the shared
    # folder would hide the plug-in from every other user. Folders that were there keep their mode.
    set(zolvan_target "${zolvan_destdir}${zolvan_vst3_dir}")
    set(zolvan_folder "${zolvan_target}")
    set(zolvan_top_made "")
    while(NOT zolvan_folder STREQUAL "" AND NOT IS_DIRECTORY "${zolvan_folder}")
        set(zolvan_top_made "${zolvan_folder}")
        get_filename_component(zolvan_folder "${zolvan_folder}" DIRECTORY)
    endwhile()
    file(MAKE_DIRECTORY "${zolvan_target}")
    set(zolvan_folder "${zolvan_target}")
    while(NOT zolvan_top_made STREQUAL "")
        file(CHMOD "${zolvan_folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        if(zolvan_folder STREQUAL zolvan_top_made)
            break()
        endif()
        get_filename_component(zolvan_folder "${zolvan_folder}" DIRECTORY)
    endwhile()

    # Copying over an older bundle would keep the files this one no longer has. Only a folder named
    # like a bundle is removed, never the folder that holds it.
    get_filename_component(zolvan_bundle_name "${zolvan_bundle}" NAME)
    if(zolvan_bundle_name MATCHES "[.]vst3$")
        file(REMOVE_RECURSE "${zolvan_target}/${zolvan_bundle_name}")
    endif()
    file(INSTALL "${zolvan_bundle}" DESTINATION "${zolvan_vst3_dir}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        PATTERN "*.so" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
]])
endfunction()
