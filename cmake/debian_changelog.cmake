# Writes CHANGELOG.md as a Debian changelog, for the package's changelog.gz.
# Each "## VERSION - YYYY-MM-DD" heading becomes an entry, its "- " items its
# lines. Arguments: INPUT, OUTPUT, PACKAGE, MAINTAINER.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) - ([0-9]+-[0-9]+-[0-9]+)$")
        set(version "${CMAKE_MATCH_1}")
        # Debian wants the RFC 5322 date, with its day of the week.
        execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
            OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${INPUT}: cannot read the date of ${version}")
        endif()
        string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    elseif(trailer AND line MATCHES "^- (.*)$")
        string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(trailer AND line MATCHES "^  +(.*)$")
        string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
if(NOT trailer)
    message(FATAL_ERROR "${INPUT} has no \"## VERSION - DATE\" entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${text}${trailer}")
