// What the removal run takes for each printer it removed: the printer's
// registry branch and its data folder on the Windows drive.
#pragma once

#include <string>

class RemovalPlan;

// Deletes "SOFTWARE\QAL\DriverInf\<printer>" under HKEY_LOCAL_MACHINE and
// "<drive of the Windows directory>\QEM\DriverInf\<printer>". Outcomes are
// not reported; a name that would lead out of the branch or the data root is
// not used.
void RemovePerPrinterData(const std::string& printerName);

// Adds to `plan` the branch ("registry", as "HKLM\...") and the data folder
// ("data-folder") that RemovePerPrinterData would delete, those that exist now.
void PlanPerPrinterData(const std::string& printerName, RemovalPlan& plan);
