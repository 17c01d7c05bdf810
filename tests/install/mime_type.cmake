# Checks the shared-mime-info package: well-formed XML that update-mime-database
# takes without a word, and that makes a project file, by name or by content,
# application/x-ravelin2-project and not RealVideo.
# Arguments: XML, WORK.
find_program(XMLLINT xmllint)
find_program(UPDATE_MIME_DATABASE update-mime-database)
find_program(GIO gio)
if(NOT XMLLINT OR NOT UPDATE_MIME_DATABASE OR NOT GIO)
    message("SKIPPED: xmllint, update-mime-database or gio is not installed "
            "(Debian packages libxml2-utils, shared-mime-info, libglib2.0-bin)")
    return()
endif()

execute_process(COMMAND "${XMLLINT}" --noout "${XML}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xmllint ${XML}:\n${errors}")
endif()

# GIO reads the user's database first, then the system's, which holds RealVideo.
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(ENV{XDG_DATA_DIRS} "/usr/local/share:/usr/share")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${XML}" DESTINATION "${WORK}/data/mime/packages")
execute_process(COMMAND "${UPDATE_MIME_DATABASE}" "${WORK}/data/mime"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "update-mime-database (status ${status}):\n${output}")
endif()

string(ASCII 13 cr)
set(both "battle.ini${cr}\nbattlefs.ini${cr}\nnull${cr}\nnull${cr}\n")
set(neither "null${cr}\nnull${cr}\nnull${cr}\nnull${cr}\n")
foreach(case IN ITEMS "both.rv|${both}" "neither.rv|${neither}" "Project.RV|${both}"
        "project-without-extension|${neither}" "battle-ini-lines|battle.ini\nnull\n")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 content)
    file(WRITE "${WORK}/${name}" "${content}")
    execute_process(COMMAND "${GIO}" info -a standard::content-type "${WORK}/${name}"
        OUTPUT_VARIABLE info ERROR_VARIABLE info)
    if(NOT info MATCHES "standard::content-type: application/x-ravelin2-project")
        message(FATAL_ERROR "${name} is not a Ravelin 2 project to GIO:\n${info}")
    endif()
endforeach()
