# SPDX-License-Identifier: GPL-3.0-or-later
# Installed layout beyond the programs and their data (installed beside their
# targets): manual pages, desktop integration, the package's documents, and
# the packages: a Debian package, and a ZIP of ravelin2-cli for Windows.
set(RAVELIN2_APP_ID io.github.ravelin2.ravelin2)
set(RAVELIN2_CONTACT "Ravelin 2 developers <ravelin2@users.noreply.github.com>")

if(WIN32)
    install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ravelin2-cli.txt DESTINATION .)
    # The manual page as plain text, for a system without man.
    find_program(GROFF groff REQUIRED)
    add_custom_command(OUTPUT ravelin2-cli.txt
        COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/docs/ravelin2-cli.1
            -DOUTPUT=ravelin2-cli.txt -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
        DEPENDS docs/ravelin2-cli.1 cmake/manual_text.cmake VERBATIM)
    add_custom_target(manual_text ALL DEPENDS ravelin2-cli.txt)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME ravelin2-cli)
    set(CPACK_SYSTEM_NAME windows-x64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_STRIP_FILES ON)
    return()
endif()

set(doc ${CMAKE_INSTALL_DATADIR}/doc/ravelin2)
set(packaging ${CMAKE_CURRENT_BINARY_DIR}/packaging)
find_program(GZIP gzip REQUIRED)

# Compresses SOURCE into packaging/NAME.gz the way Debian wants it: best
# compression, no name or time stamp in the header.
function(rv2_gzip source name)
    add_custom_command(OUTPUT ${packaging}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${packaging}/${name}
        COMMAND ${GZIP} -9nf ${packaging}/${name}
        DEPENDS ${source} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY rv2_gzipped ${packaging}/${name}.gz)
endfunction()

rv2_gzip(${PROJECT_SOURCE_DIR}/docs/ravelin2-cli.1 ravelin2-cli.1)
install(FILES ${packaging}/ravelin2-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/bash-completion/ravelin2-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

add_custom_command(OUTPUT ${packaging}/changelog
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
        -DOUTPUT=${packaging}/changelog -DPACKAGE=ravelin2 "-DMAINTAINER=${RAVELIN2_CONTACT}"
        -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    DEPENDS CHANGELOG.md cmake/debian_changelog.cmake VERBATIM)
rv2_gzip(${packaging}/changelog changelog)
install(FILES ${packaging}/changelog.gz packaging/debian/copyright DESTINATION ${doc})
install(FILES packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ravelin2)

if(RAVELIN2_GUI)
    rv2_gzip(${PROJECT_SOURCE_DIR}/docs/ravelin2.1 ravelin2.1)
    install(FILES ${packaging}/ravelin2.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES resources/${RAVELIN2_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES resources/icons/ravelin2.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${RAVELIN2_APP_ID}.svg)
    install(FILES resources/${RAVELIN2_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES resources/ravelin2.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()

get_property(gzipped GLOBAL PROPERTY rv2_gzipped)
add_custom_target(packaging_documents ALL DEPENDS ${gzipped})

# Stripped installs (the package's) drop the compiler's notes too, as Debian's
# own packages do.
install(CODE "set(objcopy \"${CMAKE_OBJCOPY}\")\nset(bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program IN ITEMS ravelin2 ravelin2-cli)
            set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${bindir}/${program}")
            if(EXISTS "${path}")
                execute_process(COMMAND "${objcopy}" --remove-section=.comment
                    --remove-section=.note "${path}" COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endforeach()
    endif()
]])

# `cmake --build BUILD --target package` makes ravelin2_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravelin2)
set(CPACK_PACKAGE_CONTACT "${RAVELIN2_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Edits battle.ini (Tiberian Sun) and battlefs.ini (Firestorm): projects\n\
with their own copies of both files, editors for each campaign's CD, start\n\
map, final movie or add-on flag and description, copying a project into the\n\
game folder and starting the game. Bytes an edit does not touch stay as they\n\
were. Includes the command-line tool ravelin2-cli.")
# A tool for making game content, as the desktop entry's Development category says.
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/ravelin2/ravelin2)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help opens its pages through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
