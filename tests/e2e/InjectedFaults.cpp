/*
 * Fault-injecting replacements for LoadLibraryA, GetProcAddress and DeletePrinter. The first two
 * fail only for one library path or one export name and pass every other call on through gPatch's
 * original. The third fails on every call.
 */
#include "e2e/InjectedFaults.h"

#include <cstring>

#include "support/ImportPatch.h"

ImportPatch* gPatch = nullptr;

HMODULE WINAPI LoadLibraryRefused(LPCSTR name) {
    if (name && std::strcmp(name, "C:\\Windows\\System32\\setupapi.dll") == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<decltype(&LoadLibraryA)>(gPatch->original())(name);
}

FARPROC WINAPI GetProcAddressMissing(HMODULE module, LPCSTR name) {
    // An ordinal is no name to compare.
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && std::strcmp(name, "SetupUninstallOEMInfA") == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<decltype(&GetProcAddress)>(gPatch->original())(module, name);
}

BOOL WINAPI DeletePrinterRefused(HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
