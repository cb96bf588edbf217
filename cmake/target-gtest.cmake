# GoogleTest for a cross build: the PC's libgtest cannot link into target
# binaries, so build it from the sources Debian's googletest package installs
# and let find_package(GTest) resolve to these targets (GTest::gtest,
# GTest::gtest_main, GTest::gmock, GTest::gmock_main).
set(NANDPROG_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
if(NOT EXISTS ${NANDPROG_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${NANDPROG_GTEST_SOURCE_DIR}: install googletest")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${NANDPROG_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The sources are not ours: they build with their own warning flags.
foreach(t gtest gtest_main gmock gmock_main)
  get_target_property(opts ${t} COMPILE_OPTIONS)
  if(opts)
    list(REMOVE_ITEM opts -Werror)
    set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "${opts}")
  endif()
endforeach()

# A package file that only says "found": the targets above already exist.
set(NANDPROG_GTEST_PACKAGE_DIR ${CMAKE_BINARY_DIR}/target-gtest)
file(WRITE ${NANDPROG_GTEST_PACKAGE_DIR}/GTestConfig.cmake
  "# Generated: GoogleTest is built in this tree for the target.\nset(GTest_FOUND TRUE)\n")
set(GTest_DIR ${NANDPROG_GTEST_PACKAGE_DIR} CACHE PATH "GoogleTest built for the target" FORCE)
