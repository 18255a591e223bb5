# Warnings as errors on the project's own targets; call for every target we define.
function(zelvanto_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# The folders of src/ are layers, bottom to top. A library of one layer sees the headers of
# its own folder and of the folders below it only (a staged include folder of links), so an
# include that runs upward does not build.
set(ZELVANTO_LAYERS platform typelib base service jobs addin ui module)

# Sets `out` to the include folder of `layer`: links to src/<folder> for that layer and the
# ones below it.
function(zelvanto_layer_include_dir layer out)
  list(FIND ZELVANTO_LAYERS ${layer} top)
  if(top EQUAL -1)
    message(FATAL_ERROR "unknown layer ${layer}")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${dir})
  foreach(i RANGE ${top})
    list(GET ZELVANTO_LAYERS ${i} folder)
    if(NOT EXISTS ${dir}/${folder} AND EXISTS ${PROJECT_SOURCE_DIR}/src/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# A static library of one area; its sources are listed by the caller. Under src/ its layer
# is its folder's first name there; elsewhere (host, tools, tests) it sees every layer.
function(zelvanto_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH below_src ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(below_src MATCHES "^\\.\\.")
    set(includes ${PROJECT_SOURCE_DIR}/src)
  else()
    string(REGEX REPLACE "/.*" "" layer "${below_src}")
    zelvanto_layer_include_dir(${layer} includes)
  endif()
  target_include_directories(${name} PUBLIC ${includes} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  zelvanto_warnings(${name})
endfunction()
