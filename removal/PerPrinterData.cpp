#include "removal/PerPrinterData.h"

#include <windows.h>

#include "removal/PathContainment.h"
#include "sysops/GuardedRemoval.h"
#include "sysops/RegistryTree.h"
#include "vcl/SysUtils.h"

namespace {

const char* const kRegistryBranch = "SOFTWARE\\QAL\\DriverInf";

std::string WindowsDirectory() {
    char buffer[260] = {};
    GetWindowsDirectoryA(buffer, sizeof buffer);
    return buffer;
}

// The drive letter and colon that begin a path, or "" when it has none.
std::string DrivePart(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

}  // namespace

void RemovePerPrinterData(const std::string& printerName) {
    const LeadByteTable& lead = Sysutils::SystemLeadBytes();
    if (StaysInside(lead, kRegistryBranch, "\\" + printerName, "\\"))
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, (std::string(kRegistryBranch) + "\\" + printerName).c_str());

    const std::string dataRoot = DrivePart(WindowsDirectory()) + "\\" + "QEM" + "\\" + "DriverInf";
    if (StaysInside(lead, dataRoot, "\\" + printerName, "\\/"))
        GuardedDeleteFolderTree(dataRoot + "\\" + printerName);
}
