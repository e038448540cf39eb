# Compares each test executable's own list of test functions (-functions) with the functions
# registered with CTest (FUNCTIONS_DIR/<executable name>, written at configure time).
#   cmake -DFUNCTIONS_DIR=<dir> -DEXECUTABLES=<path;...> -P check_functions_registered.cmake
set(mismatches 0)
foreach(executable IN LISTS EXECUTABLES)
  get_filename_component(name ${executable} NAME)
  execute_process(COMMAND ${executable} -functions
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name} -functions failed (${status})")
    math(EXPR mismatches "${mismatches} + 1")
    continue()
  endif()
  string(REGEX REPLACE "\\(\\)\n" ";" listed "${listed}")
  list(REMOVE_ITEM listed "")
  file(READ ${FUNCTIONS_DIR}/${name} registered)
  if(NOT listed STREQUAL registered)
    message(SEND_ERROR "${name}: the executable has the test functions\n  ${listed}\n"
      "but CTest registered\n  ${registered}")
    math(EXPR mismatches "${mismatches} + 1")
  endif()
endforeach()
list(LENGTH EXECUTABLES count)
message(STATUS "${count} test executables checked, ${mismatches} with unregistered functions")
