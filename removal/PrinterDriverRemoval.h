// Deleting the family's printer driver from the local spooler.
#pragma once

#include <string>

// Deletes the printer driver `driverName` from the spooler's list, in this
// program's own environment (the environment argument left out: the
// caller's). A 32-bit program on a 64-bit Windows has "Windows NT x86" as
// its own environment, while the machine's printers use the drivers of its
// native one ("Windows x64"): there a driver of that name is deleted from
// the native environment as well. True when every deletion tried succeeded
// and the driver is gone from those environments; the driver's files are
// not touched.
bool DeleteFamilyDriver(const std::string& driverName);
