// Discovery of the family printers against Wine's real spooler. Faults the
// spooler will not produce on demand are injected through the import table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/untMain.h"
#include "support/ImportPatch.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

// A driver name carrying both family tokens, installed only by this suite. ExpectedLists counts
// printers on it as family printers, and TearDownTestSuite deletes it again.
const char* const kBothTokensDriver = "QAL QEM Twin";

// Each test starts with the suite's four drivers and no printers. It then adds its own printers,
// runs FormCreate on the fixture's form and reads both list boxes.
class DiscoveryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sample::ClearSpooler();
        // ASSERT_EQ in a static SetUpTestSuite returns from this function only. The streamed
        // driver name tells which install failed.
        for (const char* driver : {sample::kFamilyDriver, sample::kFamilyDriver2, sample::kOtherDriver, kBothTokensDriver})
            ASSERT_EQ(0u, sample::InstallDriver(driver)) << driver;
    }
    static void TearDownTestSuite() {
        sample::ClearSpooler();
        sample::DeleteDriverIfPresent(kBothTokensDriver);
    }
    void SetUp() override {
        // Every printer present is deleted before each test, so the lists depend only on what the
        // test itself adds.
        for (const std::string& p : sample::PrinterNames()) sample::DeletePrinterIfPresent(p);
    }

    void AddPrinters(const std::vector<std::pair<std::string, std::string>>& printers) {
        // A failed install ends the test at once, and the message names the printer that could not
        // be added.
        for (const auto& p : printers) ASSERT_EQ(0u, sample::InstallPrinter(p.first, p.second)) << p.first;
    }

    // Copies the items in display order so that a whole list can be compared as one vector.
    static std::vector<std::string> Entries(const TListBox* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->Items.Count(); ++i) items.push_back(list->Items[i]);
        return items;
    }

    // The family printers in the spooler's own order, with their drivers.
    static void ExpectedLists(std::vector<std::string>& printers, std::vector<std::string>& drivers) {
        // The expectation is built from the spooler's enumeration order, not from the order in
        // which the test added the printers.
        for (const std::string& p : sample::PrinterNames()) {
            std::string driver = sample::DriverOf(p);
            // Only the three family drivers count; printers on kOtherDriver are left out.
            if (driver == sample::kFamilyDriver || driver == sample::kFamilyDriver2 || driver == kBothTokensDriver) {
                printers.push_back(p);
                drivers.push_back(driver);
            }
        }
    }

    // The fixture is built anew for each TEST_F, so the lists start empty unless a test calls
    // FormCreate twice.
    TForm1 form;
};

TEST_F(DiscoveryTest, ListsFamilyPrintersInSpoolerOrderWithParallelDrivers) {
    // Five printers, four of them on family drivers. Beta Office, on kOtherDriver, must not be
    // listed.
    AddPrinters({{"Beta Office", sample::kOtherDriver},
                 {"QAL VuD 300", sample::kFamilyDriver},
                 {"Second VuD", sample::kFamilyDriver},
                 {"Color Room", sample::kFamilyDriver2},
                 {"Twin", kBothTokensDriver}});
    form.FormCreate(nullptr);

    std::vector<std::string> printers, drivers;
    ExpectedLists(printers, drivers);
    // If fewer than four family printers reached the spooler, both expected lists would be short
    // and the comparisons below would prove nothing.
    ASSERT_EQ(4u, printers.size()) << "the sample printers were not all installed";
    EXPECT_EQ(printers, Entries(form.lstPList));
    // The driver list runs parallel to the printer list: entry i is the driver of printer i.
    EXPECT_EQ(drivers, Entries(form.lstDList));
    // Discovery selects the first printer.
    EXPECT_EQ(0, form.lstPList->ItemIndex());
    // The status label keeps its initial text when discovery meets no error.
    EXPECT_EQ(":-----", form.lblSt->Caption());
}

TEST_F(DiscoveryTest, SecondRunWithoutClearingAppendsCopies) {
    AddPrinters({{"QAL VuD 300", sample::kFamilyDriver}, {"Beta Office", sample::kOtherDriver}});
    // FormCreate does not clear the lists, so a second call appends everything again. One family
    // printer thus gives two entries in each list.
    form.FormCreate(nullptr);
    form.FormCreate(nullptr);
    EXPECT_EQ((std::vector<std::string>{"QAL VuD 300", "QAL VuD 300"}), Entries(form.lstPList));
    EXPECT_EQ(2, form.lstDList->Items.Count());
}

