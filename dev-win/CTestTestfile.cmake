# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/dev-win
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/dev-win/net_itests[1]_include.cmake")
include("/work/main/dev-win/ui_itests[1]_include.cmake")
include("/work/main/dev-win/update_itests[1]_include.cmake")
include("/work/main/dev-win/svc_itests[1]_include.cmake")
include("/work/main/dev-win/gateway_itests[1]_include.cmake")
add_test([=[core_tests]=] "wine" "/work/main/dev-win/core_tests.exe" "--gtest_color=no")
set_tests_properties([=[core_tests]=] PROPERTIES  TIMEOUT "900" _BACKTRACE_TRIPLES "/work/main/cmake/tests.cmake;77;add_test;/work/main/cmake/tests.cmake;86;zel_test_exe;/work/main/cmake/tests.cmake;0;;/work/main/CMakeLists.txt;101;include;/work/main/CMakeLists.txt;0;")
add_test([=[win_tests]=] "wine" "/work/main/dev-win/win_tests.exe" "--gtest_color=no")
set_tests_properties([=[win_tests]=] PROPERTIES  TIMEOUT "900" _BACKTRACE_TRIPLES "/work/main/cmake/tests.cmake;77;add_test;/work/main/cmake/tests.cmake;137;zel_test_exe;/work/main/cmake/tests.cmake;0;;/work/main/CMakeLists.txt;101;include;/work/main/CMakeLists.txt;0;")
add_test([=[devserver_start]=] "python3" "/work/main/tools/devserver/testctl.py" "start" "--state-dir" "/work/main/dev-win/devserver" "--https")
set_tests_properties([=[devserver_start]=] PROPERTIES  FIXTURES_SETUP "devserver" _BACKTRACE_TRIPLES "/work/main/cmake/tests.cmake;157;add_test;/work/main/cmake/tests.cmake;0;;/work/main/CMakeLists.txt;101;include;/work/main/CMakeLists.txt;0;")
add_test([=[devserver_stop]=] "python3" "/work/main/tools/devserver/testctl.py" "stop" "--state-dir" "/work/main/dev-win/devserver")
set_tests_properties([=[devserver_stop]=] PROPERTIES  FIXTURES_CLEANUP "devserver" _BACKTRACE_TRIPLES "/work/main/cmake/tests.cmake;158;add_test;/work/main/cmake/tests.cmake;0;;/work/main/CMakeLists.txt;101;include;/work/main/CMakeLists.txt;0;")
subdirs("googletest")
