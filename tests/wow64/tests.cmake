# The 32-bit program on a 64-bit Windows (WoW64). Built in both builds; its
# tests run only when the program is 32-bit in a 64-bit prefix.
qvud_test(wow64_tests
  ${CMAKE_CURRENT_LIST_DIR}/Wow64Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../e2e/StandInNet.cpp
)
add_dependencies(wow64_tests QVuDUnInstaller standin_net)
