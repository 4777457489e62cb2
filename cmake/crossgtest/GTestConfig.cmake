# Stand-in package file of a cross build: the targets GTest::gtest and
# GTest::gtest_main are already made from source by cmake/crossgtest.cmake.
set(GTest_FOUND TRUE)
