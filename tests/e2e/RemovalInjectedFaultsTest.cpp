// Ends of a removal run that Wine will not produce on demand: the Setup API
// library or its entry point missing, and a refused printer deletion. The
// main window runs in this process, with the one call patched in the import
// table; another thread reads and closes the run's boxes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/untMain.h"
#include "e2e/InjectedFaults.h"
#include "e2e/StandInNet.h"
#include "support/AppDriver.h"
#include "support/ImportPatch.h"
#include "support/MessageBoxWatcher.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

const std::string kPrinter = "QAL VuD 300";

struct FaultCase {
    const char* name;
    const char* dll;
    const char* function;
    void* fake;
    std::string box;
    bool closing;  // the run went through the closing steps
};

class InjectedFaults : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { sample::InstallSampleMachine({kPrinter}); }
    void TearDown() override { sample::ClearSampleMachine({kPrinter}); }

    // Runs the click handler here while another thread closes every box.
    static std::vector<std::string> Click(TForm1& form) {
        MessageBoxWatcher watcher;
        form.Button1Click(form.Button1);
        return watcher.Messages();
    }
};

TEST_P(InjectedFaults, EndTheRunWithTheirMessage) {
    const FaultCase& c = GetParam();
    StandInNet net({"0", "0", "0", "0"});
    TForm1 form;
    form.FormCreate(nullptr);
    ASSERT_EQ(kPrinter, form.lstPList->Items[0]);
    {
        ImportPatch patch(c.dll, c.function, c.fake);
        gPatch = &patch;
        EXPECT_EQ(std::vector<std::string>{c.box}, Click(form));
    }
    EXPECT_TRUE(net.Calls().empty()) << "no spooler command runs on these ends";
    std::vector<std::string> printers = sample::PrinterNames();
    EXPECT_NE(printers.end(), std::find(printers.begin(), printers.end(), kPrinter));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kPrinter));
    EXPECT_EQ(c.closing ? ":Finish!!" : ":-----", form.lblSt->Caption());
    EXPECT_EQ(0, form.ProgressBar1->Position());
    EXPECT_FALSE(form.Animate1->Active());
    EXPECT_EQ(1, form.Animate1->StartFrame());
    // The closing steps rebuild the lists; the early ends leave them as they were.
    ASSERT_EQ(1, form.lstPList->Items.Count());
    EXPECT_EQ(0, form.lstPList->ItemIndex());
    EXPECT_EQ(1, form.lstDList->Items.Count());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, InjectedFaults,
    testing::Values(
        FaultCase{"LibraryNotLoaded", "kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(&LoadLibraryRefused),
                  "Setupapi.dll was not found. Error code:126", false},
        FaultCase{"EntryPointMissing", "kernel32.dll", "GetProcAddress",
                  reinterpret_cast<void*>(&GetProcAddressMissing),
                  "SetupUninstallOEMInfA function was not found. Error code:127", false},
        FaultCase{"DeletePrinterRefused", "winspool.drv", "DeletePrinter",
                  reinterpret_cast<void*>(&DeletePrinterRefused), "Error:Delete Printer->5", true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
