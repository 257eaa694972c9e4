/*
 * Builds and tears down a sample printer installation for tests: spooler drivers and printers,
 * files under the Windows system, spooler and inf folders, data folders on C: and on the Windows
 * drive, and keys under HKEY_LOCAL_MACHINE. InstallFamilyFiles lays out the items and
 * RemoveFamilyFiles deletes them. FullRemovalExpectations only lists which items a complete
 * removal should take away and which it should leave, for tests to compare. InstallSampleMachine
 * adds drivers and printers before the files. ClearSampleMachine gathers printer names from its
 * argument, the registry branch and the data folder before clearing the spooler and the files.
 * Inventory reports what currently exists as text lines, sorted within each folder and key.
 */
#include "sandbox/SampleInstall.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "vcl/TextRules.h"
#include "vcl/UniqueHandle.h"

namespace sample {

namespace {

// ---- Printer family layout ------------------------------------------------

const char* const kSystemFiles[] = {
    "MarkCodeLib.dll",   "QVuTqSv.exe",      "QVuK_PSV.exe",      "QVuGW.dll",
    "QvuHbCL.exe",       "QVuJoSV.exe",      "QVuPaDoc.exe",      "QVuPaPrt.exe",
    "QVuWatchSv.exe",    "QSimDeviceAPI.dll", "QSimDeviceAPIC.dll", "QalDeviceCLib.dll",
    "QalDeviceLib.dll",  "QalDeviceCLib.xml", "QSimDeviceAPIC.xml", "QalPm_D_U.dll",
    "QalPm_D.dll",       "QalPm_DS.dll",      "QalPm_DS_U.dll",
};
// Written to the w32x86\3 folder, and every one of them is expected gone.
const char* const kDriverFiles3[] = {"QVuD.dll", "QVuUI.dll", "QVuUNI.dll", "QVuD.INI"};
// Written into the package folder kPackage under w32x86; the whole folder is expected gone.
const char* const kPackageFiles[] = {"qalqal.inf", "QVuD.dll", "QVuUI.dll", "qalqal.cat"};

constexpr const char* kW32x86 = "\\system32\\spool\\drivers\\w32x86";
constexpr const char* kPackage = "\\qalqal_w2k300dpi_usbe2c8";
// Holds kDataFolder together with QEMREG.inf, which is expected gone, and Readme.txt, which is
// expected kept, so the root itself survives.
constexpr const char* kDataRoot = "C:\\QEM";
constexpr const char* kDataFolder = "C:\\QEM\\DriverInf";
constexpr const char* kRegistryBranch = "SOFTWARE\\QAL\\DriverInf";
// The other maker's data, key and printer are present so that a removal can be checked to leave
// them in place.
constexpr const char* kOtherMakerData = "C:\\OfficeLaser5";
constexpr const char* kOtherMakerKey = "SOFTWARE\\OfficeLaser5";
constexpr const char* kOtherPrinter = "Office Laser 5 Desk";

// Setup information files of the sample: names high enough to stay clear of
// whatever a test of its own puts there.
struct InfFile {
    const char* name;
    const char* text;
    // Zero leaves the file as written, because WriteTextFile sets attributes only when they are
    // non-zero.
    unsigned attributes;
    bool family;  // uninstalled by a complete removal
};
// Only oem8101 and oem8102 are family entries. The other four are expected kept, including oem8104
// and oem8105, whose section names match but which are read-only and hidden.
const InfFile kInfFiles[] = {
    {"oem8101.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; [QAL Vu Driver]\r\n", 0, true},
    {"oem8102.inf", "[Version]\r\nClass=Printer ; section [QEM Vu Driver] follows\r\n", 0, true},
    {"oem8103.inf", "[Version]\r\n[Office Laser Driver]\r\n", 0, false},
    {"oem8104.inf", "[Version]\r\n[QAL Vu Driver]\r\n", FILE_ATTRIBUTE_READONLY, false},
    {"oem8105.inf", "[Version]\r\n[QEM Vu Driver]\r\n", FILE_ATTRIBUTE_HIDDEN, false},
    {"oem8106.inf", "[Version]\r\n[qal vu driver]\r\n", 0, false},
};

// Appends ".TPD" to Copy(printer, 5, 100). The tests expect "QAL VuD 300dpi #2" to give "VuD
// 300dpi #2.TPD".
std::string PrinterPart(const std::string& printer) { return Copy(printer, 5, 100) + ".TPD"; }

// The first two characters of the path, so "D:\WINNT" gives "D:". The path must begin with a drive
// letter.
std::string DriveOf(const std::string& windowsDir) { return windowsDir.substr(0, 2); }

// For example, ("D:", "P") gives "D:\QEM\DriverInf\P". With "C:" the result lies inside
// kDataFolder.
std::string DataFolderOn(const std::string& drive, const std::string& printer) {
    return drive + "\\QEM\\DriverInf\\" + printer;
}

// Setting FILE_ATTRIBUTE_NORMAL drops the read-only and hidden bits so the path can later be
// overwritten or deleted. A failure, for example on a missing path, is ignored.
void ClearAttributes(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// WriteTextFile creates the folder and its Form subfolder as needed.
void MakePrinterData(const std::string& folder) {
    WriteTextFile(folder + "\\Setting.ini", "[Printer]\r\nTray=1\r\n");
    WriteTextFile(folder + "\\Form\\A4.frm", "A4");
}

// ---- Spooler --------------------------------------------------------------

std::string DriverDirectory(const char* environment = nullptr) {
    // A null environment asks for the current platform's driver directory. The result is an empty
    // string when the call fails.
    char buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<BYTE*>(buffer),
                                    sizeof(buffer), &needed))
        return std::string();
    return buffer;
}

// Each driver gets file names of its own, so removing one leaves the others'.
std::string DriverFileStem(const std::string& driverName) {
    // Strips blanks and '#', so "Office Laser 5 #2" gives "OfficeLaser52". Two names that differ
    // only in those characters share a stem.
    std::string stem;
    for (char c : driverName)
        if (c != ' ' && c != '#') stem += c;
    return stem;
}

// The first call passes no buffer and only learns the needed size; the second call fills the
// buffer. Printers are read at level 4 and drivers at level 1, and both levels carry the name. If
// the second call fails, the result is an empty list.
std::vector<std::string> EnumerateNames(bool printers, const char* environment = nullptr) {
    LPSTR env = const_cast<char*>(environment);
    DWORD needed = 0, count = 0;
    if (printers)
        EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0,
                      &needed, &count);
    else
        EnumPrinterDriversA(nullptr, env, 1, nullptr, 0, &needed, &count);
    // The extra byte keeps data() valid when nothing is needed.
    std::vector<BYTE> buffer(needed + 1);
    std::vector<std::string> names;
    if (printers) {
        if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(),
                           needed, &needed, &count))
            return names;
        // The buffer begins with count structures whose string pointers point later into the same
        // buffer, so the names are copied out before the buffer goes away.
        auto* info = reinterpret_cast<PRINTER_INFO_4A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pPrinterName);
    } else {
        if (!EnumPrinterDriversA(nullptr, env, 1, buffer.data(), needed, &needed, &count))
            return names;
        auto* info = reinterpret_cast<DRIVER_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pName);
    }
    return names;
}

