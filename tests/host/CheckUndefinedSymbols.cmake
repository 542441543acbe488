# cmake -D LIBRARY=path/to/Mirrowell.so -P CheckUndefinedSymbols.cmake
#
# A plug-in with an unresolved symbol links fine and then fails to load in the
# host, so the relocations are resolved here, the way the loader will.

if (NOT EXISTS "${LIBRARY}")
    message (FATAL_ERROR "No library at '${LIBRARY}'")
endif ()

find_program (LDD ldd REQUIRED)

execute_process (COMMAND "${LDD}" -r "${LIBRARY}"
                 RESULT_VARIABLE result
                 OUTPUT_VARIABLE output
                 ERROR_VARIABLE errors)

# ldd -r writes "undefined symbol: ..." lines to stderr.
set (report "${output}${errors}")

if (NOT result EQUAL 0 OR report MATCHES "undefined symbol|not found")
    message (FATAL_ERROR "ldd -r ${LIBRARY} (exit ${result}):\n${report}")
endif ()
