/*
 * Checks for the sandbox mark, a string value under HKEY_LOCAL_MACHINE. Any failure to read it
 * counts as not being in a sandbox.
 */
#include "support/SandboxGuard.h"

#include <windows.h>

bool InThrowawaySandbox(std::string* why) {
    char value[1024] = {};
    DWORD size = sizeof value;
    // RRF_RT_REG_SZ accepts only a string value, so a mark of any other type fails the check.
    LONG status = RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\QVuDUnInstallerTests",
                               "ThrowawaySandbox", RRF_RT_REG_SZ, nullptr, value, &size);
    if (status != ERROR_SUCCESS) {
        if (why)
            *why = "this is not a throwaway test sandbox (HKLM\\Software\\QVuDUnInstallerTests"
                   "\\ThrowawaySandbox is missing). These tests create and delete printers, "
                   "drivers, registry keys and system files; run them through ctest, which "
                   "makes a sandbox Wine prefix with tests/sandbox/sandbox.sh.";
        return false;
    }
    return true;
}
