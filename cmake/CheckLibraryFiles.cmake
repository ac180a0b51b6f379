# Fails when a C library's functions are called from an engine file other than
# that library's own: each library stays behind one file (and its handle
# closers in LibraryHandles.cpp), so a change of library touches one place.
# Run with cmake -P, ARCHIVE set to the engine's static library and NM to nm;
# OUTSIDE, when given, lists (comma-separated) the other layers' static
# libraries, which call none of these libraries at all.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/NmUndefined.cmake)
# Each library: the pattern of its symbols and the object files allowed to call it.
set(libraries FreeImage libtiff libvips Exiv2)
set(FreeImage_symbols "^FreeImage_")
set(FreeImage_files FreeImageCodec.cpp.o LibraryHandles.cpp.o)
set(libtiff_symbols "^_?TIFF")
set(libtiff_files TiffCodec.cpp.o TiffWriting.cpp.o LibraryHandles.cpp.o)
# GLib and GObject come in with libvips and are called for its images only.
set(libvips_symbols "^(vips_|g_)")
set(libvips_files VipsCodec.cpp.o VipsEditing.cpp.o LibraryHandles.cpp.o)
# Exiv2 is C++: its functions, and the type information and virtual tables
# of its classes, by their mangled names.
set(Exiv2_symbols "^_Z(NK?|T[ISV]N)5Exiv2")
set(Exiv2_files Exiv2Metadata.cpp.o Exiv2Writing.cpp.o Exiv2TiffDirectories.cpp.o)


nm_undefined_lines(${ARCHIVE} archive_lines -A)
set(offenders)
foreach(library IN LISTS libraries)
  set(allowed ${${library}_files})
  set(seen FALSE)
  foreach(line IN LISTS archive_lines)
    # archive:member: U symbol
    if(NOT line MATCHES "^[^:]*:([^:]+):[ \t]+U[ \t]+(.+)$")
      continue()
    endif()
    set(member "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    if(NOT symbol MATCHES "${${library}_symbols}")
      continue()
    endif()
    if(member IN_LIST allowed)
      set(seen TRUE)
    else()
      list(APPEND offenders "${member} calls ${library} (${symbol})")
    endif()
  endforeach()
  # A pattern that matches nothing in the library's own file checks nothing.
  if(NOT seen)
    message(FATAL_ERROR "${ARCHIVE}: no ${library} symbol (${${library}_symbols}) in ${allowed}; is it the engine?")
  endif()
endforeach()
# The other layers reach these libraries through the engine only.
string(REPLACE "," ";" outside "${OUTSIDE}")
foreach(other IN LISTS outside)
  nm_undefined_lines(${other} other_lines -A)
  foreach(line IN LISTS other_lines)
    if(NOT line MATCHES "^[^:]*:([^:]+):[ \t]+U[ \t]+(.+)$")
      continue()
    endif()
    set(member "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    foreach(library IN LISTS libraries)
      if(symbol MATCHES "${${library}_symbols}")
        get_filename_component(other_name ${other} NAME)
        list(APPEND offenders "${other_name}: ${member} calls ${library} (${symbol})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(REMOVE_DUPLICATES offenders)
  list(JOIN offenders "\n  " offender_list)
  message(FATAL_ERROR "A C library called outside its own file (${ARCHIVE}):\n  ${offender_list}")
endif()
