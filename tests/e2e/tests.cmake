# The whole program, started as a user would start it and driven from this
# process, with a stand-in net.exe whose exit codes the tests choose.
qvud_test_helper(standin_net ${CMAKE_CURRENT_LIST_DIR}/../helpers/standin_net.cpp)

qvud_test(e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalEndToEndTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalInjectedFaultsTest.cpp
)
add_dependencies(e2e_tests QVuDUnInstaller standin_net hold_open)

# The main job: a sample machine, the program, a button press per printer.
add_executable(main_job ${CMAKE_CURRENT_LIST_DIR}/MainJob.cpp ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp)
target_link_libraries(main_job PRIVATE qvud_testsupport)
add_dependencies(main_job QVuDUnInstaller standin_net sample_install)

# The console program QVuDRemove.exe: started as a deployment tool would
# start it, and its command logic run in this process where a fault must be
# injected.
qvud_test(console_tests
  ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleEndToEndTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleInjectedFaultsTest.cpp
)
add_dependencies(console_tests QVuDRemove QVuDUnInstaller standin_net hold_open)
