#include "removal/PrinterDriverRemoval.h"

#include <new>
#include <vector>

#include <windows.h>
#include <winspool.h>

namespace {

// The spooler environment of the machine's own processor when this is a
// 32-bit process on a 64-bit Windows (WoW64); nullptr otherwise.
const char* NativeEnvironmentUnderWow64() {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return nullptr;
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "Windows x64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "Windows ARM64";
    case PROCESSOR_ARCHITECTURE_IA64:
        return "Windows IA64";
    default:
        return nullptr;
    }
}

// Whether `environment` (nullptr: this program's own) lists a driver named
// `driverName`. A list that cannot be read counts as listing it: the caller
// then tries the deletion, or reports the driver as left.
bool DriverListed(const char* environment, const std::string& driverName) {
    LPSTR env = const_cast<LPSTR>(environment);
    try {
        DWORD needed = 0, count = 0;
        EnumPrinterDriversA(nullptr, env, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        if (!EnumPrinterDriversA(nullptr, env, 1, buffer.data(), needed, &needed, &count))
            return true;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (drivers[i].pName && driverName == drivers[i].pName) return true;
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    }
}

bool DeleteDriverIn(const char* environment, const std::string& driverName) {
    return DeletePrinterDriverA(nullptr, const_cast<LPSTR>(environment),
                                const_cast<LPSTR>(driverName.c_str())) != FALSE;
}

}  // namespace

bool DeleteFamilyDriver(const std::string& driverName) {
    const bool ownDeleted = DeleteDriverIn(nullptr, driverName);
    const char* native = NativeEnvironmentUnderWow64();
    if (!native) return ownDeleted;

    // Under WoW64 a family printer runs on the native environment's driver;
    // deleting only the 32-bit one would leave the family half removed.
    bool nativeDeleted = false;
    if (DriverListed(native, driverName)) {
        if (!DeleteDriverIn(native, driverName)) return false;
        nativeDeleted = true;
    }
    if (ownDeleted) return true;
    // The driver may have been in the native environment only.
    return nativeDeleted && !DriverListed(nullptr, driverName);
}