TEST_F(DiscoveryTest, NoFamilyPrinterLeavesListsEmptyAndNothingSelected) {
    AddPrinters({{"Beta Office", sample::kOtherDriver}});
    form.FormCreate(nullptr);
    EXPECT_EQ(0, form.lstPList->Items.Count());
    EXPECT_EQ(0, form.lstDList->Items.Count());
    // With nothing listed, ItemIndex stays -1.
    EXPECT_EQ(-1, form.lstPList->ItemIndex());
    EXPECT_EQ(":-----", form.lblSt->Caption());
}

// OpenPrinterA that refuses one printer, as for a connection whose server is gone.
ImportPatch* gOpenPatch = nullptr;
// Replaces OpenPrinterA through the import patch. Second VuD fails with ERROR_BAD_NETPATH, and
// every other name goes to the function the patch saved.
BOOL WINAPI OpenPrinterRefusingSecondVuD(LPSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSA defaults) {
    if (name && std::string(name) == "Second VuD") {
        SetLastError(ERROR_BAD_NETPATH);
        return FALSE;
    }
    // gOpenPatch must be set before FormCreate runs, or this call dereferences null.
    return reinterpret_cast<decltype(&OpenPrinterA)>(gOpenPatch->original())(name, handle, defaults);
}

TEST_F(DiscoveryTest, PrinterThatCannotBeOpenedIsSkippedSilently) {
    AddPrinters({{"QAL VuD 300", sample::kFamilyDriver}, {"Second VuD", sample::kFamilyDriver}});
    ImportPatch patch("winspool.drv", "OpenPrinterA", reinterpret_cast<void*>(&OpenPrinterRefusingSecondVuD));
    gOpenPatch = &patch;
    form.FormCreate(nullptr);
    // The refused printer is missing from both lists and the label is unchanged: a printer that
    // cannot be opened is not reported.
    EXPECT_EQ((std::vector<std::string>{"QAL VuD 300"}), Entries(form.lstPList));
    EXPECT_EQ(1, form.lstDList->Items.Count());
    EXPECT_EQ(":-----", form.lblSt->Caption());
}

// LB_ADDSTRING refused for one list box: the class library raises on it.
ImportPatch* gSendPatch = nullptr;
HWND gRefusingList = nullptr;
int gRefusals = 0;
LRESULT WINAPI SendMessageRefusingAdd(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Refuses LB_ADDSTRING to gRefusingList only, and only while gRefusals is positive. Because of
    // the post-decrement, a count of 1 gives exactly one refusal. Every other message, including
    // adds to the printer list, passes through.
    if (hwnd == gRefusingList && msg == LB_ADDSTRING && gRefusals-- > 0) return LB_ERRSPACE;
    return reinterpret_cast<decltype(&SendMessageA)>(gSendPatch->original())(hwnd, msg, wParam, lParam);
}

TEST_F(DiscoveryTest, FailedAppendIsReportedInLabelAndListsStayParallel) {
    AddPrinters({{"QAL VuD 300", sample::kFamilyDriver}, {"Second VuD", sample::kFamilyDriver}});
    ImportPatch patch("user32.dll", "SendMessageA", reinterpret_cast<void*>(&SendMessageRefusingAdd));
    gSendPatch = &patch;
    // The handle is read before FormCreate so that the very first driver add is refused.
    gRefusingList = form.lstDList->Handle();
    gRefusals = 1;  // the first driver name is refused, the second accepted
    form.FormCreate(nullptr);
    // The refusal raises in the class library, and its message appears in the label after the
    // prefix "Initialize:Run Time Error".
    EXPECT_EQ("Initialize:Run Time Error<Unable to insert a line>", form.lblSt->Caption());
    std::vector<std::string> printers = Entries(form.lstPList);
    // The first printer, whose driver add failed, has no entry in either list. Discovery still
    // went on to the second printer.
    ASSERT_EQ(1u, printers.size()) << "the printer after the failure is still examined";
    EXPECT_EQ(1, form.lstDList->Items.Count());
    std::vector<std::string> all, drivers;
    ExpectedLists(all, drivers);
    // all.back() is the family printer the spooler enumerates last, the one examined after the
    // failure.
    EXPECT_EQ(all.back(), printers[0]);
}

