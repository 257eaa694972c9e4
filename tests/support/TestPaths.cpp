/*
 * Finds the test and build folders as Windows paths: either the running executable's folder, or
 * host folders from environment variables mapped onto Wine's Z: drive.
 */
#include "support/TestPaths.h"

#include <cstdlib>

#include <windows.h>

std::string TestBinDir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

namespace {

// A host folder as a Windows path on drive Z:, with a trailing backslash.
std::string HostDirForWindows(const std::string& unixDir) {
    // Example: "/work/build" becomes "Z:\\work\\build\\".
    std::string dir = "Z:" + unixDir;
    for (char& c : dir)
        if (c == '/') c = '\\';
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

}  // namespace

std::string BuildDirForWindows() {
    const char* unixDir = std::getenv("QVUD_BUILD_DIR");
    if (!unixDir || !*unixDir) return TestBinDir();
    return HostDirForWindows(unixDir);
}

std::string I686BinDirForWindows() {
    const char* unixDir = std::getenv("QVUD_I686_BUILD_DIR");
    if (unixDir && *unixDir) return HostDirForWindows(unixDir) + "bin\\";
    std::string build = BuildDirForWindows();
    build.pop_back();  // the trailing backslash
    // Example: "Z:\\work\\build\\" loses its backslash, is cut after "Z:\\work\\" and gives
    // "Z:\\work\\build-i686\\bin\\".
    return build.substr(0, build.find_last_of('\\') + 1) + "build-i686\\bin\\";
}
