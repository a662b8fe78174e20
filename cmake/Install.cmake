# `cmake --install`: the game in the prefix layout (bin/fruitmerge finds share/fruitmerge beside
# it), with its desktop entry, icons and AppStream metainfo; and the Tulvex kit as a CMake package
# for makers' own games (find_package(Tulvex CONFIG), target Tulvex::tulvex).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FRUITMERGE_APP_ID "com.tulvex.fruitmerge")
# Where the makers publish the game, its screenshots (docs/screenshot-*.png) beside it.
set(FRUITMERGE_HOMEPAGE "https://tulvex.com/fruitmerge" CACHE STRING "The game's home page")

# --- The game (component "game": what the Debian package holds)
install(TARGETS fruitmerge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/" DESTINATION ${CMAKE_INSTALL_DATADIR}/fruitmerge
  COMPONENT game PATTERN "README.md" EXCLUDE)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/${FRUITMERGE_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
configure_file("${CMAKE_SOURCE_DIR}/packaging/linux/${FRUITMERGE_APP_ID}.metainfo.xml.in"
  "${CMAKE_BINARY_DIR}/packaging/${FRUITMERGE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${FRUITMERGE_APP_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The icons are drawn by the asset generator as part of the build (a build step, not a test: it
# runs without the tests' guard).
set_property(TARGET fruitmerge-assetgen PROPERTY CROSSCOMPILING_EMULATOR "")
set(fm_icon_dir "${CMAKE_BINARY_DIR}/packaging/icons")
set(fm_icons)
foreach(size 16 24 32 48 64 128 192 256 512)
  list(APPEND fm_icons "${fm_icon_dir}/hicolor/${size}x${size}/apps/${FRUITMERGE_APP_ID}.png")
endforeach()
add_custom_command(OUTPUT ${fm_icons}
  COMMAND fruitmerge-assetgen --icons "${fm_icon_dir}"
  DEPENDS fruitmerge-assetgen
  COMMENT "Drawing the application icons"
  VERBATIM)
add_custom_target(fruitmerge-icons ALL DEPENDS ${fm_icons})
install(DIRECTORY "${fm_icon_dir}/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game)

# --- The kit (component "kit"): its libraries, the runtime it runs on, and their headers.
set(fm_kit_include "${CMAKE_INSTALL_INCLUDEDIR}/tulvex")
foreach(lib platform tulvex)
  # Headers are included by their path from the tree's root ("Tulvex/...", "platform/..."):
  # the installed headers keep that layout under include/tulvex. In the build tree a library
  # passes on only the include folders it was given (its staged headers, not the source root),
  # so what links it sees no more of the tree than it does. What the build tree alone needs
  # (where its assets lie) stays out of the package.
  get_target_property(includes ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set(build_includes)
  foreach(dir ${includes})
    list(APPEND build_includes "$<BUILD_INTERFACE:${dir}>")
  endforeach()
  get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
  set(kept)
  if(defs)
    foreach(d ${defs})
      list(APPEND kept "$<BUILD_INTERFACE:${d}>")
    endforeach()
  endif()
  set_target_properties(${lib} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${build_includes};$<INSTALL_INTERFACE:${fm_kit_include}>"
    INTERFACE_COMPILE_DEFINITIONS "${kept}")
endforeach()
set_target_properties(platform PROPERTIES EXPORT_NAME runtime OUTPUT_NAME tulvex-runtime)
install(TARGETS platform tulvex EXPORT TulvexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
include(cmake/KitSharedLibrary.cmake)
foreach(dir platform Tulvex)
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}" DESTINATION ${fm_kit_include} COMPONENT kit
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT TulvexTargets NAMESPACE Tulvex:: FILE TulvexTargets.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tulvex COMPONENT kit)
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/TulvexConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/packaging/TulvexConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tulvex)
# The kit's own version, not the game's.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/packaging/TulvexConfigVersion.cmake"
  VERSION ${TULVEX_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/packaging/TulvexConfig.cmake"
  "${CMAKE_BINARY_DIR}/packaging/TulvexConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tulvex COMPONENT kit)
