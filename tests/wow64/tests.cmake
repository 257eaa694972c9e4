# The 32-bit program on a 64-bit Windows (WoW64): built for i686 only, and
# its tests skip themselves unless the prefix is a 64-bit one.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  qvud_test(wow64_tests
    ${CMAKE_CURRENT_LIST_DIR}/Wow64Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../e2e/StandInNet.cpp
  )
  add_dependencies(wow64_tests QVuDUnInstaller standin_net)
endif()
