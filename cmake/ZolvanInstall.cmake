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
# for every install. An install whose folder is the one the build keeps its bundle in (or lies in
# that bundle), links and DESTDIR followed, stops and changes nothing: the removal of the older
# bundle would delete the only one there is.
set(ZOLVAN_VST3_INSTALL_DIR "" CACHE PATH "Folder that cmake --install copies Zolvan.vst3 into (empty: chosen when the install runs)")

# Installs the bundle at `bundle` (a path, or a generator expression giving one) by the rule above.
function(zolvan_install_vst3 bundle)
    # The configured values reach the install script as hex digits, decoded there, so that every
    # character stays the one it is: install(CODE) evaluates $<...> as a generator expression, and
    # a value holding a bracket argument's closing bracket would end it. The bundle is passed as
    # the generator expression it may be.
    string(HEX "${ZOLVAN_VST3_INSTALL_DIR}" zolvan_vst3_dir_hex)
    string(HEX "${CMAKE_INSTALL_PREFIX}" zolvan_configured_prefix_hex)
    install(CODE "set(zolvan_bundle [==[${bundle}]==])
    set(zolvan_vst3_dir_hex \"${zolvan_vst3_dir_hex}\")
    set(zolvan_configured_prefix_hex \"${zolvan_configured_prefix_hex}\")")
    install(CODE [[
    function(zolvan_from_hex hex out)
        set(text "")
        string(LENGTH "${hex}" length)
        set(at 0)
        while(at LESS length)
            string(SUBSTRING "${hex}" ${at} 2 byte)
            math(EXPR code "0x${byte}")
            string(ASCII ${code} character)
            string(APPEND text "${character}")
            math(EXPR at "${at} + 2")
        endwhile()
        set(${out} "${text}" PARENT_SCOPE)
    endfunction()
    zolvan_from_hex("${zolvan_vst3_dir_hex}" zolvan_vst3_dir)
    zolvan_from_hex("${zolvan_configured_prefix_hex}" zolvan_configured_prefix)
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

    # The folders the target still lacks: the top one, and their names below the nearest that is there.
    set(zolvan_target "${zolvan_destdir}${zolvan_vst3_dir}")
    set(zolvan_folder "${zolvan_target}")
    set(zolvan_top_made "")
    set(zolvan_to_make "")
    while(NOT zolvan_folder STREQUAL "" AND NOT IS_DIRECTORY "${zolvan_folder}")
        set(zolvan_top_made "${zolvan_folder}")
        get_filename_component(zolvan_name "${zolvan_folder}" NAME)
        string(PREPEND zolvan_to_make "/${zolvan_name}")
        get_filename_component(zolvan_folder "${zolvan_folder}" DIRECTORY)
    endwhile()

    # The older bundle is removed before the copy, so a target that leads (through links, or in
    # DESTDIR) to the built bundle would lose it, and one inside it would copy the bundle into
    # itself. Real paths are compared: the folder's as far as it is there, the rest as named.
    get_filename_component(zolvan_bundle_name "${zolvan_bundle}" NAME)
    file(REAL_PATH "${zolvan_bundle}" zolvan_real_bundle)
    get_filename_component(zolvan_bundle_folder "${zolvan_bundle}" DIRECTORY)
    file(REAL_PATH "${zolvan_bundle_folder}" zolvan_real_bundle_folder)
    file(REAL_PATH "${zolvan_folder}" zolvan_real_target)
    string(REGEX REPLACE "/$" "" zolvan_real_target "${zolvan_real_target}")
    string(APPEND zolvan_real_target "${zolvan_to_make}")
    set(zolvan_real_installed "${zolvan_real_target}/${zolvan_bundle_name}")
    cmake_path(IS_PREFIX zolvan_real_bundle "${zolvan_real_target}" NORMALIZE zolvan_into_built)
    cmake_path(IS_PREFIX zolvan_real_installed "${zolvan_real_bundle}" NORMALIZE zolvan_over_built)
    if(zolvan_real_target STREQUAL zolvan_real_bundle_folder OR zolvan_into_built OR zolvan_over_built)
        if(zolvan_vst3_dir_hex STREQUAL "")
            set(zolvan_hint "Name another folder with --prefix DIR (DIR/lib/vst3) or DESTDIR.")
        else()
            set(zolvan_hint "Configure the build with another -DZOLVAN_VST3_INSTALL_DIR=DIR.")
        endif()
        message(FATAL_ERROR "Not installing onto the built bundle: ${zolvan_target} (links followed) is "
            "where the build keeps ${zolvan_bundle}, or lies in it, and the install would delete or "
            "overwrite it. Nothing was changed. ${zolvan_hint}")
    endif()

    # Folders the install makes are opened to all like the bundle: under a umask of 077 the shared
    # folder would hide the plug-in from every other user. Folders that were there keep their mode.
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
    if(zolvan_bundle_name MATCHES "[.]vst3$")
        file(REMOVE_RECURSE "${zolvan_target}/${zolvan_bundle_name}")
    endif()
    file(INSTALL "${zolvan_bundle}" DESTINATION "${zolvan_vst3_dir}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        PATTERN "*.so" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
]])
endfunction()
