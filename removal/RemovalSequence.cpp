// The removal run behind the "Driver UnInstall" button: the selected printer,
// a spooler restart, the printer's registry branch and data folder, and for the
// last family printer the driver, the installed files and the setup
// information files. The whole run happens inside this one click handler.
#include <string>

#include <windows.h>
#include <winspool.h>

#include "app/untMain.h"
#include "removal/ErrorCodeText.h"
#include "removal/InfCleanup.h"
#include "removal/InstalledFileSweep.h"
#include "removal/PerPrinterData.h"
#include "removal/PrinterDriverRemoval.h"
#include "sysops/CommandRunner.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

namespace {

const char* const kSetupApiPath = "C:\\Windows\\System32\\setupapi.dll";
const char* const kStopSpooler = "CMD.exe /C net stop \"Print Spooler\"";
const char* const kStartSpooler = "CMD.exe /C net start \"Print Spooler\"";

// Makes a press of the button while a run is in progress start nothing: the
// spooler commands and message boxes let clicks through mid-run.
class RunGuard {
public:
    explicit RunGuard(bool& running) : running_(running) { running_ = true; }
    ~RunGuard() { running_ = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& running_;
};

std::string WindowsDirectory() {
    char buffer[260] = {};
    GetWindowsDirectoryA(buffer, sizeof buffer);
    return buffer;
}

// Every run past the preliminary checks ends here: the lists are rebuilt
// from the printers that remain and the progress display is reset.
void Closing(TForm1& form, bool withFinishText) {
    form.lstPList->Items.Clear();
    form.lstDList->Items.Clear();
    form.FormCreate(nullptr);
    Sleep(300);
    form.ProgressBar1->SetPosition(0);
    if (withFinishText) form.lblSt->SetCaption(":Finish!!");
    form.Animate1->SetStartFrame(1);
    form.Animate1->SetActive(false);
}

}  // namespace

void TForm1::Button1Click(TObject* /*Sender*/) {
    if (removalRunning_) return;
    RunGuard guard(removalRunning_);

    const int selected = lstPList->ItemIndex();
    if (selected == -1) {
        ShowMessage("Error:Not selected");
        return;
    }

    // Loaded afresh by every run and never released.
    HMODULE setupApi = LoadLibraryA(kSetupApiPath);
    if (!setupApi) {
        DWORD code = GetLastError();
        ShowMessage("Setupapi.dll was not found. Error code:" + ErrorCodeText(code));
        return;
    }
    auto uninstallInf = reinterpret_cast<SetupUninstallOEMInfAProc>(
        reinterpret_cast<void*>(GetProcAddress(setupApi, "SetupUninstallOEMInfA")));
    if (!uninstallInf) {
        DWORD code = GetLastError();
        ShowMessage("SetupUninstallOEMInfA function was not found. Error code:" + ErrorCodeText(code));
        return;
    }

    // The selected printer is taken once: clicks on the list during the run
    // do not change what it works on.
    const std::string printerName = lstPList->Items[selected];
    const std::string driverName = lstDList->Items[selected];
    const int printerCount = lstPList->Items.Count();

    Animate1->SetStartFrame(14);
    Animate1->SetActive(true);
    ProgressBar1->SetPosition(0);

    {
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        UniquePrinterHandle printer;
        // A printer that cannot be opened is taken as gone: the run goes on.
        if (OpenPrinterA(const_cast<LPSTR>(printerName.c_str()), printer.put(), &defaults)) {
            if (!DeletePrinter(printer.get())) {
                DWORD code = GetLastError();
                ShowMessage("Error:Delete Printer->" + ErrorCodeText(code));
                printer.reset();
                Closing(*this, true);
                return;
            }
        }
    }
    ProgressBar1->SetPosition(30);

    if (RunAndWait(kStopSpooler) != 0) ShowMessage("Spooler Stop Error(1)");
    if (RunAndWait(kStartSpooler) != 0) ShowMessage("Spooler Start Error(1)");
    ProgressBar1->SetPosition(60);

    RemovePerPrinterData(printerName);

    // Other family printers still need the driver and the family's files.
    if (lstDList->Items.Count() >= 2) {
        Closing(*this, true);
        return;
    }

    if (!DeleteFamilyDriver(driverName)) {
        ShowMessage("Error:Delete PrinterDriver");
        Closing(*this, false);
        return;
    }
    ProgressBar1->SetPosition(70);

    // The installed files are touched only while the spooler is stopped.
    if (RunAndWait(kStopSpooler) != 0) {
        ShowMessage("Spooler Stop Error(2)");
        Closing(*this, true);
        return;
    }
    Sleep(100);
    const std::string windowsDir = WindowsDirectory();
    SweepInstalledFiles(windowsDir, printerName, printerCount);

    if (RunAndWait(kStartSpooler) != 0) ShowMessage("Spooler Start Error(2)");
    ProgressBar1->SetPosition(90);

    UninstallFamilyInfFiles(windowsDir, uninstallInf, *memWK);

    ProgressBar1->SetPosition(100);
    Sleep(100);
    Application->ProcessMessages();

    Closing(*this, true);
}
