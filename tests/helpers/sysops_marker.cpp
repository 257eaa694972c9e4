// Stands in for a program that must not run (a planted "CMD.exe" or
// "net.exe"): appends its command line to "<its own path>.ran" and ends with
// exit code 77, so that a test sees both that it ran and how it was called.
#include <cstdio>
#include <string>

#include <windows.h>

int main() {
    char self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string record = std::string(self, length) + ".ran";
    if (FILE* file = std::fopen(record.c_str(), "ab")) {
        std::fputs(GetCommandLineA(), file);
        std::fputs("\n", file);
        std::fclose(file);
    }
    return 77;
}
