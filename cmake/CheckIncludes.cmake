# Refuses relative includes that climb out of a folder ("../engine/X.h"):
# they reach past the per-folder include links from the including file's own
# place, so a folder could use a header of a folder it does not link.
# Runs at configure time (included) and at build time (cmake -P) with
# SOURCE_DIR set; STAMP, when set, is touched on success.
file(GLOB_RECURSE check_files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(check_pattern "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
set(check_offenders)
foreach(check_file ${check_files})
  file(STRINGS ${check_file} check_hits REGEX "${check_pattern}" ENCODING UTF-8)
  if(NOT check_hits)
    continue()
  endif()
  # file(STRINGS) drops empty lines, so the line number comes from the text itself.
  file(READ ${check_file} check_text)
  string(REPLACE ";" "," check_text "${check_text}")
  string(REPLACE "\n" ";" check_lines "${check_text}")
  set(check_n 0)
  file(RELATIVE_PATH check_rel ${SOURCE_DIR} ${check_file})
  foreach(check_line IN LISTS check_lines)
    math(EXPR check_n "${check_n} + 1")
    if(check_line MATCHES "${check_pattern}")
      list(APPEND check_offenders "${check_rel}:${check_n}: ${check_line}")
    endif()
  endforeach()
endforeach()
if(check_offenders)
  list(JOIN check_offenders "\n  " check_list)
  message(FATAL_ERROR
    "Include a header by its folder (\"engine/X.h\"), never by a relative path:\n  ${check_list}")
endif()

# The engine runs without widgets. Its target does not link Qt Widgets, but
# <QtWidgets/QWidget> would still be found through Qt's common include
# directory; such an include in src/engine is refused here.
file(GLOB_RECURSE check_engine_files ${SOURCE_DIR}/src/engine/*.h ${SOURCE_DIR}/src/engine/*.cpp)
set(check_widget_pattern "^[ \t]*#[ \t]*include[ \t]*[\"<](QtWidgets|QtPrintSupport)[/\">]")
set(check_widget_offenders)
foreach(check_file ${check_engine_files})
  file(STRINGS ${check_file} check_hits REGEX "${check_widget_pattern}" ENCODING UTF-8)
  file(RELATIVE_PATH check_rel ${SOURCE_DIR} ${check_file})
  foreach(check_hit IN LISTS check_hits)
    list(APPEND check_widget_offenders "${check_rel}: ${check_hit}")
  endforeach()
endforeach()
if(check_widget_offenders)
  list(JOIN check_widget_offenders "\n  " check_list)
  message(FATAL_ERROR "The engine uses Qt Core and Gui only, no widgets:\n  ${check_list}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
