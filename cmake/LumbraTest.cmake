# lumbra_add_test(<name> SOURCES <files...> LIBS <libs...> [UI_FREE])
#
# One GoogleTest program per tested file or concern. UI_FREE marks the tests of
# the UI-free libraries; scripts/test runs those again under the sanitizers.
# Tests write their logs and registry into the build tree, never into $HOME.
find_package(GTest REQUIRED)
include(GoogleTest)

function(lumbra_add_test name)
  cmake_parse_arguments(T "UI_FREE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(labels all)
  if(T_UI_FREE)
    list(APPEND labels uifree)
  endif()
  set(state ${CMAKE_BINARY_DIR}/test-state/${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${labels}"
      TIMEOUT 300
      ENVIRONMENT "LUMBRA_LOG_DIR=${state}/log;LUMBRA_REGISTRY=${state}/registry.ini;LUMBRA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
