qvud_test(vcl_tests
  vcl/TextRulesTest.cpp
  vcl/SysUtilsTest.cpp
  vcl/ControlsTest.cpp
  vcl/ErrorBoxTest.cpp
  vcl/FormHandlerTest.cpp
)
