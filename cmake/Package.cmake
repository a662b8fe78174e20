# `make package`: a Debian package of the game (the "game" install component) made by CPack.
set(CPACK_PACKAGE_NAME "fruitmerge")
set(CPACK_PACKAGE_VENDOR "Tulvex")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Casual fruit-merge puzzle game")
set(CPACK_PACKAGE_CONTACT "Tulvex <games@tulvex.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The font is opened by its path and libcurl when the first web request is made, neither linked:
# shlibdeps cannot see them. 7.85 brought the protocol list the requests set.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libcurl4 (>= 7.85.0)")
# fruitmerge-balance runs on Python and draws its report's charts with Debian's Chart.js.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, libjs-chart.js")
# Debian keeps the licence of every package in its documentation folder.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT game)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
include(CPack)
