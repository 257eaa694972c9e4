// A sample installation of the printer family inside a throwaway sandbox:
// printers and drivers through the real spooler, the family's files, data
// folders, registry branches and setup information files, and near-misses
// that the tool must leave alone. Used by the tests and by sample_install.exe.
#pragma once

#include <string>
#include <vector>

namespace sample {

// Driver names: two of the family, one of another maker.
inline const char* const kFamilyDriver = "QAL VuD 300dpi";
inline const char* const kFamilyDriver2 = "QEM VuD Color";
inline const char* const kOtherDriver = "Office Laser 5";

// Spooler: installs a driver (files copied into the driver directory) and a
// printer on port "FILE:". Both return the Win32 error code, 0 on success.
// `environment` nullptr: this program's own ("Windows NT x86" for a 32-bit
// program, also on a 64-bit Windows).
unsigned InstallDriver(const std::string& driverName, const char* environment = nullptr);
unsigned InstallPrinter(const std::string& printerName, const std::string& driverName);
void DeletePrinterIfPresent(const std::string& printerName);
void DeleteDriverIfPresent(const std::string& driverName);
// Deletes every printer, then the sample drivers: a clean spooler.
void ClearSpooler();
std::vector<std::string> PrinterNames();           // EnumPrintersA level 4, spooler order
std::vector<std::string> DriverNames(const char* environment = nullptr);  // EnumPrinterDriversA
std::string DriverOf(const std::string& printer);  // "" when it cannot be opened

// File system helpers (ANSI paths). WriteTextFile creates missing folders.
void WriteTextFile(const std::string& path, const std::string& bytes, unsigned attributes = 0);
void MakeFolder(const std::string& path);  // with missing parents
bool PathExists(const std::string& path);
void RemoveTree(const std::string& path);  // clears attributes first; for set-up and tidy-up

// Registry helpers under HKEY_LOCAL_MACHINE.
void MakeKey(const std::string& path, bool withValues = true);
bool KeyExists(const std::string& path);
void RemoveKeyTree(const std::string& path);

std::string WindowsDir();  // GetWindowsDirectoryA

// Every item of the family installation for the given printers (per-printer
// data folders on C: and on the Windows drive, registry branches, ".TPD"
// files), the catalogue files under `windowsDir`, the data root on C:, the
// spooler folders "w32x86", the family's "oem*.inf" files, and near-misses
// beside them. Printers and drivers are not touched here.
void InstallFamilyFiles(const std::string& windowsDir, const std::vector<std::string>& printers);

// Removes whatever InstallFamilyFiles made (and the near-misses).
void RemoveFamilyFiles(const std::string& windowsDir, const std::vector<std::string>& printers);

// What must be gone after the last family printer is removed, and what must
// stay (near-misses, other makers' items), as full paths or "HKLM\..." keys.
// The printers are taken as removed in the order given: the installed-file
// sweep runs only for the last one, so only its ".TPD" file goes.
struct Expectations {
    std::vector<std::string> gone;
    std::vector<std::string> kept;
};
Expectations FullRemovalExpectations(const std::string& windowsDir,
                                     const std::vector<std::string>& printers);

// A whole sample machine: the family driver with the given printers on it,
// one printer of another maker, and InstallFamilyFiles.
void InstallSampleMachine(const std::vector<std::string>& familyPrinters);

// Empties the spooler and removes the sample installation under the real
// Windows directory: the printers given, those whose registry branch or data
// folder is still there, and every ".TPD" file of the system folder.
void ClearSampleMachine(const std::vector<std::string>& printers = {});

// One line per printer, driver, file, folder and key of interest.
std::vector<std::string> Inventory();

}  // namespace sample
