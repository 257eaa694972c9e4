#include "removal/InstalledFileSweep.h"

#include <functional>
#include <utility>
#include <vector>

#include <windows.h>

#include "removal/PathContainment.h"
#include "removal/RemovalPlan.h"
#include "sysops/FileRemoval.h"
#include "sysops/GuardedRemoval.h"
#include "vcl/SysUtils.h"
#include "vcl/TextRules.h"
#include "vcl/UniqueHandle.h"

namespace {

// Where a catalogue path starts: appended to the Windows directory with
// nothing at the seam, or a full path on C: used as it stands whatever drive
// Windows lives on.
enum class Base { WindowsDir, Full };

enum class Action {
    RemoveFile,                  // one file
    RemovePrinterTpd,            // path + per-printer part + ".TPD"
    ShellDeletePrinterFolder,    // path + printer name
    ShellDeleteIfSinglePrinter,  // only when the printer count is exactly 1
    TestSubfolder,               // HasSubfolder: steers the next two rows
    ShellDeleteIfNoSubfolder,
    RemoveFileIfNoSubfolder,
    RemoveArchiveFiles,          // each listed file whose attribute word is exactly 0x20
    RemoveEmptyFolder,           // RemoveDir: only an emptied folder goes
    DeleteDriverFolders,         // each folder, hidden ones too, naming "qalnp"/"qemnp"
    RemoveFamilyArchiveFiles,    // as RemoveArchiveFiles, named "QAL VuD "/"QEM VuD "
};

struct CatalogueStep {
    Base base;
    const char* path;  // a listing's rows give the pattern
    Action action;
};

// The family's installed files, in the order they are taken off the disk.
constexpr CatalogueStep kCatalogue[] = {
    {Base::WindowsDir, "\\system32\\MarkCodeLib.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuTqSv.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuK_PSV.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuGW.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QvuHbCL.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuJoSV.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuPaDoc.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuPaPrt.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QVuWatchSv.exe", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QSimDeviceAPI.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QSimDeviceAPIC.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalDeviceCLib.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalDeviceLib.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalDeviceCLib.xml", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QSimDeviceAPIC.xml", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\", Action::RemovePrinterTpd},
    {Base::WindowsDir, "\\system32\\QalPm_D_U.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalPm_D.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalPm_DS.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\QalPm_DS_U.dll", Action::RemoveFile},
    {Base::Full, "C:\\QEM\\DriverInf\\", Action::ShellDeletePrinterFolder},
    {Base::Full, "C:\\QEM\\DriverInf\\QALVuInf", Action::ShellDeleteIfSinglePrinter},
    {Base::Full, "C:\\QEM\\DriverInf\\*", Action::TestSubfolder},
    {Base::Full, "C:\\QEM\\DriverInf", Action::ShellDeleteIfNoSubfolder},
    {Base::Full, "C:\\QEM\\QEMREG.inf", Action::RemoveFileIfNoSubfolder},
    {Base::WindowsDir, "\\system32\\QAL VuD*.TPD", Action::RemoveArchiveFiles},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\*", Action::RemoveArchiveFiles},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8", Action::RemoveEmptyFolder},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\*.*", Action::DeleteDriverFolders},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\3\\QVuD.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\3\\QVuUI.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\3\\QVuUNI.dll", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\3\\QVuD.INI", Action::RemoveFile},
    {Base::WindowsDir, "\\system32\\spool\\drivers\\w32x86\\3\\*", Action::RemoveFamilyArchiveFiles},
};
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == 34, "the catalogue has 34 steps");

constexpr const char* kDriverFolderTokens[] = {"qalnp", "qemnp"};
constexpr const char* kDriverFileTokens[] = {"QAL VuD ", "QEM VuD "};
constexpr const char* kFileSeparators = "\\/";

// The folder part of a listing pattern, with its closing backslash: listed
// names are appended to it as they come.
std::string FolderOf(const std::string& pattern) {
    return pattern.substr(0, pattern.rfind('\\') + 1);
}

// The printer name comes from the spooler; a deletion built from it runs only
// when the path it forms stays strictly inside `folder` ("\\server\printer",
// ".." and the like must not turn it onto the folder itself or beyond).
bool StaysInFolder(const std::string& folderWithSeparator, const std::string& rest) {
    std::string folder = folderWithSeparator.substr(0, folderWithSeparator.size() - 1);
    return StaysInside(Sysutils::SystemLeadBytes(), folder, "\\" + rest, kFileSeparators);
}

