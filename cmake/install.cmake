# Installing (cmake --install, under any prefix) and the Debian package
# (cpack). Only the programs, the show's data, the manual pages, the desktop
# entry with its icon, the README and the licences are installed: nothing
# of the tests, the benchmarks or the build.

# The show's data and the icon, made at build time by the data tool.
set(install_made ${PROJECT_BINARY_DIR}/install-made)
set(show_data ${install_made}/data)
set(icon_dir ${install_made}/icon)
file(MAKE_DIRECTORY ${install_made})
add_custom_command(OUTPUT ${install_made}/data.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${show_data}
  COMMAND vorlix-data make ${show_data}
  COMMAND ${CMAKE_COMMAND} -E touch ${install_made}/data.stamp
  DEPENDS vorlix-data ${PROJECT_SOURCE_DIR}/tools/show.timeline
  COMMENT "Making the show's data to install"
  VERBATIM)
add_custom_command(OUTPUT ${icon_dir}/vorlix.png ${icon_dir}/vorlix.ico
  COMMAND vorlix-data icon ${icon_dir}
  DEPENDS vorlix-data
  COMMENT "Drawing the icon to install"
  VERBATIM)
# A sanitizer build is for tests, never installed: it skips the slow part.
if(VORLIX_SANITIZE)
  add_custom_target(vorlix_install_made DEPENDS ${install_made}/data.stamp ${icon_dir}/vorlix.png)
else()
  add_custom_target(vorlix_install_made ALL DEPENDS ${install_made}/data.stamp ${icon_dir}/vorlix.png)
endif()

install(TARGETS vorlix vorlix-data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${show_data}/ DESTINATION ${VORLIX_INSTALL_DATA_DIR})
install(FILES docs/man/vorlix.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES docs/man/vorlix-data.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/vorlix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${icon_dir}/vorlix.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES README.md LICENSE packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installing and packaging take the build as it stands: they build nothing
# (the whole build holds every test and benchmark).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The Debian package: vorlix_<version>_amd64.deb, its dependencies read
# from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vorlix authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show")
# The long description, under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Eight animated 3D scenes cut to their own music, played fullscreen with
OpenGL, or exported frame by frame into a video. Comes with the show's
data and with vorlix-data, the tool that makes it.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the vorlix authors")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Nothing but the binary package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
