#include "support/TestPaths.h"

#include <cstdlib>

#include <windows.h>

std::string TestBinDir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string BuildDirForWindows() {
    const char* unixDir = std::getenv("QVUD_BUILD_DIR");
    if (!unixDir || !*unixDir) return TestBinDir();
    std::string dir = std::string("Z:") + unixDir;
    for (char& c : dir)
        if (c == '/') c = '\\';
    if (dir.back() != '\\') dir += '\\';
    return dir;
}
