# The soak: many removals in a row in one sandbox. Not added to ctest (it
# runs for many minutes); scripts/soak.sh runs it in a sandbox of its own.
add_executable(soak_tests ${CMAKE_CURRENT_LIST_DIR}/SoakTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../e2e/StandInNet.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
target_link_libraries(soak_tests PRIVATE qvud_testsupport)
add_dependencies(soak_tests QVuDUnInstaller standin_net)
