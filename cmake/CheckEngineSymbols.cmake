# Fails when the engine's archive calls into Qt Widgets: the engine must build
# and run in a program that has no widgets (a command-line tool, a worker).
# Run with cmake -P, ARCHIVE set to the engine's static library and NM to nm.
include(${CMAKE_CURRENT_LIST_DIR}/NmUndefined.cmake)
nm_undefined_lines(${ARCHIVE} engine_lines -C)
# The engine draws into QImage: an archive that lists no QImage was not read right.
if(NOT engine_lines MATCHES "QImage")
  message(FATAL_ERROR "${ARCHIVE}: no QImage among the undefined symbols; is it the engine?")
endif()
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
