# The Debian package: cpack -G DEB in the build tree. Its dependencies are those of the
# installed programs as dpkg-shlibdeps finds them.
set(CPACK_PACKAGE_NAME doroz)
set(CPACK_PACKAGE_VENDOR "Tessaworks")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for smart LED street lamps")
set(CPACK_PACKAGE_DESCRIPTION
  "Finds the street lamps in radio reach of a KRX-03 USB transceiver, shows their state,\n"
  "journal and energy counters, changes their settings and updates their firmware. With\n"
  "doroz-cli for whole streets at once and doroz-sim, a simulated transceiver.")
set(CPACK_PACKAGE_CONTACT "Doroz maintainers <doroz@tessaworks.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The udev rule takes effect once udev has read it again.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
