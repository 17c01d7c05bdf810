# rv2_manual_page_text(PAGE VERSION OUT): the manual page rendered as text, in
# the variable OUT. man's warnings fail the check; lines become one and words
# broken by hyphenation (U+2010) are joined again; the page must name VERSION.
# Without man it prints SKIPPED and leaves OUT empty.
function(rv2_manual_page_text page version out)
    set(${out} "" PARENT_SCOPE)
    find_program(MAN man)
    if(NOT MAN)
        message("SKIPPED: man is not installed (Debian package man-db)")
        return()
    endif()
    set(ENV{MANWIDTH} 200)
    execute_process(COMMAND "${MAN}" --warnings -E UTF-8 -l "${page}"
        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "man -l ${page}: status ${status}\n${warnings}")
    endif()
    string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
    string(REPLACE "‐ " "" text "${text}")
    if(NOT text MATCHES "Ravelin 2 ${version}")
        message(FATAL_ERROR "the manual page does not name version ${version}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
