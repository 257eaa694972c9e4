# The whole program, started as a user would start it and driven from this
# process, with a stand-in net.exe whose exit codes the tests choose.
qvud_test_helper(standin_net ${CMAKE_CURRENT_LIST_DIR}/../helpers/standin_net.cpp)

qvud_test(e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalEndToEndTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalInjectedFaultsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InjectedFaults.cpp
)
add_dependencies(e2e_tests QVuDUnInstaller standin_net hold_open)

# The main job: a sample machine, the program, a button press per printer.
# Before the window's run it shows the console program's list and plan.
add_executable(main_job ${CMAKE_CURRENT_LIST_DIR}/MainJob.cpp ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleProcess.cpp)
target_link_libraries(main_job PRIVATE qvud_testsupport)
add_dependencies(main_job QVuDUnInstaller QVuDRemove standin_net sample_install)

# docs/deployment.md, run as written against the console program; the test
# reads the file from the source tree.
qvud_test(deployment_tests
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeploymentDoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeploymentDocTest.cpp
)
add_dependencies(deployment_tests QVuDRemove standin_net)
set_property(TEST deployment_tests APPEND PROPERTY ENVIRONMENT "QVUD_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The console program QVuDRemove.exe: started as a deployment tool would
# start it, and its command logic run in this process where a fault must be
# injected.
qvud_test(console_tests
  ${CMAKE_CURRENT_LIST_DIR}/StandInNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleEndToEndTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleInjectedFaultsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InjectedFaults.cpp
)
add_dependencies(console_tests QVuDRemove QVuDUnInstaller standin_net hold_open)
