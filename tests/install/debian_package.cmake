# Builds the Debian package and checks its files and computed dependencies.
# Arguments: CPACK, BUILD, WORK, APP_ID.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
    message("SKIPPED: dpkg-deb or dpkg-shlibdeps is not installed (Debian package dpkg-dev)")
    return()
endif()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB package "${WORK}/*.deb")
list(LENGTH package count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no single .deb (status ${status}):\n${output}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents "${package}"
    RESULT_VARIABLE status OUTPUT_VARIABLE contents)
execute_process(COMMAND "${DPKG_DEB}" --field "${package}" Package Depends Recommends Section
    OUTPUT_VARIABLE fields)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${package}")
endif()
foreach(path IN ITEMS
        usr/bin/ravelin2
        usr/bin/ravelin2-cli
        usr/share/ravelin2/ini/battle.ini
        usr/share/ravelin2/ini/battlefs.ini
        usr/share/ravelin2/ini/mission.ini
        usr/share/ravelin2/ini/mission1.ini
        usr/share/ravelin2/help/MainHelp.html
        usr/share/applications/${APP_ID}.desktop
        usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
        usr/share/metainfo/${APP_ID}.metainfo.xml
        usr/share/mime/packages/ravelin2.xml
        usr/share/man/man1/ravelin2.1.gz
        usr/share/man/man1/ravelin2-cli.1.gz
        usr/share/bash-completion/completions/ravelin2-cli
        usr/share/doc/ravelin2/copyright
        usr/share/doc/ravelin2/changelog.gz)
    string(REGEX MATCH " \\./${path}\n" found "${contents}")
    if(NOT found)
        message(FATAL_ERROR "${package} lacks ${path}:\n${contents}")
    endif()
endforeach()
# The dependencies come from the programs' shared libraries.
foreach(field IN ITEMS "Package: ravelin2" "Depends: .*libqt6widgets6"
        "Recommends: xdg-utils" "Section: devel")
    if(NOT fields MATCHES "${field}")
        message(FATAL_ERROR "${package}: no \"${field}\" in\n${fields}")
    endif()
endforeach()
