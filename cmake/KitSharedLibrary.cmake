# The kit as a shared library too (Tulvex::tulvex_shared, libtulvex.so): the kit and its runtime
# in one file, for hosts that load plugins or link C. Installed, like the static libraries,
# without debug information unless -DTULVEX_INSTALL_DEBUG=ON. Included by Install.cmake.
option(TULVEX_INSTALL_DEBUG "Install the kit's libraries with their debug information" OFF)

# The kit's own version, from the header that the C interface reports it from.
file(STRINGS "${CMAKE_SOURCE_DIR}/Tulvex/TulvexVersion.h" tulvex_version_line
  REGEX "^#define TULVEX_VERSION \"")
string(REGEX REPLACE ".*\"([0-9]+\\.[0-9]+\\.[0-9]+)\".*" "\\1" TULVEX_VERSION
  "${tulvex_version_line}")
string(REGEX MATCH "^[0-9]+" TULVEX_VERSION_MAJOR "${TULVEX_VERSION}")

# Whole archives go into the shared library, so their code must be position-independent;
# without semantic interposition the static builds inline as they did.
set_target_properties(platform tulvex PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(platform PRIVATE -fno-semantic-interposition)
target_compile_options(tulvex PRIVATE -fno-semantic-interposition)

file(WRITE "${CMAKE_BINARY_DIR}/tulvex_shared_empty.cpp" "")
add_library(tulvex_shared SHARED "${CMAKE_BINARY_DIR}/tulvex_shared_empty.cpp")
add_dependencies(tulvex_shared tulvex platform)
target_link_options(tulvex_shared PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:tulvex>"
  "$<TARGET_FILE:platform>" "LINKER:--no-whole-archive")
set_property(TARGET tulvex_shared PROPERTY LINK_DEPENDS
  "$<TARGET_FILE:tulvex>;$<TARGET_FILE:platform>")
target_link_libraries(tulvex_shared PRIVATE box2d::box2d PkgConfig::SDL2 Threads::Threads
  OpenSSL::Crypto ${CMAKE_DL_LIBS})
target_link_libraries(tulvex_shared INTERFACE nlohmann_json::nlohmann_json)
target_include_directories(tulvex_shared INTERFACE
  "$<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>" "$<INSTALL_INTERFACE:${fm_kit_include}>")
set_target_properties(tulvex_shared PROPERTIES OUTPUT_NAME tulvex VERSION ${TULVEX_VERSION}
  SOVERSION ${TULVEX_VERSION_MAJOR})
install(TARGETS tulvex_shared EXPORT TulvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit NAMELINK_COMPONENT kit)

if(NOT TULVEX_INSTALL_DEBUG)
  foreach(lib platform tulvex tulvex_shared)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${lib}>\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT kit)
  endforeach()
endif()
