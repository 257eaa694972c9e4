#include "removal/PerPrinterData.h"

#include <windows.h>

#include "removal/PathContainment.h"
#include "removal/RemovalPlan.h"
#include "sysops/GuardedRemoval.h"
#include "sysops/RegistryTree.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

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

// The printer's branch and data folder, each "" when the name would lead
// out of its root. The deletion and the plan take them from here alike.
struct PerPrinterPaths {
    std::string registryKey;
    std::string dataFolder;
};

PerPrinterPaths PathsOf(const std::string& printerName) {
    PerPrinterPaths paths;
    const LeadByteTable& lead = Sysutils::SystemLeadBytes();
    if (KeyStaysInside(lead, kRegistryBranch, "\\" + printerName))
        paths.registryKey = std::string(kRegistryBranch) + "\\" + printerName;

    const std::string dataRoot = DrivePart(WindowsDirectory()) + "\\" + "QEM" + "\\" + "DriverInf";
    if (StaysInside(lead, dataRoot, "\\" + printerName, "\\/"))
        paths.dataFolder = dataRoot + "\\" + printerName;
    return paths;
}

}  // namespace

void RemovePerPrinterData(const std::string& printerName) {
    const PerPrinterPaths paths = PathsOf(printerName);
    if (!paths.registryKey.empty()) DeleteRegistryTree(HKEY_LOCAL_MACHINE, paths.registryKey.c_str());
    if (!paths.dataFolder.empty()) GuardedDeleteFolderTree(paths.dataFolder);
}

void PlanPerPrinterData(const std::string& printerName, RemovalPlan& plan) {
    const PerPrinterPaths paths = PathsOf(printerName);
    UniqueRegKey key;
    if (!paths.registryKey.empty() &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, paths.registryKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
        plan.Add("registry", "HKLM\\" + paths.registryKey);
    // The deletion is skipped when a folder above the data folder is a link.
    if (!paths.dataFolder.empty() && GetFileAttributesA(paths.dataFolder.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !LinkAbove(paths.dataFolder) && !plan.Covers(paths.dataFolder))
        plan.Add("data-folder", paths.dataFolder);
}
