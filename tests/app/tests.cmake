qvud_test(app_tests
  app/DiscoveryTest.cpp
  app/MainWindowTest.cpp
  app/ResourcesTest.cpp
)
add_dependencies(app_tests QVuDUnInstaller)
