# System operations: command runner, file and folder removal, registry
# subtree removal, against the real processes, file system and registry of
# the sandbox.
qvud_test_helper(sysops_marker ${CMAKE_CURRENT_LIST_DIR}/../helpers/sysops_marker.cpp)
qvud_test_helper(sysops_wait_event ${CMAKE_CURRENT_LIST_DIR}/../helpers/sysops_wait_event.cpp)

qvud_test(sysops_tests
  ${CMAKE_CURRENT_LIST_DIR}/SysopsTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandRunnerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileRemovalTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryTreeTest.cpp
)
add_dependencies(sysops_tests sysops_marker hold_open sysops_wait_event)
