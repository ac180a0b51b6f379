# Fails when the engine's archive calls into Qt Widgets: the engine must build
# and run in a program that has no widgets (a command-line tool, a worker).
# Run with cmake -P, ARCHIVE set to the engine's static library and NM to nm.
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -C --undefined-only ${ARCHIVE}
  OUTPUT_VARIABLE engine_undefined
  ERROR_VARIABLE engine_nm_error
  RESULT_VARIABLE engine_nm_result)
if(NOT engine_nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}: ${engine_nm_error}")
endif()
# The engine draws into QImage: an archive that lists no QImage was not read right.
if(NOT engine_undefined MATCHES "QImage")
  message(FATAL_ERROR "${ARCHIVE}: no QImage among the undefined symbols; is it the engine?")
endif()
string(REPLACE ";" "," engine_undefined "${engine_undefined}")
string(REPLACE "\n" ";" engine_lines "${engine_undefined}")
set(engine_offenders)
foreach(engine_line IN LISTS engine_lines)
  if(engine_line MATCHES "(^|[^A-Za-z0-9_])Q(Widget|Dialog|Application)([^A-Za-z0-9_]|$)")
    list(APPEND engine_offenders "${engine_line}")
  endif()
endforeach()
if(engine_offenders)
  list(REMOVE_DUPLICATES engine_offenders)
  list(JOIN engine_offenders "\n  " engine_list)
  message(FATAL_ERROR "The engine uses Qt Widgets (${ARCHIVE}):\n  ${engine_list}")
endif()
