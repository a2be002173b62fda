# lumbra_add_test(<name> SOURCES <files...> LIBS <libs...> [UI_FREE])
#
# One GoogleTest program per tested file or concern. UI_FREE marks the tests of
# the UI-free libraries (label "uifree"); scripts/test runs those again under
# the sanitizers. Other tests carry the label "app". The shared main points
# logs and the registry into the build tree, never into $HOME.
find_package(GTest REQUIRED)
include(GoogleTest)

function(lumbra_add_test name)
  cmake_parse_arguments(T "UI_FREE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LUMBRA_TEST_STATE_DIR="${CMAKE_BINARY_DIR}/test-state/${name}"
    LUMBRA_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(T_UI_FREE)
    set(label uifree)
  else()
    set(label app)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