// ---- Listings for the inventory ------------------------------------------

void ListTree(const std::string& folder, std::vector<std::string>& lines) {
    // Depth-first listing in which each folder line comes before its own contents. Entries are
    // ordered by name within each folder, and a missing folder adds nothing.
    WIN32_FIND_DATAA entry{};
    UniqueFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (!search) return;
    std::vector<std::pair<std::string, bool>> children;
    do {
        std::string name = entry.cFileName;
        // In a do-while loop, continue jumps to the condition, so the search still advances past
        // "." and "..".
        if (name == "." || name == "..") continue;
        children.emplace_back(name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(search.get(), &entry));
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        const std::string path = folder + "\\" + child.first;
        lines.push_back((child.second ? "folder " : "file ") + path);
        if (child.second) ListTree(path, lines);
    }
}

void ListMatches(const std::string& pattern, std::vector<std::string>& lines) {
    // Keeps everything up to and including the last backslash, so "C:\W\system32\*.TPD" gives
    // "C:\W\system32\". With no backslash, npos + 1 wraps to 0 and the prefix is empty.
    const std::string folder = pattern.substr(0, pattern.rfind('\\') + 1);
    WIN32_FIND_DATAA entry{};
    UniqueFindHandle search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search) return;
    std::vector<std::string> names;
    do {
        // Folders that match the pattern are skipped; only files are listed.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
    std::sort(names.begin(), names.end());
    for (const auto& name : names) lines.push_back("file " + folder + name);
}

