// Stand-ins for the system calls that the fault tests of the removal run put
// in this executable's import table (support/ImportPatch.h).
#pragma once

#include <windows.h>

class ImportPatch;

// The patch in force: stand-ins that let other calls through pass them on
// to its original.
extern ImportPatch* gPatch;

// LoadLibraryA that refuses the Setup API library (ERROR_MOD_NOT_FOUND).
HMODULE WINAPI LoadLibraryRefused(LPCSTR name);
// GetProcAddress that has no SetupUninstallOEMInfA (ERROR_PROC_NOT_FOUND).
FARPROC WINAPI GetProcAddressMissing(HMODULE module, LPCSTR name);
// DeletePrinter that refuses every printer (ERROR_ACCESS_DENIED).
BOOL WINAPI DeletePrinterRefused(HANDLE printer);
