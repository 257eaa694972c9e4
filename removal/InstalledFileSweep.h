#pragma once

#include <string>

// Deletes the family's installed files and folders in catalogue order. Every
// deletion is tried once and its outcome ignored; nothing is shown.
//   windowsDir   - the Windows directory, without a trailing separator
//   printerName  - the selected printer, already deleted from the spooler
//   printerCount - entries in the printer list when the removal began
void SweepInstalledFiles(const std::string& windowsDir, const std::string& printerName,
                         int printerCount);
