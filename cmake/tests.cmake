# Test executables: one per folder under tests/.
#   tests/core  portable unit tests (native and Windows builds)
#   tests/win   Windows unit tests (files, data protection, windows)
#   tests/itest integration tests against the substitute server (Windows)
#   tests/ui    tests of the real windows, driven through their messages (Windows)
#   tests/update self-update: signatures, download, script (Windows; keys made at configure time)
#   tests/update_native  signature checks against OpenSSL (native only)
#   tests/svc   process supervisor tests with the stand-in program (Windows)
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

# The shared support is compiled once: one library for the tests of the
# portable core, one (Windows) for the tests of windows and servers.
add_library(zeltestcore STATIC ${ZEL_CORE_TEST_SUPPORT} ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cc)
target_include_directories(zeltestcore PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(zeltestcore PUBLIC ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(zeltestcore PUBLIC zelcore ${ZEL_GTEST})
if(WIN32)
  add_library(zeltestwin STATIC ${ZEL_TEST_SUPPORT} ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cc)
  target_include_directories(zeltestwin PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(zeltestwin PUBLIC ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(zeltestwin PUBLIC zelwin ${ZEL_GTEST})
endif()

function(zel_test_exe name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(dir STREQUAL "core")
    target_link_libraries(${name} PRIVATE zeltestcore)
  else()
    target_link_libraries(${name} PRIVATE zeltestwin)
  endif()
  if(WIN32)
    target_link_libraries(${name} PRIVATE zelwin zelupdatekey_test ${ZEL_GTEST})
    if(dir STREQUAL "itest" OR dir STREQUAL "ui" OR dir STREQUAL "update")
      # Integration and window tests: one Wine process per test, so a test
      # that hangs or crashes takes only itself down. They share the
      # substitute server and the settings file beside the executables, so
      # they run one at a time.
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                           EXTRA_ARGS --gtest_color=no
                           PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED devserver TIMEOUT 300)
    elseif(dir STREQUAL "svc")
      # Supervisor tests launch the stand-in program: one Wine process per
      # test, no substitute server. One at a time: some steer which process
      # id a launch gets, and the ids come from one pool for every program of
      # the run's Wine server.
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                           EXTRA_ARGS --gtest_color=no PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

zel_test_exe(core_tests core)
if(NOT WIN32)
  # The signature decisions against OpenSSL's ECDSA (tests only; the product
  # uses the system's cryptography on Windows).
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  add_executable(update_native_tests ${CMAKE_SOURCE_DIR}/tests/update_native/signature_openssl_test.cpp
                                     ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cc)
  target_include_directories(update_native_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(update_native_tests PRIVATE zelcore OpenSSL::Crypto ${ZEL_GTEST})
  target_compile_definitions(update_native_tests PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(update_native_tests DISCOVERY_TIMEOUT 60)
endif()
if(WIN32)
  # Update keys of the test build: throwaway pairs made here, never a release
  # key. The test executables and a console build for end-to-end tests
  # (zelwall_testkey) trust "release"; "other" signs what must be refused.
  set(ZEL_UPDATE_TEST_KEYS ${CMAKE_BINARY_DIR}/update-keys)
  foreach(pair release other)
    if(NOT EXISTS ${ZEL_UPDATE_TEST_KEYS}/${pair}.pub.b64)
      file(MAKE_DIRECTORY ${ZEL_UPDATE_TEST_KEYS})
      execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/tools/sign_release.sh keygen
                              ${ZEL_UPDATE_TEST_KEYS}/${pair}
                      OUTPUT_QUIET RESULT_VARIABLE keygen_status)
      if(NOT keygen_status EQUAL 0)
        message(FATAL_ERROR "could not make the test update key ${pair}")
      endif()
    endif()
  endforeach()
  file(READ ${ZEL_UPDATE_TEST_KEYS}/release.pub.b64 ZEL_UPDATE_TEST_KEY)
  string(STRIP "${ZEL_UPDATE_TEST_KEY}" ZEL_UPDATE_TEST_KEY)
  zel_update_key(zelupdatekey_test "${ZEL_UPDATE_TEST_KEY}")

  add_executable(zelwall_testkey WIN32 ${CMAKE_SOURCE_DIR}/app/app_main_win.cpp
                                       ${CMAKE_SOURCE_DIR}/res/zelwall.rc)
  target_include_directories(zelwall_testkey PRIVATE ${CMAKE_BINARY_DIR}/generated
                                                     ${CMAKE_SOURCE_DIR}/res)
  target_link_libraries(zelwall_testkey PRIVATE zelwin zelupdatekey_test)
  target_link_options(zelwall_testkey PRIVATE -municode -mwindows)

  # A stand-in for a new build (version resource 1.9.0): writes a marker when
  # started and gives the console's sign of a build that is up. Signed with
  # both test keys after every build.
  set(ZEL_UPDATE_STANDIN_SOURCES ${CMAKE_SOURCE_DIR}/tests/standins/update_standin_main_win.cpp
                                 ${CMAKE_SOURCE_DIR}/update/update_signal_win.cpp)
  add_executable(update_standin WIN32 ${ZEL_UPDATE_STANDIN_SOURCES}
                                      ${CMAKE_SOURCE_DIR}/tests/standins/update_standin.rc)
  target_include_directories(update_standin PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(update_standin PRIVATE -static -municode -mwindows)
  set(sign ${CMAKE_SOURCE_DIR}/tools/sign_release.sh)
  add_custom_command(TARGET update_standin POST_BUILD
    COMMAND bash ${sign} sign $<TARGET_FILE:update_standin> ${ZEL_UPDATE_TEST_KEYS}/release.key
            ${ZEL_UPDATE_TEST_KEYS}/update_standin.release.sig
    COMMAND bash ${sign} sign $<TARGET_FILE:update_standin> ${ZEL_UPDATE_TEST_KEYS}/other.key
            ${ZEL_UPDATE_TEST_KEYS}/update_standin.other.sig
    VERBATIM)
  # The same stand-in as an older build (version resource 1.8.7), genuinely
  # signed with the release key: an update must refuse it.
  add_executable(update_standin_old WIN32 ${ZEL_UPDATE_STANDIN_SOURCES}
                 ${CMAKE_SOURCE_DIR}/tests/standins/update_standin_old.rc)
  target_include_directories(update_standin_old PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(update_standin_old PRIVATE -static -municode -mwindows)
  add_custom_command(TARGET update_standin_old POST_BUILD
    COMMAND bash ${sign} sign $<TARGET_FILE:update_standin_old> ${ZEL_UPDATE_TEST_KEYS}/release.key
            ${ZEL_UPDATE_TEST_KEYS}/update_standin_old.release.sig
    VERBATIM)

  zel_test_exe(win_tests win)
  # A library beside the test programs: whether one of a given name is found there.
  add_library(zel_probe_library SHARED ${CMAKE_SOURCE_DIR}/tests/standins/probe_library_win.cpp)
  set_target_properties(zel_probe_library PROPERTIES PREFIX "")
  target_link_options(zel_probe_library PRIVATE -static -static-libgcc)
  add_dependencies(win_tests zel_probe_library)
  zel_test_exe(net_itests itest)
  zel_test_exe(ui_itests ui)
  zel_test_exe(update_itests update)
  # Stand-in for the supervised programs (tests only), beside the test executables.
  add_executable(zel_standin ${CMAKE_SOURCE_DIR}/tests/standins/standin_main_win.cpp)
  target_link_libraries(zel_standin PRIVATE ws2_32)
  target_link_options(zel_standin PRIVATE -municode -static -static-libgcc -static-libstdc++)
  zel_test_exe(svc_itests svc)
  foreach(t svc_itests ui_itests)
    if(TARGET ${t})
      add_dependencies(${t} zel_standin)
    endif()
  endforeach()
  zel_test_exe(gateway_itests gateway)
  # Reads a process's working set, handles and threads and drives the
  # console's first windows, for the soak script (tools/soak_events.sh).
  add_executable(procstat_win ${CMAKE_SOURCE_DIR}/tools/procstat_win.cpp)
  target_link_libraries(procstat_win PRIVATE psapi)
  target_link_options(procstat_win PRIVATE -static)
  # Reads a file's owner and access list, for the installer check (tools/test_installer.sh).
  add_executable(file_rights_win ${CMAKE_SOURCE_DIR}/tools/file_rights_win.cpp)
  target_link_libraries(file_rights_win PRIVATE advapi32)
  target_link_options(file_rights_win PRIVATE -municode -static)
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
  if(TARGET update_itests)
    add_dependencies(update_itests zelwall update_standin update_standin_old)
  endif()
  if(TARGET ui_itests)
    # The update flow runs the console that trusts the test key and serves the stand-in.
    add_dependencies(ui_itests zelwall_testkey update_standin update_standin_old)
  endif()
endif()
