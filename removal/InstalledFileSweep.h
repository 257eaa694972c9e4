#pragma once

#include <string>
#include <vector>

class RemovalPlan;

// Deletes the family's installed files and folders in catalogue order. Every
// deletion is tried once and its outcome ignored; nothing is shown.
//   windowsDir   - the Windows directory, without a trailing separator
//   printerName  - the selected printer, already deleted from the spooler
//   printerCount - entries in the printer list when the removal began
void SweepInstalledFiles(const std::string& windowsDir, const std::string& printerName,
                         int printerCount);

// The same for several printers removed in one run: the per-printer rows
// (the ".TPD" file, the data folder on C:) are taken for each of them, and
// the shared data folder goes when `printerCount` equals their number (all
// the family printers there were are gone).
void SweepInstalledFiles(const std::string& windowsDir, const std::vector<std::string>& printerNames,
                         int printerCount);

// Adds to `plan`, in catalogue order, every file and folder that exists now
// and that SweepInstalledFiles with the same arguments would remove, taking
// what `plan` already holds as gone. Deletes nothing.
void PlanInstalledFiles(const std::string& windowsDir, const std::vector<std::string>& printerNames,
                        int printerCount, RemovalPlan& plan);
