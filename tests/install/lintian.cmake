# Runs Debian's package checker on the package that debian_package built:
# every tag fails the test, down to the pedantic ones, except those that the
# package's own overrides explain. Arguments: WORK, BUILD_TYPE.
if(NOT BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    message("SKIPPED: a ${BUILD_TYPE} build is not what the package ships")
    return()
endif()
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message("SKIPPED: lintian is not installed (Debian package lintian)")
    return()
endif()
file(GLOB package "${WORK}/*.deb")
if(NOT package)
    message(FATAL_ERROR "no package in ${WORK}: debian_package builds it")
endif()
execute_process(COMMAND "${LINTIAN}" -EvIL +pedantic --fail-on error,warning,info,pedantic
        "${package}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR output MATCHES "(^|\n)[EWIPX]: ")
    message(FATAL_ERROR "lintian ${package} (status ${status}):\n${output}")
endif()
