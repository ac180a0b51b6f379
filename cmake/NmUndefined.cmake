# Shared by the link-level checks (run with cmake -P): the undefined symbols
# of a static library as a list of nm's lines. Further arguments go to nm
# (-A names each line's member, -C demangles). NM names the tool, nm if unset.
if(NOT NM)
  set(NM nm)
endif()

function(nm_undefined_lines archive out)
  execute_process(COMMAND ${NM} ${ARGN} --undefined-only ${archive}
    OUTPUT_VARIABLE undefined
    ERROR_VARIABLE nm_error
    RESULT_VARIABLE nm_result)
  if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${archive}: ${nm_error}")
  endif()
  string(REPLACE ";" "," undefined "${undefined}")
  string(REPLACE "\n" ";" lines "${undefined}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
