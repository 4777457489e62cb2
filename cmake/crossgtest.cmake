# A cross build finds no GoogleTest built for its target, so it builds
# Debian's source copy (/usr/src/googletest, from libgtest-dev) with the
# cross compiler (it names its targets GTest::gtest and GTest::gtest_main);
# find_package(GTest) then takes them through the
# stand-in package file in crossgtest/.
set(googletest_source /usr/src/googletest)
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
  message(FATAL_ERROR "a cross build with tests needs GoogleTest's source in ${googletest_source} (libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/crossgtest CACHE PATH "" FORCE)
