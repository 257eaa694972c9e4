// Where the test programs and the build live, as Windows paths.
#pragma once

#include <string>

// The folder of the running test executable, with a trailing backslash;
// the program under test and the helper programs lie beside it.
std::string TestBinDir();
// The build folder, as a Windows path ("Z:\..."), from QVUD_BUILD_DIR.
std::string BuildDirForWindows();
