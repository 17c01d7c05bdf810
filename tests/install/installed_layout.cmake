# Installs the build into a fresh prefix, checks the files of the layout and
# runs the installed ravelin2-cli on a real file.
# Arguments: BUILD, PREFIX, APP_ID, GUI, FIXTURE.
include(GNUInstallDirs)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(bin "${PREFIX}/${CMAKE_INSTALL_BINDIR}")
set(data "${PREFIX}/${CMAKE_INSTALL_DATADIR}")
set(expected
    "${bin}/ravelin2-cli"
    "${PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/ravelin2-cli.1.gz"
    "${data}/bash-completion/completions/ravelin2-cli"
    "${data}/doc/ravelin2/copyright"
    "${data}/doc/ravelin2/changelog.gz")
if(GUI)
    list(APPEND expected
        "${bin}/ravelin2"
        "${PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/ravelin2.1.gz"
        "${data}/mime/packages/ravelin2.xml"
        "${data}/ravelin2/ini/battle.ini"
        "${data}/ravelin2/ini/battlefs.ini"
        "${data}/ravelin2/ini/mission.ini"
        "${data}/ravelin2/ini/mission1.ini"
        "${data}/ravelin2/help/MainHelp.html"
        "${data}/applications/${APP_ID}.desktop"
        "${data}/icons/hicolor/scalable/apps/${APP_ID}.svg"
        "${data}/metainfo/${APP_ID}.metainfo.xml")
endif()
foreach(path IN LISTS expected)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

if(GUI)
    # The program looks for its data at ../share/ravelin2 beside the executable.
    file(RELATIVE_PATH data_from_bin "${bin}" "${data}/ravelin2")
    if(NOT data_from_bin STREQUAL "../share/ravelin2")
        message(FATAL_ERROR "the data folder is ${data_from_bin} from the programs")
    endif()
    # The desktop entry starts an installed program and names the installed icon.
    file(STRINGS "${data}/applications/${APP_ID}.desktop" exec REGEX "^Exec=")
    file(STRINGS "${data}/applications/${APP_ID}.desktop" icon REGEX "^Icon=")
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
    if(NOT EXISTS "${bin}/${exec}" OR NOT icon STREQUAL "Icon=${APP_ID}")
        message(FATAL_ERROR "desktop entry: Exec=${exec}, ${icon}")
    endif()
endif()

if(EXISTS "${FIXTURE}")
    execute_process(COMMAND "${bin}/ravelin2-cli" campaigns list "${FIXTURE}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "GDI1\nNOD1\n")
        message(FATAL_ERROR "installed ravelin2-cli: status ${status}\n${output}${errors}")
    endif()
else()
    message("The real campaign file ${FIXTURE} is absent: the installed ravelin2-cli is not run.")
endif()
