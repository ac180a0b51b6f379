# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "Release")
  file(REMOVE_RECURSE
  "CMakeFiles/zeraduvir-bench_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/zeraduvir-bench_autogen.dir/ParseCache.txt"
  "CMakeFiles/zeraduvir_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/zeraduvir_autogen.dir/ParseCache.txt"
  "CMakeFiles/zeraduvir_core_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/zeraduvir_core_autogen.dir/ParseCache.txt"
  "zeraduvir-bench_autogen"
  "zeraduvir_autogen"
  "zeraduvir_core_autogen"
  )
endif()
