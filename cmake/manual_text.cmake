# Renders a manual page as plain UTF-8 text, without bold or underline.
# Arguments: GROFF, PAGE, OUTPUT.
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${PAGE}"
    OUTPUT_FILE "${OUTPUT}" ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff ${PAGE}:\n${warnings}")
endif()