std::vector<std::string> SubkeyNames(const std::string& path) {
    std::vector<std::string> names;
    // A key that cannot be opened yields an empty list, and RemoveFamilyFiles treats that the same
    // as a key with no subkeys.
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExA overwrites length with the name's length, so the length is reset for every
        // index.
        DWORD length = sizeof(name);
        // The loop ends at the first index that does not return ERROR_SUCCESS, which includes
        // ERROR_NO_MORE_ITEMS after the last subkey.
        if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Pre-order: a key's line comes before those of its subkeys, which are visited in sorted order.
void ListKeys(const std::string& path, std::vector<std::string>& lines) {
    if (!KeyExists(path)) return;
    lines.push_back("key HKLM\\" + path);
    for (const auto& name : SubkeyNames(path)) ListKeys(path + "\\" + name, lines);
}

}  // namespace

// ---- Spooler --------------------------------------------------------------

unsigned InstallDriver(const std::string& driverName, const char* environment) {
    // Returns 0 on success, otherwise the Win32 error of the step that failed.
    const std::string directory = DriverDirectory(environment);
    if (directory.empty()) return GetLastError();
    const std::string stem = DriverFileStem(driverName);
    std::string driverFile = stem + ".dll", uiFile = stem + "UI.dll", dataFile = stem + ".gpd";
    // Each file's placeholder content names the file. The driver info below gives only these bare
    // names.
    for (const std::string* file : {&driverFile, &uiFile, &dataFile})
        WriteTextFile(directory + "\\" + *file, "sample driver file " + *file);

    DRIVER_INFO_3A info{};
    info.cVersion = 3;
    info.pName = const_cast<char*>(driverName.c_str());
    info.pEnvironment = const_cast<char*>(environment);
    info.pDriverPath = const_cast<char*>(driverFile.c_str());
    info.pConfigFile = const_cast<char*>(uiFile.c_str());
    info.pDataFile = const_cast<char*>(dataFile.c_str());
    info.pDefaultDataType = const_cast<char*>("RAW");
    if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES))
        return GetLastError();
    return 0;
}

unsigned InstallPrinter(const std::string& printerName, const std::string& driverName) {
    PRINTER_INFO_2A info{};
    info.pPrinterName = const_cast<char*>(printerName.c_str());
    info.pPortName = const_cast<char*>("FILE:");
    info.pDriverName = const_cast<char*>(driverName.c_str());
    info.pPrintProcessor = const_cast<char*>("winprint");
    info.pDatatype = const_cast<char*>("RAW");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    UniquePrinterHandle printer(AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    // A printer that could not be added reports its error code; 0 means it was created.
    if (!printer) return GetLastError();
    return 0;
}

void DeletePrinterIfPresent(const std::string& printerName) {
    // Full access is requested because the handle is used to delete the printer.
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    UniquePrinterHandle printer;
    // A printer that cannot be opened, such as one that does not exist, is skipped silently.
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), printer.put(), &defaults)) return;
    DeletePrinter(printer.get());
}

void DeleteDriverIfPresent(const std::string& driverName) {
    // The result is ignored, so an unknown driver is not an error.
    DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(driverName.c_str()));
}

void ClearSpooler() {
    // Printers are deleted first so that no printer still names a driver that is about to be
    // deleted.
    for (const auto& printer : PrinterNames()) DeletePrinterIfPresent(printer);
    // The spooler leaves a deleted driver's files behind; they are the sample's.
    const std::string directory = DriverDirectory();
    for (const char* driver : {kFamilyDriver, kFamilyDriver2, kOtherDriver}) {
        DeleteDriverIfPresent(driver);
        if (directory.empty()) continue;
        const std::string stem = DriverFileStem(driver);
        // Each stem's files are removed from the driver directory, where InstallDriver writes
        // them, and from its \3 subfolder.
        for (const std::string& file : {stem + ".dll", stem + "UI.dll", stem + ".gpd"}) {
            RemoveTree(directory + "\\" + file);
            RemoveTree(directory + "\\3\\" + file);
        }
    }
}

