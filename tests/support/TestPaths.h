// Where the test programs and the build live, as Windows paths.
#pragma once

#include <string>

// The folder of the running test executable, with a trailing backslash;
// the program under test and the helper programs lie beside it.
std::string TestBinDir();
// The build folder, as a Windows path ("Z:\..."), from QVUD_BUILD_DIR.
std::string BuildDirForWindows();
// The bin folder of the i686 build, with a trailing backslash: from
// QVUD_I686_BUILD_DIR when set, otherwise "build-i686" beside the build
// folder.
std::string I686BinDirForWindows();
