# The installed program: executable, desktop entry, icons, AppStream data, and
# the Debian package built from the same rules (`cpack`, `make package`).

set(APP_RELEASE_DATE "2026-12-12" CACHE STRING "Date of this release (YYYY-MM-DD)")

install(TARGETS zeraduvir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(DIST_OUT ${CMAKE_BINARY_DIR}/dist)
configure_file(${CMAKE_SOURCE_DIR}/dist/zeraduvir.desktop.in ${DIST_OUT}/${APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/zeraduvir.metainfo.xml.in ${DIST_OUT}/${APP_ID}.metainfo.xml @ONLY)
install(FILES ${DIST_OUT}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DIST_OUT}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the SVG as drawn, and PNG sizes rendered from it for desktops that
# want bitmaps.
set(ICON_SVG ${CMAKE_SOURCE_DIR}/dist/icons/zeraduvir.svg)
install(FILES ${ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ICON_PNGS)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${DIST_OUT}/icons/${size}/${APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_OUT}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ICON_SVG}
    DEPENDS ${ICON_SVG} VERBATIM)
  list(APPEND ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(zeraduvir_icons ALL DEPENDS ${ICON_PNGS})

# The manual page, the copyright file and the Debian changelog, compressed as
# Debian wants them (gzip -9n: no name or time stamp inside).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(PACKAGE_VERSION_FULL ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
execute_process(COMMAND date -u -R -d "${APP_RELEASE_DATE} 12:00:00 UTC"
  OUTPUT_VARIABLE CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/dist/zeraduvir.1.in ${DIST_OUT}/zeraduvir.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/changelog.Debian.in ${DIST_OUT}/changelog.Debian @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/copyright.in ${DIST_OUT}/copyright @ONLY)
find_program(GZIP gzip REQUIRED)
set(DOC_GZ)
foreach(doc zeraduvir.1 changelog.Debian)
  add_custom_command(OUTPUT ${DIST_OUT}/${doc}.gz
    COMMAND ${GZIP} -9nc ${DIST_OUT}/${doc} > ${DIST_OUT}/${doc}.gz
    DEPENDS ${DIST_OUT}/${doc})
  list(APPEND DOC_GZ ${DIST_OUT}/${doc}.gz)
endforeach()
add_custom_target(zeraduvir_docs ALL DEPENDS ${DOC_GZ})
install(FILES ${DIST_OUT}/zeraduvir.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DIST_OUT}/copyright ${DIST_OUT}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME zeraduvir)

if(BUILD_TESTING)
  # Installs into a scratch prefix and checks the result with the desktop's own validators.
  add_test(NAME InstalledFiles
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-install.sh ${CMAKE_BINARY_DIR} ${APP_ID})
  set_tests_properties(InstalledFiles PROPERTIES TIMEOUT 300)
  # The package's Depends bring in every library its programs link or load at their first call.
  add_test(NAME PackageDepends COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-package-depends.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(PackageDepends PROPERTIES TIMEOUT 300)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeraduvir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${APP_COMPANY})
set(CPACK_PACKAGE_CONTACT "${APP_COMPANY} <${APP_DEFAULT_SENDER}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${APP_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Browse folders of JPEG, TIFF, PNG, GIF, BMP, PCX, PSD and WBMP images, collect
pages in an ordered basket and write them as one multipage TIFF or PDF file.
Also edits EXIF and IPTC attributes, captures the screen and scans from SANE
scanners.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${APP_HOME_URL}")
# Libraries the executables link are found by dpkg-shlibdeps; Qt's extra image
# format plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(PACKAGE_DEPENDS qt6-image-formats-plugins)
# The libraries loaded at their first call (cmake/LazyLibrary.cmake): no
# executable names them, so their packages come from their declarations.
get_property(late_libraries GLOBAL PROPERTY LATE_LIBRARIES)
foreach(entry ${late_libraries})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 2 package)
  list(APPEND PACKAGE_DEPENDS ${package})
endforeach()
list(REMOVE_DUPLICATES PACKAGE_DEPENDS)
list(JOIN PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
