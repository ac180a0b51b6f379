# Fails when a C library's functions are called from an engine file other than
# that library's own: each library stays behind one file (and its handle
# closers in LibraryHandles.cpp), so a change of library touches one place.
# Run with cmake -P, ARCHIVE set to the engine's static library and NM to nm.
cmake_minimum_required(VERSION 3.16)
if(NOT NM)
  set(NM nm)
endif()
# Each library: the pattern of its symbols and the object files allowed to call it.
set(libraries FreeImage libtiff libvips)
set(FreeImage_symbols "^FreeImage_")
set(FreeImage_files FreeImageCodec.cpp.o LibraryHandles.cpp.o)
set(libtiff_symbols "^_?TIFF")
set(libtiff_files TiffCodec.cpp.o TiffWriting.cpp.o LibraryHandles.cpp.o)
# GLib and GObject come in with libvips and are called for its images only.
set(libvips_symbols "^(vips_|g_)")
set(libvips_files VipsCodec.cpp.o VipsEditing.cpp.o LibraryHandles.cpp.o)
# Not held yet, still called from other files:
#  Exiv2: ImageCore.cpp, ImageDocuments.cpp, ImageMetadata.cpp, ImageMetadataWrite.cpp,
#         IptcTimes.cpp, MetadataModel.cpp, PsdResources.cpp, TiffExifDirectories.cpp,
#         TiffWriting.cpp, XmpCounterparts.cpp (and metadata/MetadataWriter.cpp outside the engine).
execute_process(COMMAND ${NM} -A --undefined-only ${ARCHIVE}
  OUTPUT_VARIABLE archive_undefined
  ERROR_VARIABLE archive_nm_error
  RESULT_VARIABLE archive_nm_result)
if(NOT archive_nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}: ${archive_nm_error}")
endif()
string(REPLACE ";" "," archive_undefined "${archive_undefined}")
string(REPLACE "\n" ";" archive_lines "${archive_undefined}")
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
if(offenders)
  list(REMOVE_DUPLICATES offenders)
  list(JOIN offenders "\n  " offender_list)
  message(FATAL_ERROR "A C library called outside its own file (${ARCHIVE}):\n  ${offender_list}")
endif()
