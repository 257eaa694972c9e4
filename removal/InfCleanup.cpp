#include "removal/InfCleanup.h"

#include "removal/ErrorCodeText.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

constexpr const char* kInfPattern = "\\inf\\oem*.inf";
constexpr const char* kInfFolder = "\\inf\\";
constexpr const char* kFamilyMarkers[] = {"[QAL Vu Driver]", "[QEM Vu Driver]"};
constexpr DWORD kForceDelete = 1;  // SUOI_FORCEDELETE: even while a device still uses the file
constexpr const char* kUninstallFailed = "OEM file delete NG:";

// Closes the search however the listing ends: LoadFromFile may raise in the
// middle of it, and the caller lets that error travel on.
class SearchGuard {
public:
    explicit SearchGuard(Sysutils::TSearchRec& rec) : rec_(rec) {}
    ~SearchGuard() { Sysutils::FindClose(rec_); }
    SearchGuard(const SearchGuard&) = delete;
    SearchGuard& operator=(const SearchGuard&) = delete;

private:
    Sysutils::TSearchRec& rec_;
};

bool HoldsFamilyMarker(const TMemo& textBuffer) {
    for (const char* marker : kFamilyMarkers)
        if (Sysutils::AnsiPos(marker, textBuffer.Text()) > 0) return true;
    return false;
}

}  // namespace

void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             TMemo& textBuffer) {
    Sysutils::TSearchRec rec;
    SearchGuard guard(rec);
    if (Sysutils::FindFirst(windowsDir + kInfPattern, Sysutils::faDirectory, rec) != 0) return;
    do {
        // Equality, not a bit test: read-only, "normal" and flagged files are not ours to read.
        if (rec.Attr != Sysutils::faArchive) continue;
        textBuffer.Lines.LoadFromFile(windowsDir + kInfFolder + rec.Name);
        if (!HoldsFamilyMarker(textBuffer)) continue;
        if (!uninstall(rec.Name.c_str(), kForceDelete, nullptr)) {
            DWORD code = GetLastError();
            ShowMessage(kUninstallFailed + ErrorCodeText(code));
        }
    } while (Sysutils::FindNext(rec) == 0);
}
