# Test executables: one per folder under tests/.
#   tests/core  portable unit tests (native and Windows builds)
#   tests/win   Windows unit tests (files, data protection, windows)
#   tests/itest integration tests against the substitute server (Windows)
#   tests/ui    tests of the real windows, driven through their messages (Windows)
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZEL_GTEST gtest)
  include(GoogleTest)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(ZEL_GTEST GTest::gtest)
endif()

file(GLOB ZEL_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
if(NOT WIN32)
  list(FILTER ZEL_TEST_SUPPORT EXCLUDE REGEX "_win\\.cpp$")
endif()
# Tests for the core link the portable library only.
set(ZEL_CORE_TEST_SUPPORT ${ZEL_TEST_SUPPORT})
list(FILTER ZEL_CORE_TEST_SUPPORT EXCLUDE REGEX "_win\\.cpp$")

function(zel_test_exe name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(dir STREQUAL "core")
    set(support ${ZEL_CORE_TEST_SUPPORT})
  else()
    set(support ${ZEL_TEST_SUPPORT})
  endif()
  add_executable(${name} ${srcs} ${support} ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cc)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(WIN32)
    target_link_libraries(${name} PRIVATE zelwin ${ZEL_GTEST})
    target_compile_definitions(${name} PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(dir STREQUAL "itest" OR dir STREQUAL "ui")
      # Integration and window tests: one Wine process per test, so a test
      # that hangs or crashes takes only itself down. They share the
      # substitute server and the settings file beside the executables, so
      # they run one at a time.
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                           EXTRA_ARGS --gtest_color=no
                           PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED devserver TIMEOUT 300)
    elseif(dir STREQUAL "gateway")
      # Gateway tests: one Wine process per test, each with its own stand-in
      # model server; one at a time, as some of them need port 1235.
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                           EXTRA_ARGS --gtest_color=no PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
    else()
      # Unit tests: one CTest test per executable, all cases in one Wine process.
      add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
      set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    endif()
  else()
    target_link_libraries(${name} PRIVATE zelcore ${ZEL_GTEST})
    target_compile_definitions(${name} PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

zel_test_exe(core_tests core)
if(WIN32)
  zel_test_exe(win_tests win)
  zel_test_exe(net_itests itest)
  zel_test_exe(ui_itests ui)
  zel_test_exe(gateway_itests gateway)
  # Runs the gateway alone, for the load script (tools/gateway_load.sh).
  add_executable(gateway_host ${CMAKE_SOURCE_DIR}/tools/gateway_host_win.cpp)
  target_link_libraries(gateway_host PRIVATE zelwin)
  # The substitute server for the integration tests: started once for the run
  # (plain HTTP, plus HTTPS with a throwaway authority trusted for the run only).
  set(devctl ${CMAKE_SOURCE_DIR}/tools/devserver/testctl.py)
  set(devstate ${CMAKE_BINARY_DIR}/devserver)
  add_test(NAME devserver_start COMMAND python3 ${devctl} start --state-dir ${devstate} --https)
  add_test(NAME devserver_stop COMMAND python3 ${devctl} stop --state-dir ${devstate})
  set_tests_properties(devserver_start PROPERTIES FIXTURES_SETUP devserver)
  set_tests_properties(devserver_stop PROPERTIES FIXTURES_CLEANUP devserver)
  foreach(t net_itests ui_itests)
    if(TARGET ${t})
      add_dependencies(${t} zelwall)
    endif()
  endforeach()
endif()