// Names from a listing are appended to a folder path as they stand. The ANSI
// listing converts with best fit, which turns a full-width backslash (and the
// yen sign on the Japanese code page) into a real "\", so a name could lead
// out of the folder; and a name of dots and blanks alone resolves to the
// folder itself or its parent. Such names are passed over.
bool IsPlainListedName(const std::string& name) {
    const LeadByteTable& lead = Sysutils::SystemLeadBytes();
    bool dotsAndBlanksOnly = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c == '\\' || c == '/') && IsCharStart(lead, name, i)) return false;
        if (c != '.' && c != ' ') dotsAndBlanksOnly = false;
    }
    return !dotsAndBlanksOnly;
}

bool ContainsAny(const std::string& text, const char* const (&tokens)[2]) {
    for (const char* token : tokens)
        if (Sysutils::AnsiPos(token, text) > 0) return true;
    return false;
}

// Calls `act` with the full path of each file that an archive-file listing
// of `pattern` offers for removal. The sweep and its plan both choose through
// here, so the plan cannot drift from what the sweep deletes.
void ForEachArchiveFile(const std::string& pattern, bool familyNamesOnly,
                        const std::function<void(const std::string&)>& act) {
    const std::string folder = FolderOf(pattern);
    Sysutils::TSearchRec rec;
    if (Sysutils::FindFirst(pattern, Sysutils::faDirectory, rec) == 0) {
        do {
            // Equality, not a bit test: read-only, "normal" and flagged files stay.
            if (rec.Attr != Sysutils::faArchive) continue;
            if (familyNamesOnly && !ContainsAny(rec.Name, kDriverFileTokens)) continue;
            if (!IsPlainListedName(rec.Name)) continue;
            act(folder + rec.Name);
        } while (Sysutils::FindNext(rec) == 0);
    }
    Sysutils::FindClose(rec);
}

void RemoveArchiveFiles(const std::string& pattern, bool familyNamesOnly) {
    ForEachArchiveFile(pattern, familyNamesOnly, [](const std::string& path) { RemoveFile(path); });
}

void DeleteDriverFolders(const std::string& pattern) {
    const std::string folder = FolderOf(pattern);
    WIN32_FIND_DATAA entry{};
    UniqueFindHandle search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        if (!IsPlainListedName(name)) continue;
        const std::string folded = LowerCase(name);
        bool named = false;
        for (const char* token : kDriverFolderTokens)
            if (!named && Sysutils::AnsiPos(LowerCase(token), folded) > 0) named = true;
        if (named) DeleteFolderTree((folder + name).c_str());
    } while (FindNextFileA(search.get(), &entry));
}

// The shared data folder of the family goes only with the last family
// printer: when the printers swept are all the printers there were.
bool AllPrintersSwept(const std::vector<std::string>& printerNames, int printerCount) {
    return printerCount == static_cast<int>(printerNames.size());
}

}  // namespace

void SweepInstalledFiles(const std::string& windowsDir, const std::string& printerName,
                         int printerCount) {
    SweepInstalledFiles(windowsDir, std::vector<std::string>{printerName}, printerCount);
}

void SweepInstalledFiles(const std::string& windowsDir, const std::vector<std::string>& printerNames,
                         int printerCount) {
    bool subfolderLeft = false;
    for (const CatalogueStep& step : kCatalogue) {
        const std::string path = step.base == Base::WindowsDir ? windowsDir + step.path : step.path;
        switch (step.action) {
        case Action::RemoveFile:
            RemoveFile(path);
            break;
        case Action::RemovePrinterTpd:
            for (const std::string& printerName : printerNames) {
                const std::string printerPart = Copy(printerName, 5, 100);
                if (StaysInFolder(path, printerPart + ".TPD")) RemoveFile(path + printerPart + ".TPD");
            }
            break;
        case Action::ShellDeletePrinterFolder:
            for (const std::string& printerName : printerNames)
                if (StaysInFolder(path, printerName)) GuardedShellDeleteFolder(path + printerName);
            break;
        case Action::ShellDeleteIfSinglePrinter:
            if (AllPrintersSwept(printerNames, printerCount)) GuardedShellDeleteFolder(path);
            break;
        case Action::TestSubfolder:
            subfolderLeft = GuardedHasSubfolder(path) != 0;
            break;
        case Action::ShellDeleteIfNoSubfolder:
            if (!subfolderLeft) GuardedShellDeleteFolder(path);
            break;
        case Action::RemoveFileIfNoSubfolder:
            if (!subfolderLeft) GuardedRemoveFile(path);
            break;
        case Action::RemoveArchiveFiles:
            RemoveArchiveFiles(path, false);
            break;
        case Action::RemoveEmptyFolder:
            Sysutils::RemoveDir(path);
            break;
        case Action::DeleteDriverFolders:
            DeleteDriverFolders(path);
            break;
        case Action::RemoveFamilyArchiveFiles:
            RemoveArchiveFiles(path, true);
            break;
        }
    }
}

// ---- The dry run: the same table, nothing deleted ---------------------------

