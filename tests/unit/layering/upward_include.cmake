# A copy of the sources where the URL parser, on the ground floor, includes
# the platform window's header: the check must name that include and fail.
cmake_minimum_required(VERSION 3.25)

function(check_tree expect_failure)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${MAP} -DROOT=${WORK} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure)
    if(status EQUAL 0)
      message(FATAL_ERROR "url/ including shell/platform.h passed the check")
    endif()
    if(NOT err MATCHES "url/url\\.cpp: includes \"shell/platform\\.h\", but url/ does not link")
      message(FATAL_ERROR "the check failed without naming the include:\n${err}")
    endif()
  elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "the unchanged sources failed the check:\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(COPY "${SRC}/" DESTINATION "${WORK}")
check_tree(FALSE)

file(READ "${WORK}/url/url.cpp" text)
file(WRITE "${WORK}/url/url.cpp" "#include \"shell/platform.h\"\n${text}")
check_tree(TRUE)
file(REMOVE_RECURSE "${WORK}")
