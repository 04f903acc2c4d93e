if(EXISTS "/work/main/dev-win/gateway_itests.exe")
  if(NOT EXISTS "/work/main/dev-win/gateway_itests[1]_tests.cmake" OR
     NOT "/work/main/dev-win/gateway_itests[1]_tests.cmake" IS_NEWER_THAN "/work/main/dev-win/gateway_itests.exe" OR
     NOT "/work/main/dev-win/gateway_itests[1]_tests.cmake" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    include("/usr/share/cmake-3.25/Modules/GoogleTestAddTests.cmake")
    gtest_discover_tests_impl(
      TEST_EXECUTABLE [==[/work/main/dev-win/gateway_itests.exe]==]
      TEST_EXECUTOR [==[wine]==]
      TEST_WORKING_DIR [==[/work/main/dev-win]==]
      TEST_EXTRA_ARGS [==[--gtest_color=no]==]
      TEST_PROPERTIES [==[RUN_SERIAL;TRUE;TIMEOUT;300]==]
      TEST_PREFIX [==[]==]
      TEST_SUFFIX [==[]==]
      TEST_FILTER [==[]==]
      NO_PRETTY_TYPES [==[FALSE]==]
      NO_PRETTY_VALUES [==[FALSE]==]
      TEST_LIST [==[gateway_itests_TESTS]==]
      CTEST_FILE [==[/work/main/dev-win/gateway_itests[1]_tests.cmake]==]
      TEST_DISCOVERY_TIMEOUT [==[120]==]
      TEST_XML_OUTPUT_DIR [==[]==]
    )
  endif()
  include("/work/main/dev-win/gateway_itests[1]_tests.cmake")
else()
  add_test(gateway_itests_NOT_BUILT gateway_itests_NOT_BUILT)
endif()