namespace {

DWORD AttributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool Exists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// DeleteFileA takes files only, and no read-only one. A guarded deletion is
// skipped below a link.
void PlanFile(const std::string& path, bool guarded, RemovalPlan& plan) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || plan.Covers(path)) return;
    if (guarded && LinkAbove(path)) return;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return;
    plan.Add("file", path);
}

// The shell's delete, and the folder-tree removal, take a folder with
// everything in it; the guarded shell delete takes no link, nor anything
// below one.
void PlanFolder(const std::string& path, bool guarded, RemovalPlan& plan) {
    if (!Exists(path) || plan.Covers(path)) return;
    if (guarded && (IsLink(path) || LinkAbove(path))) return;
    plan.Add("folder", path);
}

// The entries of a listing other than "." and "..": name and attribute word.
std::vector<std::pair<std::string, DWORD>> Listing(const std::string& pattern) {
    std::vector<std::pair<std::string, DWORD>> entries;
    WIN32_FIND_DATAA entry{};
    UniqueFindHandle search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search) return entries;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") entries.emplace_back(name, entry.dwFileAttributes);
    } while (FindNextFileA(search.get(), &entry));
    return entries;
}

void PlanArchiveFiles(const std::string& pattern, bool familyNamesOnly, RemovalPlan& plan) {
    ForEachArchiveFile(pattern, familyNamesOnly, [&plan](const std::string& path) {
        if (!plan.Covers(path)) plan.Add("file", path);
    });
}

void PlanEmptiedFolder(const std::string& path, RemovalPlan& plan) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    if (plan.Covers(path)) return;
    for (const auto& entry : Listing(path + "\\*"))
        if (!plan.Covers(path + "\\" + entry.first)) return;
    plan.Add("folder", path);
}

void PlanDriverFolders(const std::string& pattern, RemovalPlan& plan) {
    const std::string folder = FolderOf(pattern);
    for (const auto& entry : Listing(pattern)) {
        if ((entry.second & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        if (!IsPlainListedName(entry.first)) continue;
        const std::string folded = LowerCase(entry.first);
        bool named = false;
        for (const char* token : kDriverFolderTokens)
            if (!named && Sysutils::AnsiPos(LowerCase(token), folded) > 0) named = true;
        if (named) PlanFolder(folder + entry.first, false, plan);
    }
}

// HasSubfolder as it will answer once the planned items are gone; a link on
// the way counts as a subfolder left.
bool SubfolderLeft(const std::string& pattern, const RemovalPlan& plan) {
    const std::string folder = FolderOf(pattern);
    if (IsLink(folder.substr(0, folder.size() - 1)) || LinkAbove(folder.substr(0, folder.size() - 1))) return true;
    for (const auto& entry : Listing(pattern))
        if ((entry.second & FILE_ATTRIBUTE_DIRECTORY) && !plan.Covers(folder + entry.first)) return true;
    return false;
}

}  // namespace

void PlanInstalledFiles(const std::string& windowsDir, const std::vector<std::string>& printerNames,
                        int printerCount, RemovalPlan& plan) {
    bool subfolderLeft = false;
    for (const CatalogueStep& step : kCatalogue) {
        const std::string path = step.base == Base::WindowsDir ? windowsDir + step.path : step.path;
        switch (step.action) {
        case Action::RemoveFile:
            PlanFile(path, false, plan);
            break;
        case Action::RemovePrinterTpd:
            for (const std::string& printerName : printerNames) {
                const std::string printerPart = Copy(printerName, 5, 100);
                if (StaysInFolder(path, printerPart + ".TPD")) PlanFile(path + printerPart + ".TPD", false, plan);
            }
            break;
        case Action::ShellDeletePrinterFolder:
            for (const std::string& printerName : printerNames)
                if (StaysInFolder(path, printerName)) PlanFolder(path + printerName, true, plan);
            break;
        case Action::ShellDeleteIfSinglePrinter:
            if (AllPrintersSwept(printerNames, printerCount)) PlanFolder(path, true, plan);
            break;
        case Action::TestSubfolder:
            subfolderLeft = SubfolderLeft(path, plan);
            break;
        case Action::ShellDeleteIfNoSubfolder:
            if (!subfolderLeft) PlanFolder(path, true, plan);
            break;
        case Action::RemoveFileIfNoSubfolder:
            if (!subfolderLeft) PlanFile(path, true, plan);
            break;
        case Action::RemoveArchiveFiles:
            PlanArchiveFiles(path, false, plan);
            break;
        case Action::RemoveEmptyFolder:
            PlanEmptiedFolder(path, plan);
            break;
        case Action::DeleteDriverFolders:
            PlanDriverFolders(path, plan);
            break;
        case Action::RemoveFamilyArchiveFiles:
            PlanArchiveFiles(path, true, plan);
            break;
        }
    }
}
