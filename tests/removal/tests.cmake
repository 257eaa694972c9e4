# The removal stages: installed-file sweep, setup information cleanup and the
# containment check that guards paths built from printer names.

qvud_test(removal_tests
  ${CMAKE_CURRENT_LIST_DIR}/PathContainmentTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstalledFileSweepTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkSafetyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfCleanupTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportedAttributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleInstallTest.cpp
)
add_dependencies(removal_tests hold_open)