// A token counts only when a blank follows it; it may stand anywhere in the name and is matched
// case-sensitively. "Model QAL" without the trailing blank, "QALVuD", "QAL_VuD", lower or mixed
// case and the empty name all fail.
TEST(FamilyTokenTest, DriverBelongsWhenEitherTokenWithItsBlankIsPresent) {
    struct Case {
        const char* driver;
        bool family;
    } cases[] = {
        {"QAL VuD 300dpi", true}, {"Fast QAL Printer", true}, {"Model QAL ", true},
        {"QEM VuD Color", true},  {"QAL QEM Twin", true},     {"Model QAL", false},
        {"QALVuD", false},        {"qal vud", false},         {"Qal VuD", false},
        {"QAL_VuD", false},       {"", false},
    };
    // Quoting the name in the message makes leading or trailing blanks of a failing case visible.
    for (const Case& c : cases) EXPECT_EQ(c.family, IsFamilyDriver(c.driver)) << '"' << c.driver << '"';
}

// ---- GetPrinterDriverName ---------------------------------------------------

class DriverNameTest : public testing::Test {
protected:
    // One family printer on a freshly cleared spooler serves every GetPrinterDriverName test.
    static void SetUpTestSuite() {
        sample::ClearSpooler();
        ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver));
        ASSERT_EQ(0u, sample::InstallPrinter("QAL VuD 300", sample::kFamilyDriver));
    }
    static void TearDownTestSuite() { sample::ClearSpooler(); }
};

TEST_F(DriverNameTest, CopiesDriverNameOfExistingPrinter) {
    std::string driver = "untouched";
    EXPECT_EQ(0, GetPrinterDriverName("QAL VuD 300", driver));
    EXPECT_EQ(sample::kFamilyDriver, driver);
}

TEST_F(DriverNameTest, MissingPrinterGivesMinus9AndLeavesBuffer) {
    std::string driver = "untouched";
    // An unknown printer gives -9 and leaves the output string as it was.
    EXPECT_EQ(-9, GetPrinterDriverName("No Such Printer", driver));
    EXPECT_EQ("untouched", driver);
}

ImportPatch* gFaultPatch = nullptr;
int gGetPrinterCalls = 0;
DWORD gSecondGetPrinterError = 0;
// The first GetPrinterA call goes to the real function and the second fails. *needed is set to
// size, and the last error is the one the current case chose.
BOOL WINAPI GetPrinterFailingSecond(HANDLE h, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    if (++gGetPrinterCalls == 2) {
        *needed = size;
        SetLastError(gSecondGetPrinterError);
        return FALSE;
    }
    return reinterpret_cast<decltype(&GetPrinterA)>(gFaultPatch->original())(h, level, buffer, size, needed);
}
// Always refuses the allocation, as when memory is short.
HGLOBAL WINAPI GlobalAllocFailing(UINT, SIZE_T) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
// Always refuses the lock with ERROR_INVALID_HANDLE.
LPVOID WINAPI GlobalLockFailing(HGLOBAL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Each case patches one import and checks the resulting code, with the string left "untouched"
// every time. A refused allocation gives -6 and a refused lock gives -1. A second read refused
// with access denied gives -6; one reporting too little room, nothing filled, gives -1.
TEST_F(DriverNameTest, FailuresGiveTheirCodesAndLeaveBuffer) {
    struct Case {
        const char* what;
        const char* dll;
        const char* function;
        void* fake;
        DWORD secondError;
        int expected;
    } cases[] = {
        {"allocation refused", "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&GlobalAllocFailing), 0, -6},
        {"lock refused", "kernel32.dll", "GlobalLock", reinterpret_cast<void*>(&GlobalLockFailing), 0, -1},
        {"second read refused", "winspool.drv", "GetPrinterA", reinterpret_cast<void*>(&GetPrinterFailingSecond),
         ERROR_ACCESS_DENIED, -6},
        {"second read short of room, nothing filled", "winspool.drv", "GetPrinterA",
         reinterpret_cast<void*>(&GetPrinterFailingSecond), ERROR_INSUFFICIENT_BUFFER, -1},
    };
    for (const Case& c : cases) {
        // The patch is built inside the loop body, so its lifetime ends with each iteration.
        ImportPatch patch(c.dll, c.function, c.fake);
        // Only the GetPrinterA fake reads gFaultPatch; the other fakes never call through.
        gFaultPatch = &patch;
        // Reset per case so that the GetPrinterA fake fails the second call of this case, not one
        // counted earlier.
        gGetPrinterCalls = 0;
        gSecondGetPrinterError = c.secondError;
        std::string driver = "untouched";
        EXPECT_EQ(c.expected, GetPrinterDriverName("QAL VuD 300", driver)) << c.what;
        EXPECT_EQ("untouched", driver) << c.what;
    }
}

}  // namespace
