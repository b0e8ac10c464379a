# doroz_gtest(NAME SOURCES a.cpp b.cpp LIBS core sim)
function(doroz_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${DOROZ_THREAD_SAFETY_FLAGS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# doroz_qtest(NAME SOURCES a.cpp LIBS ui): a Qt Test executable run offscreen.
function(doroz_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DOROZ_CONFIG=${CMAKE_BINARY_DIR}/bin/doroz.ini")
endfunction()

# doroz_gtest_classic(NAME): runs the tests of NAME once more in the classic radio pacing
# (names prefixed "classic."), so the timing-sensitive suites pass in both pacings
# without running everything twice.
function(doroz_gtest_classic name)
  gtest_discover_tests(${name} TEST_PREFIX "classic." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "DOROZ_PACING=classic" LABELS classic)
endfunction()
