# Checks that the manual page renders without warnings, names the version, and
# names every command and option that the help texts of ravelin2-cli name.
# Arguments: CLI, PAGE, VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page_text.cmake)
rv2_manual_page_text("${PAGE}" "${VERSION}" page)
if(page STREQUAL "")
    return()
endif()

set(help "")
foreach(words IN ITEMS "--help" "campaigns;--help" "ini;--help" "campaigns;check;--help"
        "campaigns;fix;--help")
    execute_process(COMMAND "${CLI}" ${words} RESULT_VARIABLE status OUTPUT_VARIABLE text)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ravelin2-cli ${words}: status ${status}")
    endif()
    string(APPEND help "${text}")
endforeach()

# Every "ravelin2-cli GROUP COMMAND" line, every option and every option value list.
string(REGEX MATCHALL "ravelin2-cli (campaigns|ini) [a-z]+" commands "${help}")
string(REGEX MATCHALL "--[a-z]+( [a-z0-9]+(\\|[a-z0-9]+)+)?" options "${help}")
list(REMOVE_DUPLICATES commands)
list(REMOVE_DUPLICATES options)
set(missing "")
foreach(phrase IN LISTS commands options)
    string(FIND "${page}" "${phrase}" at)
    if(at EQUAL -1)
        list(APPEND missing "${phrase}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "the manual page lacks what --help names: ${missing}")
endif()
