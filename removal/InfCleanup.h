#pragma once

#include <string>

#include <windows.h>

class TMemo;

// SetupUninstallOEMInfA of setupapi.dll.
using SetupUninstallOEMInfAProc = BOOL(WINAPI*)(PCSTR infFileName, DWORD flags, PVOID reserved);

// Uninstalls every "oem*.inf" of the Windows directory's "inf" folder whose
// text holds a family marker, loading each file into `textBuffer`. A refused
// uninstall is shown with its error code and the next file is handled; a file
// that cannot be read raises EFOpenError.
void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             TMemo& textBuffer);
