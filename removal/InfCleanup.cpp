#include "removal/InfCleanup.h"

#include "removal/ErrorCodeText.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"
#include "vcl/TextFile.h"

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

bool HoldsFamilyMarker(const InfTextBuffer& textBuffer) {
    for (const char* marker : kFamilyMarkers)
        if (Sysutils::AnsiPos(marker, textBuffer.Text()) > 0) return true;
    return false;
}

class MemoBuffer : public InfTextBuffer {
public:
    explicit MemoBuffer(TMemo& memo) : memo_(memo) {}
    void LoadFromFile(const std::string& fileName) override { memo_.Lines.LoadFromFile(fileName); }
    std::string Text() const override { return memo_.Text(); }

private:
    TMemo& memo_;
};

}  // namespace

void PlainTextBuffer::LoadFromFile(const std::string& fileName) { text_ = LoadTextFile(fileName); }

void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             InfTextBuffer& textBuffer,
                             const std::function<void(const std::string& message, const std::string& name)>& refused) {
    ForEachFamilyInfFile(windowsDir, textBuffer, [&](const std::string& name) {
        if (!uninstall(name.c_str(), kForceDelete, nullptr)) {
            DWORD code = GetLastError();
            refused(kUninstallFailed + ErrorCodeText(code), name);
        }
    });
}

void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             TMemo& textBuffer) {
    MemoBuffer buffer(textBuffer);
    UninstallFamilyInfFiles(windowsDir, uninstall, buffer,
                            [](const std::string& message, const std::string&) { ShowMessage(message); });
}

// The cleanup and the dry run share this walk.
void ForEachFamilyInfFile(const std::string& windowsDir, InfTextBuffer& textBuffer,
                          const std::function<void(const std::string& name)>& familyFile) {
    Sysutils::TSearchRec rec;
    SearchGuard guard(rec);
    if (Sysutils::FindFirst(windowsDir + kInfPattern, Sysutils::faDirectory, rec) != 0) return;
    do {
        // Equality, not a bit test: read-only, "normal" and flagged files are not ours to read.
        if (rec.Attr != Sysutils::faArchive) continue;
        textBuffer.LoadFromFile(windowsDir + kInfFolder + rec.Name);
        if (HoldsFamilyMarker(textBuffer)) familyFile(rec.Name);
    } while (Sysutils::FindNext(rec) == 0);
}

