# Runs the built ravelin2-cli on a copy of a real battle.ini and checks its
# exit statuses and outputs. Arguments: CLI, FIXTURE, WORK.
if(NOT EXISTS "${FIXTURE}")
    message("SKIPPED: the real campaign file ${FIXTURE} is absent (the shared fixtures "
        "folder lies beside the project)")
    return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${FIXTURE}" "${WORK}/battle.ini")
# The fixtures are read-only, and so is a copy of them; the tool refuses to replace those.
file(CHMOD "${WORK}/battle.ini" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(file "${WORK}/battle.ini")

function(expect expected_status expected_output)
    execute_process(COMMAND "${CLI}" ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL expected_status)
        message(FATAL_ERROR "ravelin2-cli ${ARGN}: status ${status}, expected ${expected_status}\n"
            "${output}${errors}")
    endif()
    string(FIND "${output}${errors}" "${expected_output}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "ravelin2-cli ${ARGN}: no \"${expected_output}\" in\n${output}${errors}")
    endif()
endfunction()

expect(0 "GDI1\nNOD1\n" campaigns list "${file}")
expect(0 "\"cdOption\": \"gdi\"" campaigns show "${file}" GDI1 --json)
expect(0 "" campaigns save "${file}" GDI1 --description "Café")
expect(0 "Café" ini get "${file}" GDI1 Description)
expect(0 "" campaigns save "${file}" GDI1 --set Side=0 --set "SideName=GDI")
expect(0 "Side:          0\nSideName:      GDI\n" campaigns show "${file}" GDI1)
expect(0 "" campaigns save "${file}" NEW1 --cd any --map new.map)
expect(0 "GDI1\nNOD1\nNEW1\n" campaigns list "${file}")
expect(0 "" campaigns remove "${file}" NOD1)
expect(0 "NEW1\n" ini get "${file}" Battles 2)
expect(1 "ravelin2-cli: Cannot open file" campaigns list "${WORK}/missing.ini")
expect(1 "ravelin2-cli: There is no key" ini get "${file}" GDI1 Missing)
expect(2 "usage: ravelin2-cli" campaigns)
expect(0 "usage: ravelin2-cli ini" ini --help)
