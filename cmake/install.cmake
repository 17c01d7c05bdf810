# Installed layout beyond the programs and their data (installed beside their
# targets): desktop integration, the manual page, and the Debian package.
set(RAVELIN2_APP_ID io.github.ravelin2.Ravelin2)

if(NOT WIN32)
    install(FILES docs/ravelin2-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(RAVELIN2_GUI AND NOT WIN32)
    install(FILES resources/${RAVELIN2_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES resources/icons/ravelin2.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${RAVELIN2_APP_ID}.svg)
    install(FILES resources/${RAVELIN2_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# `cmake --build BUILD --target package` makes ravelin2_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravelin2)
set(CPACK_PACKAGE_CONTACT "Ravelin 2 developers <ravelin2@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Edits battle.ini (Tiberian Sun) and battlefs.ini (Firestorm): projects with\n\
their own copies of both files, editors for each campaign's CD, start map, final\n\
movie or add-on flag and description, copying a project into the game folder and\n\
starting the game. Bytes an edit does not touch stay as they were. Includes the\n\
command-line tool ravelin2-cli.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/ravelin2/ravelin2)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
