# Fails when a source file includes a header of a module its module does not
# link: the include-level form of "dependencies point down only". Every module
# sees the whole of src/ on its include path, so the compiler alone would let
# a ground-floor file include one from the floors above.
#
#   cmake -DMAP=<layering map> -DROOT=<source folder> [-DSTAMP=<file>] -P check-layering.cmake
#
# The map, written by src/CMakeLists.txt from the targets' links, has one line
# per module folder (relative to src/, "." for the program's own files at its
# top): "folder=allowed;allowed;…", where the
# allowed folders are its own and those of the modules it links. An include
# "a/b/c.h" belongs to the module whose folder is the longest prefix of it;
# includes of no module folder (system, generated, same folder) are not judged.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MAP OR NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DMAP=<map> -DROOT=<src> [-DSTAMP=<file>] -P check-layering.cmake")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(STRINGS "${MAP}" map_lines)
set(folders "")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^([^=]*)=(.*)$")
    set(folder "${CMAKE_MATCH_1}")
    list(APPEND folders "${folder}")
    string(MAKE_C_IDENTIFIER "m_${folder}" key)
    set(${key} "${CMAKE_MATCH_2}")
  endif()
endforeach()
# Longest folders first: "webview/gtk" before "webview".
list(SORT folders ORDER DESCENDING)

# The module folder that holds `path` (relative to src/), or "" for none.
function(owner_of path out)
  foreach(folder IN LISTS folders)
    if(folder STREQUAL ".")
      continue()
    endif()
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h" "${ROOT}/*.cc"
     "${ROOT}/*.hpp" "${ROOT}/*.in")
list(SORT sources)
set(failures "")
foreach(source IN LISTS sources)
  get_filename_component(dir "${source}" DIRECTORY)
  # A file at the top of src/ belongs to the program.
  if(dir STREQUAL "")
    set(module ".")
  else()
    owner_of("${source}" module)
    if(module STREQUAL "")
      list(APPEND failures "${source}: in no module folder of the map")
      continue()
    endif()
  endif()
  string(MAKE_C_IDENTIFIER "m_${module}" key)
  set(allowed "${${key}}")
  file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    owner_of("${header}" target)
    if(target STREQUAL "" OR target STREQUAL module)
      continue()
    endif()
    if(NOT target IN_LIST allowed)
      if(module STREQUAL ".")
        set(name "the program")
      else()
        set(name "${module}/")
      endif()
      list(APPEND failures
           "${source}: includes \"${header}\", but ${name} does not link the module of ${target}/")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes against the layering (link the module, or move the code down):\n  ${text}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
