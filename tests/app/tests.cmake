qvud_test(app_tests
  app/DiscoveryTest.cpp
  app/MainWindowTest.cpp
  app/ResourcesTest.cpp
  app/ImageHeaderTest.cpp
)
add_dependencies(app_tests QVuDUnInstaller)
