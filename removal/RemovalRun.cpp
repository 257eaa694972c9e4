// The removal run: the printers, a spooler restart, each printer's registry
// branch and data folder, and once no family printer remains, the drivers,
// the installed files and the setup information files.
#include "removal/RemovalRun.h"

#include <algorithm>

#include <windows.h>
#include <winspool.h>

#include "removal/ErrorCodeText.h"
#include "removal/InstalledFileSweep.h"
#include "removal/PerPrinterData.h"
#include "removal/PrinterDriverRemoval.h"
#include "sysops/CommandRunner.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

namespace {

const char* const kSetupApiPath = "C:\\Windows\\System32\\setupapi.dll";
const char* const kStopSpooler = "CMD.exe /C net stop \"Print Spooler\"";
const char* const kStartSpooler = "CMD.exe /C net start \"Print Spooler\"";

std::string WindowsDirectory() {
    char buffer[260] = {};
    GetWindowsDirectoryA(buffer, sizeof buffer);
    return buffer;
}

// The family's drivers of the removed printers, each once, in order.
std::vector<std::string> DriversOf(const std::vector<FamilyPrinter>& printers) {
    std::vector<std::string> drivers;
    for (const FamilyPrinter& printer : printers)
        if (std::find(drivers.begin(), drivers.end(), printer.driver) == drivers.end())
            drivers.push_back(printer.driver);
    return drivers;
}

std::vector<std::string> NamesOf(const std::vector<FamilyPrinter>& printers) {
    std::vector<std::string> names;
    names.reserve(printers.size());
    for (const FamilyPrinter& printer : printers) names.push_back(printer.name);
    return names;
}

class Run {
public:
    Run(const RemovalRequest& request, RemovalReporter& reporter, InfTextBuffer& textBuffer)
        : request_(request), reporter_(reporter), textBuffer_(textBuffer) {}

    RemovalOutcome Execute();

private:
    // Every run past the preliminary checks ends here: the printers are
    // listed again and the progress display is reset.
    RemovalOutcome Closing(RemovalEnd end, bool withFinishText) {
        reporter_.PrintersChanged();
        Sleep(300);
        reporter_.Progress(0);
        if (withFinishText) reporter_.Status(":Finish!!");
        reporter_.Animation(false);
        outcome_.end = end;
        return outcome_;
    }
    RemovalOutcome EndEarly(RemovalEnd end, const std::string& message) {
        reporter_.Message(message);
        outcome_.end = end;
        return outcome_;
    }
    void Warn(const std::string& message, const std::string& subject = std::string()) {
        outcome_.warnings.push_back({message, subject});
        reporter_.Message(message);
    }

    const RemovalRequest& request_;
    RemovalReporter& reporter_;
    InfTextBuffer& textBuffer_;
    RemovalOutcome outcome_;
};

RemovalOutcome Run::Execute() {
    if (request_.printers.empty()) return EndEarly(RemovalEnd::NotSelected, "Error:Not selected");

    // Loaded afresh by every run and never released.
    HMODULE setupApi = LoadLibraryA(kSetupApiPath);
    if (!setupApi) {
        DWORD code = GetLastError();
        return EndEarly(RemovalEnd::SetupApiNotLoaded,
                        "Setupapi.dll was not found. Error code:" + ErrorCodeText(code));
    }
    auto uninstallInf = reinterpret_cast<SetupUninstallOEMInfAProc>(
        reinterpret_cast<void*>(GetProcAddress(setupApi, "SetupUninstallOEMInfA")));
    if (!uninstallInf) {
        DWORD code = GetLastError();
        return EndEarly(RemovalEnd::SetupApiEntryMissing,
                        "SetupUninstallOEMInfA function was not found. Error code:" + ErrorCodeText(code));
    }

    reporter_.Animation(true);
    reporter_.Progress(0);

    // Every printer is tried; one the spooler refuses stays, with its data.
    std::vector<FamilyPrinter> removed;
    bool refused = false;
    for (const FamilyPrinter& target : request_.printers) {
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        UniquePrinterHandle printer;
        // A printer that cannot be opened is taken as gone: the run goes on.
        if (OpenPrinterA(const_cast<LPSTR>(target.name.c_str()), printer.put(), &defaults) &&
            !DeletePrinter(printer.get())) {
            DWORD code = GetLastError();
            reporter_.Message("Error:Delete Printer->" + ErrorCodeText(code));
            refused = true;
            continue;
        }
        removed.push_back(target);
    }
    // Nothing was deleted: the spooler is not touched.
    if (removed.empty()) return Closing(RemovalEnd::PrinterDeletionRefused, true);
    reporter_.Progress(30);

    if (RunAndWait(kStopSpooler) != 0) Warn("Spooler Stop Error(1)");
    if (RunAndWait(kStartSpooler) != 0) Warn("Spooler Start Error(1)");
    reporter_.Progress(60);

    for (const FamilyPrinter& printer : removed) RemovePerPrinterData(printer.name);

    if (refused) return Closing(RemovalEnd::PrinterDeletionRefused, true);
    // Other family printers still need the driver and the family's files.
    if (request_.listedCount - static_cast<int>(removed.size()) >= 1)
        return Closing(RemovalEnd::OtherPrintersRemain, true);

    for (const std::string& driver : DriversOf(removed)) {
        if (!DeleteFamilyDriver(driver)) {
            reporter_.Message("Error:Delete PrinterDriver");
            return Closing(RemovalEnd::DriverDeletionRefused, false);
        }
    }
    reporter_.Progress(70);

    // The installed files are touched only while the spooler is stopped.
    if (RunAndWait(kStopSpooler) != 0) {
        reporter_.Message("Spooler Stop Error(2)");
        return Closing(RemovalEnd::SpoolerNotStopped, true);
    }
    Sleep(100);
    const std::string windowsDir = WindowsDirectory();
    SweepInstalledFiles(windowsDir, NamesOf(removed), request_.listedCount);

    if (RunAndWait(kStartSpooler) != 0) Warn("Spooler Start Error(2)");
    reporter_.Progress(90);

    UninstallFamilyInfFiles(windowsDir, uninstallInf, textBuffer_,
                            [this](const std::string& message, const std::string& name) { Warn(message, name); });

    reporter_.Progress(100);
    Sleep(100);
    // Lets a window repaint before its lists are rebuilt; without one there
    // is nothing waiting.
    Application->ProcessMessages();

    return Closing(RemovalEnd::Complete, true);
}

}  // namespace

RemovalOutcome RunRemoval(const RemovalRequest& request, RemovalReporter& reporter,
                          InfTextBuffer& textBuffer) {
    return Run(request, reporter, textBuffer).Execute();
}

RemovalPlan PlanRemoval(const RemovalRequest& request, InfTextBuffer& textBuffer) {
    RemovalPlan plan;
    for (const FamilyPrinter& printer : request.printers) plan.Add("printer", printer.name);
    for (const FamilyPrinter& printer : request.printers) PlanPerPrinterData(printer.name, plan);
    if (request.printers.empty() || request.listedCount != static_cast<int>(request.printers.size()))
        return plan;

    for (const std::string& driver : DriversOf(request.printers)) plan.Add("driver", driver);
    const std::string windowsDir = WindowsDirectory();
    PlanInstalledFiles(windowsDir, NamesOf(request.printers), request.listedCount, plan);
    try {
        ForEachFamilyInfFile(windowsDir, textBuffer,
                             [&plan](const std::string& name) { plan.Add("setup-information", name); });
    } catch (const Exception& e) {
        // The run would end at this file; the plan says so and stops there too.
        plan.Add("unreadable", e.Message());
    }
    return plan;
}
