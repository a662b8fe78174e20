# Each library sees only the folders it may include from. A library's headers are staged under
# build/include/<library>/ as symbolic links that keep their paths from the source root (so
# "platform/engine/Engine.h" stays the include), and that folder is the library's one public
# include folder. An include that goes the wrong way (platform/ reaching into game/, say) then
# names a file that is not on the include path, and the build fails.

set(FM_STAGING_ROOT "${CMAKE_BINARY_DIR}/include")

# Links the source folder `dir` (relative to the source root) into the staging folder `stage`.
function(fm_stage_folder stage dir)
  get_filename_component(parent "${stage}/${dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${dir}" "${stage}/${dir}" SYMBOLIC)
endfunction()

# Links single headers (paths relative to the source root) into the staging folder `stage`.
function(fm_stage_headers stage)
  foreach(header ${ARGN})
    get_filename_component(parent "${stage}/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${header}" "${stage}/${header}" SYMBOLIC)
  endforeach()
endfunction()

# A fresh staging folder for `name`, in `out_var`.
function(fm_new_stage name out_var)
  set(stage "${FM_STAGING_ROOT}/${name}")
  file(REMOVE_RECURSE "${stage}")
  file(MAKE_DIRECTORY "${stage}")
  set(${out_var} "${stage}" PARENT_SCOPE)
endfunction()

# The headers of the source tree that `roots` include, directly or through each other, among
# those whose path starts with `prefix`: what a seam of a few headers necessarily shows.
function(fm_header_closure out_var prefix)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST done)
      continue()
    endif()
    list(APPEND done "${header}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${header}")
    file(STRINGS "${CMAKE_SOURCE_DIR}/${header}" lines REGEX "^#include \"${prefix}")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND todo "${included}")
    endforeach()
  endwhile()
  set(${out_var} ${done} PARENT_SCOPE)
endfunction()
