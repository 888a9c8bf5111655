# GoogleTest for the unit tests, as GTest::gtest and GTest::gtest_main: the
# system's package (Debian: libgtest-dev), or, with SORVANE_GTEST_SOURCE_DIR,
# its sources (Debian: googletest, in /usr/src/googletest) built here for the
# target (the Windows cross build).
set(SORVANE_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest's source tree (holding googletest/); empty: the system's GTest")

if(SORVANE_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${SORVANE_GTEST_SOURCE_DIR}/googletest" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # GoogleTest's headers are not held to the project's warnings.
  foreach(target gtest gtest_main)
    get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${include_dirs}")
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
