# Fails when the test program EXE has test functions that are not in
# FUNCTIONS (a comma-separated list), the ones CMake registered from its
# source: a test function that the source scan missed would never run.
#   cmake -DEXE=... -DFUNCTIONS=a,b -P check_functions.cmake
string(REPLACE "," ";" FUNCTIONS "${FUNCTIONS}")
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${EXE} -functions OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${rc})")
endif()
string(REGEX MATCHALL "[A-Za-z0-9_]+\\(\\)" listed "${out}")
set(missing)
foreach(entry IN LISTS listed)
  string(REPLACE "()" "" function "${entry}")
  if(NOT function IN_LIST FUNCTIONS)
    list(APPEND missing ${function})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${EXE}: not registered as tests: ${missing} (write each test function "
                      "as \"    void name() {\" on one line)")
endif()
message(STATUS "${EXE}: all test functions registered")