std::vector<std::string> PrinterNames() { return EnumerateNames(true); }

std::vector<std::string> DriverNames(const char* environment) { return EnumerateNames(false, environment); }

std::string DriverOf(const std::string& printer) {
    // No access rights are requested, because the handle is only used to read the printer's
    // details.
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, 0};
    UniquePrinterHandle handle;
    if (!OpenPrinterA(const_cast<char*>(printer.c_str()), handle.put(), &defaults)) return "";
    DWORD needed = 0;
    // The first call only learns the size; the extra byte keeps data() valid when that size is
    // zero.
    GetPrinterA(handle.get(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    if (!GetPrinterA(handle.get(), 2, buffer.data(), needed, &needed)) return "";
    const auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    // The result is empty when the printer cannot be opened or read, or when it has no driver
    // name.
    return info->pDriverName ? info->pDriverName : "";
}

// ---- File system ----------------------------------------------------------

void MakeFolder(const std::string& path) {
    // Creates every prefix that ends at a backslash, plus the whole path. Starting at index 3
    // skips a root such as "C:\". For "C:\QEM\DriverInf" it creates "C:\QEM" and then
    // "C:\QEM\DriverInf". Failures for folders that already exist are ignored.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

void WriteTextFile(const std::string& path, const std::string& bytes, unsigned attributes) {
    MakeFolder(path.substr(0, path.rfind('\\')));
    ClearAttributes(path);  // a read-only or hidden twin of an earlier run
    // CREATE_ALWAYS truncates an existing file. If the file cannot be opened, nothing is written
    // and no attributes are set.
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The write is complete and the handle reset before any read-only or hidden bit is applied.
    file.reset();
    if (attributes != 0) SetFileAttributesA(path.c_str(), attributes);
}

bool PathExists(const std::string& path) {
    // Any readable attributes count, whether the path is a file or a folder.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path is left alone, so repeated removals are harmless.
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ClearAttributes(path);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileA(path.c_str());
        return;
    }
    std::vector<std::string> children;
    WIN32_FIND_DATAA entry{};
    {
        UniqueFindHandle search(FindFirstFileA((path + "\\*").c_str(), &entry));
        if (search) {
            do {
                std::string name = entry.cFileName;
                if (name != "." && name != "..") children.push_back(path + "\\" + name);
            } while (FindNextFileA(search.get(), &entry));
        }
    }
    // Children are emptied depth-first, so the folder is empty by the time RemoveDirectoryA runs.
    // Every failure is ignored.
    for (const auto& child : children) RemoveTree(child);
    RemoveDirectoryA(path.c_str());
}

// ---- Registry -------------------------------------------------------------

void MakeKey(const std::string& path, bool withValues) {
    UniqueRegKey key;
    // RegCreateKeyExA opens an existing key or creates it together with any missing parents.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        return;
    if (!withValues) return;
    const char text[] = "sample";
    const DWORD number = 1;
    // sizeof(text) includes the terminating null, so the stored string carries it.
    RegSetValueExA(key.get(), "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    RegSetValueExA(key.get(), "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
}

bool KeyExists(const std::string& path) {
    UniqueRegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

void RemoveKeyTree(const std::string& path) {
    // Both results are ignored, so a missing key is no error. RegDeleteKeyA also covers a key that
    // is still present after the tree deletion.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

std::string WindowsDir() {
    // The buffer is zeroed, so a failed call yields an empty string.
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, MAX_PATH);
    return buffer;
}

// ---- The family installation ------------------------------------------------

void InstallFamilyFiles(const std::string& windowsDir, const std::vector<std::string>& printers) {
    const std::string system32 = windowsDir + "\\system32\\";
    const std::string w32x86 = windowsDir + kW32x86;

    // Each file's content is its own name.
    for (const char* file : kSystemFiles) WriteTextFile(system32 + file, file);
    for (const auto& printer : printers) WriteTextFile(system32 + PrinterPart(printer), printer);
    // Only "QAL VuD 1.TPD" is expected gone. The read-only and hidden twins and the other maker's
    // file are expected kept.
    WriteTextFile(system32 + "QAL VuD 1.TPD", "tpd");
    WriteTextFile(system32 + "QAL VuD 2.TPD", "read-only twin", FILE_ATTRIBUTE_READONLY);
    WriteTextFile(system32 + "QAL VuD 3.TPD", "hidden twin", FILE_ATTRIBUTE_HIDDEN);
    WriteTextFile(system32 + "Office Laser 5.TPD", "other maker");

    // Per-printer data: registry branch, and data folders on C: and on the
    // Windows drive (the same folder when Windows lies on C:).
    for (const auto& printer : printers) {
        const std::string branch = std::string(kRegistryBranch) + "\\" + printer;
        MakeKey(branch);
        MakeKey(branch + "\\Setting");
        // The Tray key is created without values.
        MakeKey(branch + "\\Setting\\Tray", false);
        MakePrinterData(DataFolderOn("C:", printer));
        MakePrinterData(DataFolderOn(DriveOf(windowsDir), printer));
    }
    WriteTextFile(std::string(kDataFolder) + "\\QALVuInf\\QALVu.inf", "[QAL Vu Driver]");
    WriteTextFile(std::string(kDataFolder) + "\\DriverInf.log", "log");
    WriteTextFile(std::string(kDataRoot) + "\\QEMREG.inf", "[QEM Registry]");
    WriteTextFile(std::string(kDataRoot) + "\\Readme.txt", "stays with C:\\QEM");
    WriteTextFile(std::string(kOtherMakerData) + "\\Setting.ini", "other maker");
    MakeKey(kOtherMakerKey);

    // Spooler folders of the 32-bit driver.
    for (const char* file : kPackageFiles) WriteTextFile(w32x86 + kPackage + "\\" + file, file);
    WriteTextFile(w32x86 + "\\QALNP_A\\QALNP.dll", "np");
    WriteTextFile(w32x86 + "\\QALNP_A\\hidden.dat", "np", FILE_ATTRIBUTE_HIDDEN);
    WriteTextFile(w32x86 + "\\QALNP_A\\sub\\np.ini", "np");
    WriteTextFile(w32x86 + "\\x_QemNp\\QEMNP.dll", "np");
    // WriteTextFile creates the folder, so it can be hidden only after its file has been written.
    SetFileAttributesA((w32x86 + "\\x_QemNp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // These near misses are expected kept.
    WriteTextFile(w32x86 + "\\qal_np\\keep.dll", "near miss");
    WriteTextFile(w32x86 + "\\qalnp.dll", "near miss");
    for (const char* file : kDriverFiles3) WriteTextFile(w32x86 + "\\3\\" + file, file);
    // File names are one whatever their case: the family's file and its
    // near-miss in small letters need different names.
    WriteTextFile(w32x86 + "\\3\\QAL VuD 1.gpd", "family");
    WriteTextFile(w32x86 + "\\3\\QEM VuD Color.gpd", "family");
    WriteTextFile(w32x86 + "\\3\\qal vud 1.dat", "case");
    WriteTextFile(w32x86 + "\\3\\QAL VuD.dat", "no blank");
    WriteTextFile(w32x86 + "\\3\\QAL VuD 2.dat", "read-only twin", FILE_ATTRIBUTE_READONLY);
    WriteTextFile(w32x86 + "\\3\\QAL VuD 3.dat", "hidden twin", FILE_ATTRIBUTE_HIDDEN);
    WriteTextFile(w32x86 + "\\3\\OfficeLaser5.dll", "other maker");

    // Zero attributes leave the file as written.
    for (const InfFile& inf : kInfFiles)
        WriteTextFile(windowsDir + "\\inf\\" + inf.name, inf.text, inf.attributes);
}

void RemoveFamilyFiles(const std::string& windowsDir, const std::vector<std::string>& printers) {
    const std::string system32 = windowsDir + "\\system32\\";
    const std::string w32x86 = windowsDir + kW32x86;
    // Deletes both family and kept items; missing ones are skipped by RemoveTree.
    for (const char* file : kSystemFiles) RemoveTree(system32 + file);
    for (const auto& printer : printers) {
        RemoveTree(system32 + PrinterPart(printer));
        RemoveKeyTree(std::string(kRegistryBranch) + "\\" + printer);
    }
    for (const char* file : {"QAL VuD 1.TPD", "QAL VuD 2.TPD", "QAL VuD 3.TPD", "Office Laser 5.TPD"})
        RemoveTree(system32 + file);
    RemoveTree(kDataRoot);
    // When Windows lies on C:, RemoveTree(kDataRoot) has already removed this path, so this call
    // does nothing.
    RemoveTree(DriveOf(windowsDir) + "\\QEM");
    RemoveTree(kOtherMakerData);
    RemoveKeyTree(kOtherMakerKey);
    // The branch's parents were made for the sample; nothing else of the
    // sandbox lives there.
    if (SubkeyNames(kRegistryBranch).empty()) RemoveKeyTree("SOFTWARE\\QAL");

    RemoveTree(w32x86 + kPackage);
    // "\qalnp.dll" is a file; RemoveTree handles files and folders alike.
    for (const char* folder : {"\\QALNP_A", "\\x_QemNp", "\\qal_np", "\\qalnp.dll"})
        RemoveTree(w32x86 + folder);
    for (const char* file : kDriverFiles3) RemoveTree(w32x86 + "\\3\\" + file);
    for (const char* file : {"QAL VuD 1.gpd", "QEM VuD Color.gpd", "qal vud 1.dat", "QAL VuD.dat",
                             "QAL VuD 2.dat", "QAL VuD 3.dat", "OfficeLaser5.dll"})
        RemoveTree(w32x86 + "\\3\\" + file);

    for (const InfFile& inf : kInfFiles) RemoveTree(windowsDir + "\\inf\\" + inf.name);
}

Expectations FullRemovalExpectations(const std::string& windowsDir,
                                     const std::vector<std::string>& printers) {
    // Only paths are collected; nothing on disk or in the registry is touched. Registry items
    // carry an "HKLM\" prefix so callers can tell them from files.
    Expectations e;
    const std::string system32 = windowsDir + "\\system32\\";
    const std::string w32x86 = windowsDir + kW32x86;

    for (const char* file : kSystemFiles) e.gone.push_back(system32 + file);
    // The sweep runs once, for the last printer removed: the others' ".TPD"
    // files are named after printers it never hears of.
    for (std::size_t i = 0; i < printers.size(); ++i)
        (i + 1 == printers.size() ? e.gone : e.kept).push_back(system32 + PrinterPart(printers[i]));
    e.gone.push_back(system32 + "QAL VuD 1.TPD");
    e.kept.push_back(system32 + "QAL VuD 2.TPD");
    e.kept.push_back(system32 + "QAL VuD 3.TPD");
    e.kept.push_back(system32 + "Office Laser 5.TPD");

    for (const auto& printer : printers) {
        e.gone.push_back("HKLM\\" + std::string(kRegistryBranch) + "\\" + printer);
        e.gone.push_back(DataFolderOn("C:", printer));
        e.gone.push_back(DataFolderOn(DriveOf(windowsDir), printer));
    }
    e.gone.push_back(std::string(kDataFolder) + "\\QALVuInf");
    // The data folder is expected gone while kDataRoot stays, because Readme.txt is kept.
    e.gone.push_back(kDataFolder);
    e.gone.push_back(std::string(kDataRoot) + "\\QEMREG.inf");
    e.kept.push_back(std::string(kDataRoot) + "\\Readme.txt");
    e.kept.push_back(std::string(kOtherMakerData) + "\\Setting.ini");
    e.kept.push_back("HKLM\\" + std::string(kOtherMakerKey));

    e.gone.push_back(w32x86 + kPackage);
    e.gone.push_back(w32x86 + "\\QALNP_A");
    e.gone.push_back(w32x86 + "\\x_QemNp");
    e.kept.push_back(w32x86 + "\\qal_np");
    e.kept.push_back(w32x86 + "\\qalnp.dll");
    for (const char* file : kDriverFiles3) e.gone.push_back(w32x86 + "\\3\\" + file);
    e.gone.push_back(w32x86 + "\\3\\QAL VuD 1.gpd");
    e.gone.push_back(w32x86 + "\\3\\QEM VuD Color.gpd");
    for (const char* file : {"qal vud 1.dat", "QAL VuD.dat", "QAL VuD 2.dat", "QAL VuD 3.dat",
                             "OfficeLaser5.dll"})
        e.kept.push_back(w32x86 + "\\3\\" + file);

    for (const InfFile& inf : kInfFiles)
        (inf.family ? e.gone : e.kept).push_back(windowsDir + "\\inf\\" + inf.name);
    return e;
}

void InstallSampleMachine(const std::vector<std::string>& familyPrinters) {
    // Drivers are added before the printers that name them. All error codes are ignored.
    InstallDriver(kFamilyDriver);
    InstallDriver(kOtherDriver);
    for (const auto& printer : familyPrinters) InstallPrinter(printer, kFamilyDriver);
    InstallPrinter(kOtherPrinter, kOtherDriver);
    InstallFamilyFiles(WindowsDir(), familyPrinters);
}

void ClearSampleMachine(const std::vector<std::string>& printers) {
    // The names may contain duplicates; removing an item twice is harmless because missing items
    // are skipped.
    std::vector<std::string> names = printers;
    for (const auto& name : SubkeyNames(kRegistryBranch)) names.push_back(name);
    WIN32_FIND_DATAA entry{};
    UniqueFindHandle search(FindFirstFileA((std::string(kDataFolder) + "\\*").c_str(), &entry));
    if (search) {
        do {
            std::string name = entry.cFileName;
            // Each subfolder of the data folder is taken as a printer name, even if no registry
            // key recalls it.
            if (name != "." && name != ".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(name);
        } while (FindNextFileA(search.get(), &entry));
    }
    // The search on kDataFolder is ended before RemoveFamilyFiles deletes that folder.
    search.reset();
    ClearSpooler();
    const std::string windowsDir = WindowsDir();
    RemoveFamilyFiles(windowsDir, names);
    // ".TPD" files of printers removed earlier, whose names nothing recalls;
    // only the sample puts such files into the sandbox's system folder.
    std::vector<std::string> leftovers;
    ListMatches(windowsDir + "\\system32\\*.TPD", leftovers);
    // Drops the five characters of "file ", so "file C:\W\system32\X.TPD" gives
    // "C:\W\system32\X.TPD".
    for (const auto& line : leftovers) RemoveTree(line.substr(5));  // after "file "
}

std::vector<std::string> Inventory() {
    std::vector<std::string> lines;
    // Each line reads "printer <name> -> <driver>"; the driver part is empty if it cannot be read.
    for (const auto& printer : PrinterNames())
        lines.push_back("printer " + printer + " -> " + DriverOf(printer));
    for (const auto& driver : DriverNames()) lines.push_back("driver " + driver);

    const std::string windowsDir = WindowsDir();
    const std::string system32 = windowsDir + "\\system32\\";
    for (const char* file : kSystemFiles)
        if (PathExists(system32 + file)) lines.push_back("file " + system32 + file);
    ListMatches(system32 + "*.TPD", lines);
    // The " (missing)" suffix records an absent data root, which otherwise would leave no line at
    // all.
    lines.push_back("folder " + std::string(kDataRoot) + (PathExists(kDataRoot) ? "" : " (missing)"));
    ListTree(kDataRoot, lines);
    // With Windows on C:, this folder equals kDataRoot and is already listed, so it is skipped.
    if (DriveOf(windowsDir) != "C:") ListTree(DriveOf(windowsDir) + "\\QEM", lines);
    ListTree(kOtherMakerData, lines);
    ListTree(windowsDir + kW32x86, lines);
    ListMatches(windowsDir + "\\inf\\oem*.inf", lines);
    // Both key trees are listed only if their root keys exist.
    ListKeys("SOFTWARE\\QAL", lines);
    ListKeys(kOtherMakerKey, lines);
    return lines;
}

}  // namespace sample
