// The real QVuDUnInstaller.exe in the sandbox, driven as a user would drive
// it: select a printer, press "Driver UnInstall", read and close the boxes,
// read the lists, the progress bar and the status label.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "e2e/StandInNet.h"
#include "support/AppDriver.h"
#include "support/FileHolder.h"
#include "support/Links.h"
#include "vcl/UniqueHandle.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

// Names of the family printers the tests install. kOther is a non-family printer that the sample
// machine is expected to keep through every removal.
const std::string kFirst = "QAL VuD 300";
const std::string kSecond = "QAL VuD 300 (Copy 1)";
const std::string kOther = "Office Laser 5 Desk";

// A leading "HKLM\" marks a registry key, which is looked up with those five characters dropped
// ("HKLM\SOFTWARE\QAL" becomes "SOFTWARE\QAL"). Anything else is looked up as a file-system path.
// The rfind with position 0 is a starts-with test.
bool Present(const std::string& item) {
    if (item.rfind("HKLM\\", 0) == 0) return sample::KeyExists(item.substr(5));
    return sample::PathExists(item);
}

// Exact, case-sensitive match against each entry in turn. An empty list gives false.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

// Keeps only the box texts, in the order shown, so a run's boxes can be compared with a plain list
// of strings.
std::vector<std::string> Texts(const std::vector<MessageBoxInfo>& boxes) {
    std::vector<std::string> texts;
    for (const MessageBoxInfo& box : boxes) texts.push_back(box.text);
    return texts;
}

// Each test calls Install, then Start, then drives the window. TearDown destroys the AppDriver
// before clearing the printers recorded in printers_.
class RemovalEndToEnd : public testing::Test {
protected:
    void Install(const std::vector<std::string>& familyPrinters) {
        // Recorded first, so TearDown clears these printers even when the check below fails.
        printers_ = familyPrinters;
        sample::InstallSampleMachine(familyPrinters);
        // ASSERT inside a helper returns only from the helper, so a test that calls Install keeps
        // running after a failure here.
        for (const std::string& p : familyPrinters) ASSERT_TRUE(Contains(sample::PrinterNames(), p)) << p;
    }
    void TearDown() override {
        // The driver goes before the machine is cleared; with no test started (app_ empty) the
        // reset does nothing.
        app_.reset();
        sample::ClearSampleMachine(printers_);
    }

    void Start() { app_.reset(new AppDriver()); }
    // The index picks among controls of one class: ListBox 1 is read as the printer list and
    // ListBox 0 as the driver list throughout these tests.
    HWND PList() const { return app_->Control("ListBox", 1); }
    HWND DList() const { return app_->Control("ListBox", 0); }
    std::string Status() const { return app_->Text(app_->Control("Static", 0)); }

    // Presses the button and waits for the run to end, closing its boxes.
    std::vector<std::string> Press() {
        // The click starts the run; FinishRun then waits up to 120 s, answering every box it meets
        // and reporting in finished whether the run ended.
        app_->StartClick();
        bool finished = false;
        std::vector<MessageBoxInfo> boxes = app_->FinishRun(120000, &finished);
        EXPECT_TRUE(finished) << "the run did not end";
        // Each box must carry the program's caption, which rules out boxes from anywhere else.
        for (const MessageBoxInfo& box : boxes) EXPECT_EQ("QVuDUnInstaller", box.caption) << box.text;
        return Texts(boxes);
    }

    std::vector<std::string> printers_;
    std::unique_ptr<AppDriver> app_;
};

// With the last family printer removed, the run restarts the spooler twice, so the net script
// answers four calls with exit code 0.
TEST_F(RemovalEndToEnd, LastFamilyPrinterTakesDriverFilesAndSetupInformationWithIt) {
    Install({kFirst});
    StandInNet net({"0", "0", "0", "0"});
    Start();
    ASSERT_EQ(std::vector<std::string>{kFirst}, app_->ListItems(PList()));

    EXPECT_EQ(std::vector<std::string>{}, Press());

    // Two stop/start pairs: one around the printer's removal and one around the driver and file
    // sweep that only the last printer triggers.
    EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start"}), net.Verbs());
    EXPECT_FALSE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_TRUE(Contains(sample::PrinterNames(), kOther));
    EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    EXPECT_TRUE(Contains(sample::DriverNames(), sample::kOtherDriver));
    // The gone list holds everything the family owns; the kept list holds what must survive, such
    // as the other printer's driver files.
    sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), printers_);
    for (const std::string& item : e.gone) EXPECT_FALSE(Present(item)) << "still there: " << item;
    for (const std::string& item : e.kept) EXPECT_TRUE(Present(item)) << "wrongly removed: " << item;

    EXPECT_TRUE(app_->ListItems(PList()).empty());
    EXPECT_TRUE(app_->ListItems(DList()).empty());
    // -1 means nothing is selected once the list has emptied.
    EXPECT_EQ(-1, app_->ListSelection(PList()));
    EXPECT_EQ(":Finish!!", Status());
    EXPECT_EQ(0, app_->ProgressPosition());

    // With the list empty, a further press only says so.
    EXPECT_EQ(std::vector<std::string>{"Error:Not selected"}, Press());
    // Still four calls: the refused second press never reached the spooler.
    EXPECT_EQ(4u, net.Calls().size());
    EXPECT_EQ(0u, app_->CloseAndWait(10000)) << "exit code";
}

// With a second family printer left, the driver and its shared files must stay, so only one
// stop/start pair is scripted.
TEST_F(RemovalEndToEnd, WithTwoFamilyPrintersOnlyTheSelectedOneAndItsDataGo) {
    Install({kFirst, kSecond});
    StandInNet net({"0", "0"});
    Start();
    ASSERT_EQ((std::vector<std::string>{kFirst, kSecond}), app_->ListItems(PList()));
    // Index 1 is kSecond, so the first listed printer is the one that must survive.
    app_->Select(PList(), 1);

    EXPECT_EQ(std::vector<std::string>{}, Press());

    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), net.Verbs());
    EXPECT_FALSE(Contains(sample::PrinterNames(), kSecond));
    EXPECT_TRUE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kSecond));
    EXPECT_FALSE(sample::PathExists("C:\\QEM\\DriverInf\\" + kSecond));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));
    EXPECT_TRUE(sample::PathExists("C:\\QEM\\DriverInf\\" + kFirst));
    EXPECT_TRUE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    // The driver's files and setup information stay while a family printer still uses them.
    EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
    EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\inf\\oem8101.inf"));

    EXPECT_EQ(std::vector<std::string>{kFirst}, app_->ListItems(PList()));
    EXPECT_EQ(std::vector<std::string>{sample::kFamilyDriver}, app_->ListItems(DList()));
    // After the removal the remaining printer at index 0 is selected.
    EXPECT_EQ(0, app_->ListSelection(PList()));
    EXPECT_EQ(":Finish!!", Status());
}

TEST_F(RemovalEndToEnd, PrinterNamedLikeAParentFolderNeverReachesTheDataRoot) {
    Install({kFirst});
    // A printer whose name would make its data folder C:\QEM and its registry
    // branch SOFTWARE\QAL, were the name used unchecked.
    ASSERT_EQ(0u, sample::InstallPrinter("..", sample::kFamilyDriver));
    // One stop/start pair, because kFirst still holds the driver.
    StandInNet net({"0", "0"});
    Start();
    std::vector<std::string> listed = app_->ListItems(PList());
    int dotDot = -1;
    // The index of ".." is found in the list rather than assumed, since the spooler decides the
    // order.
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == "..") dotDot = static_cast<int>(i);
    // If the sandbox's spooler refused the name, the test stops here.
    ASSERT_NE(-1, dotDot) << "the sandbox's spooler did not take the name";
    app_->Select(PList(), dotDot);

    EXPECT_EQ(std::vector<std::string>{}, Press());

    EXPECT_FALSE(Contains(sample::PrinterNames(), ".."));
    // The shared data root, its setup file and kFirst's data all survive removing "..".
    EXPECT_TRUE(sample::PathExists("C:\\QEM\\QEMREG.inf"));
    EXPECT_TRUE(sample::PathExists("C:\\QEM\\DriverInf\\" + kFirst));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));
    EXPECT_EQ(std::vector<std::string>{kFirst}, app_->ListItems(PList()));
}

TEST_F(RemovalEndToEnd, NoSelectionChangesNothing) {
    // Even with no printers listed, the sample still installs the family driver, as the last check
    // expects.
    Install({});
    // No script: any spooler call would show up in Calls().
    StandInNet net;
    Start();
    // With nothing selected the press only shows the error box.
    EXPECT_EQ(std::vector<std::string>{"Error:Not selected"}, Press());
    EXPECT_TRUE(net.Calls().empty());
    // ":-----" is the idle status text, left as it was.
    EXPECT_EQ(":-----", Status());
    EXPECT_TRUE(Contains(sample::DriverNames(), sample::kFamilyDriver));
}

// Links planted where users can write, and a listed name that the ANSI
// listing turns into "..\" components, all at once: the run removes the
// family and nothing that a link or a name leads to.
class RemovalThroughLinks : public RemovalEndToEnd {
protected:
    // A folder and a key outside the family that the planted links point at; none of their
    // contents may be removed.
    static constexpr const char* kVictim = "C:\\qvud-victim";
    static constexpr const char* kVictimKey = "SOFTWARE\\QVuD-victim";

    void TearDown() override {
        app_.reset();
        // Links and odd names first, as themselves: the sample's own
        // removal works by name and would follow them.
        for (const std::string& link : folderLinks_) links::RemoveLink(link);
        for (const std::string& link : keyLinks_) links::RemoveRegistryLink(link);
        // An odd name may be a file or a folder, so both deletions are tried; the one that does
        // not fit simply fails.
        for (const std::wstring& path : oddNames_) {
            DeleteFileW(path.c_str());
            RemoveDirectoryW(path.c_str());
        }
        // The victims go after the links, so nothing reaches them through a link any more.
        sample::RemoveTree(kVictim);
        sample::RemoveKeyTree(kVictimKey);
        RemovalEndToEnd::TearDown();
    }

    // Files written under kVictim. QALNP.dll and Setting.ini share names with family files the run
    // deletes, so a removal that followed a link would find them by name.
    std::vector<std::string> victimItems_ = {"\\keep.txt", "\\Sub\\keep.dll", "\\QALNP.dll", "\\Setting.ini"};
    std::vector<std::string> folderLinks_;
    std::vector<std::string> keyLinks_;
    std::vector<std::wstring> oddNames_;
};

// "a\..\b" with full-width backslashes (U+FF3C) between the parts.
std::wstring FullWidthJoined(const std::vector<std::string>& parts) {
    std::wstring joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? L"" : L"\uFF3C") + std::wstring(part.begin(), part.end());
    return joined;
}

TEST_F(RemovalThroughLinks, LeaveEverythingOutsideTheFamilyWhole) {
    if (links::UnixPath("C:\\").empty()) GTEST_SKIP() << "links are made through the host, under Wine only";
    Install({kFirst});
    // Each victim file holds its own relative name as text.
    for (const std::string& item : victimItems_) sample::WriteTextFile(kVictim + item, item);
    sample::MakeKey(kVictimKey);
    sample::MakeKey(std::string(kVictimKey) + "\\Inner");

    const std::string windowsDir = sample::WindowsDir();
    const std::string w32x86 = windowsDir + "\\system32\\spool\\drivers\\w32x86";
    const std::string dataFolder = "C:\\QEM\\DriverInf\\" + kFirst;
    // One link inside the printer's data folder and one deep inside the driver's file folder, both
    // leading to kVictim.
    folderLinks_ = {dataFolder + "\\Link", w32x86 + "\\QALNP_A\\sub\\Link"};
    for (const std::string& link : folderLinks_) ASSERT_TRUE(links::MakeFolderLink(link, kVictim)) << link;
    // A registry link under the printer's own data key, leading to kVictimKey and its Inner
    // subkey.
    keyLinks_ = {"SOFTWARE\\QAL\\DriverInf\\" + kFirst + "\\Link"};
    for (const std::string& link : keyLinks_) ASSERT_TRUE(links::MakeRegistryLink(link, kVictimKey)) << link;
    // The first ".." takes back the first part; from "w32x86" five more
    // climb to the root of C:, from "3" six.
    std::vector<std::string> fromW32x86 = {"qalnp"};
    fromW32x86.insert(fromW32x86.end(), 6, "..");
    fromW32x86.push_back("qvud-victim");
    // In the same way, one ".." takes back "QAL VuD " and six climb from "3", so the name ends at
    // C:\qvud-victim\keep.txt.
    std::vector<std::string> from3 = {"QAL VuD "};
    from3.insert(from3.end(), 7, "..");
    from3.insert(from3.end(), {"qvud-victim", "keep.txt"});
    const std::wstring wideW32x86(w32x86.begin(), w32x86.end());
    // The first odd name is a folder directly in w32x86; the second is a file in w32x86\3.
    oddNames_ = {wideW32x86 + L"\\" + FullWidthJoined(fromW32x86), wideW32x86 + L"\\3\\" + FullWidthJoined(from3)};
    // CREATE_NEW fails if the file already exists, so a leftover from an earlier run stops the
    // test here.
    ASSERT_TRUE(CreateDirectoryW(oddNames_[0].c_str(), nullptr));
    ASSERT_TRUE(UniqueFileHandle(CreateFileW(oddNames_[1].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_ARCHIVE, nullptr)));

    // Four zero codes: the last family printer goes with both spooler restarts.
    StandInNet net({"0", "0", "0", "0"});
    Start();
    EXPECT_EQ(std::vector<std::string>{}, Press());

    // Every victim file and the victim key's subkey must still exist after the run.
    for (const std::string& item : victimItems_) EXPECT_TRUE(sample::PathExists(kVictim + item)) << kVictim + item;
    EXPECT_TRUE(sample::KeyExists(std::string(kVictimKey) + "\\Inner"));
    EXPECT_FALSE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    const sample::Expectations e = sample::FullRemovalExpectations(windowsDir, printers_);
    for (const std::string& item : e.kept) EXPECT_TRUE(Present(item)) << "wrongly removed: " << item;
    for (const std::string& item : e.gone) {
        // A folder may keep a link that the file system cannot remove (Wine
        // cannot remove a host link), and with it the folders above it and
        // what goes only with the data root.
        bool holdsLink = false;
        // The "\" appended to the item stops a sibling from matching as a prefix: "...\QAL VuD
        // 300" does not cover a link under "...\QAL VuD 300 (Copy 1)".
        for (const std::string& link : folderLinks_)
            holdsLink = holdsLink || (link.rfind(item + "\\", 0) == 0 && sample::PathExists(link));
        // QEMREG.inf is excused only while DriverInf still stands. The assignment replaces any
        // result from the loop.
        if (item == "C:\\QEM\\QEMREG.inf") holdsLink = sample::PathExists("C:\\QEM\\DriverInf");
        if (!holdsLink) {
            EXPECT_FALSE(Present(item)) << "still there: " << item;
        }
    }
    // Ordinary files that sit beside a link must still be removed.
    EXPECT_FALSE(sample::PathExists(dataFolder + "\\Setting.ini")) << "the ordinary data beside the link";
    EXPECT_FALSE(sample::PathExists(w32x86 + "\\QALNP_A\\QALNP.dll")) << "the ordinary files beside the link";
    EXPECT_EQ(":Finish!!", Status());
}

// The spooler's command results steer the run: each row a script of exit
// codes for the stand-in net and what the user then sees.
struct SpoolerCase {
    // Used as the test's name suffix.
    const char* name;
    // One entry per spooler call, in call order; a call past the end of the script finds no entry.
    std::vector<std::string> script;
    // Every box text, in the order shown.
    std::vector<std::string> boxes;
    // The spooler commands the net saw, in order.
    std::vector<std::string> verbs;
    bool swept;      // the installed files are gone
    bool infsGone;   // the family's setup information files are gone
};

class SpoolerFailures : public RemovalEndToEnd, public testing::WithParamInterface<SpoolerCase> {};

// Every case removes the printer and its driver whatever the spooler answers, and ends with the
// finish text and the bar back at 0.
TEST_P(SpoolerFailures, AreReportedAndTheRunGoesOnOrStopsAsDue) {
    const SpoolerCase& c = GetParam();
    Install({kFirst});
    StandInNet net(c.script);
    Start();
    EXPECT_EQ(c.boxes, Press());
    EXPECT_EQ(c.verbs, net.Verbs());
    EXPECT_FALSE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    // swept is false when QVuGW.dll is still there.
    EXPECT_EQ(!c.swept, sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
    EXPECT_EQ(!c.infsGone, sample::PathExists(sample::WindowsDir() + "\\inf\\oem8101.inf"));
    EXPECT_EQ(":Finish!!", Status());
    EXPECT_EQ(0, app_->ProgressPosition());
}

// The number in a box counts the restart, not the exit code: exit 2 on the first pair shows "(1)".
// A failed second stop ends the run before the sweep, so files and setup information stay. A
// failed second start comes after the sweep.
INSTANTIATE_TEST_SUITE_P(
    Ends, SpoolerFailures,
    testing::Values(
        SpoolerCase{"FirstStopAndStartFail", {"2", "2", "0", "0"},
                    {"Spooler Stop Error(1)", "Spooler Start Error(1)"},
                    {"stop", "start", "stop", "start"}, true, true},
        SpoolerCase{"SecondStopFails", {"0", "0", "1"}, {"Spooler Stop Error(2)"},
                    {"stop", "start", "stop"}, false, false},
        SpoolerCase{"SecondStartFails", {"0", "0", "0", "1"}, {"Spooler Start Error(2)"},
                    {"stop", "start", "stop", "start"}, true, true}),
    [](const testing::TestParamInfo<SpoolerCase>& info) { return std::string(info.param.name); });

TEST_F(RemovalEndToEnd, RefusedDriverDeletionKeepsStatusAndSkipsTheSweep) {
    // A single pair is scripted, because the run stops before the second restart.
    Install({kFirst});
    StandInNet net({"0", "0"});
    Start();
    // Taken from under its printer, the driver cannot be deleted by the run.
    sample::DeleteDriverIfPresent(sample::kFamilyDriver);
    // Only this box is shown, and the run never reaches its second spooler pair.
    EXPECT_EQ(std::vector<std::string>{"Error:Delete PrinterDriver"}, Press());
    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), net.Verbs());
    // The sweep was skipped, so the driver's files stay.
    EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
    // The printer's own registry data goes anyway.
    EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));
    EXPECT_EQ(":-----", Status()) << "no finish text after a refused driver deletion";
    EXPECT_EQ(0, app_->ProgressPosition());
    // The printer itself is removed, so the list is empty.
    EXPECT_TRUE(app_->ListItems(PList()).empty());
}

TEST_F(RemovalEndToEnd, RefusedUninstallIsReportedWithItsCodeAndTheNextFileStillGoes) {
    Install({kFirst});
    StandInNet net({"0", "0", "0", "0"});
    const std::string held = sample::WindowsDir() + "\\inf\\oem8101.inf";
    std::vector<std::string> boxes;
    {
        // A shared hold keeps the file readable but lets the uninstall of this one setup file
        // fail.
        FileHolder holder(held, /*exclusive=*/false);
        ASSERT_TRUE(holder.Holding());
        Start();
        boxes = Press();
    }

    ASSERT_EQ(1u, boxes.size());
    // The box text starts with this prefix and is followed by the failure code.
    EXPECT_EQ(0u, boxes[0].rfind("OEM file delete NG:", 0)) << boxes[0];
    // The code must not be 0, which would not be a failure.
    EXPECT_NE("OEM file delete NG:0", boxes[0]);
    EXPECT_TRUE(sample::PathExists(held));
    // The next setup file is still removed after the failure.
    EXPECT_FALSE(sample::PathExists(sample::WindowsDir() + "\\inf\\oem8102.inf"));
    EXPECT_EQ(":Finish!!", Status());
}

TEST_F(RemovalEndToEnd, UnreadableSetupInformationFileEndsTheRunInTheErrorBox) {
    Install({kFirst});
    StandInNet net({"0", "0", "0", "0"});
    std::vector<MessageBoxInfo> boxes;
    {
        // An exclusive hold stops the program from even opening the file.
        FileHolder holder(sample::WindowsDir() + "\\inf\\oem8101.inf", /*exclusive=*/true);
        ASSERT_TRUE(holder.Holding());
        Start();
        // Driven by hand rather than through Press, because this box must be checked for its icon
        // and the caption check does not apply.
        app_->StartClick();
        bool finished = false;
        boxes = app_->FinishRun(120000, &finished);
        EXPECT_TRUE(finished);
    }
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].text.rfind("Cannot open file", 0)) << boxes[0].text;
    // A set icon marks the error-style box.
    EXPECT_TRUE(boxes[0].icon) << "shown in the error box";
    // The handler ended there: no closing steps ran.
    EXPECT_EQ(90, app_->ProgressPosition());
    // The printer is still listed.
    EXPECT_EQ(std::vector<std::string>{kFirst}, app_->ListItems(PList()));
    // The status keeps its idle text.
    EXPECT_EQ(":-----", Status());
    EXPECT_TRUE(IsWindow(app_->MainWindow())) << "the window stays open";
}

TEST_F(RemovalEndToEnd, ProgressPassesItsCheckpointsDuringTheRun) {
    Install({kFirst});
    // Each spooler command lasts long enough to read the progress bar meanwhile.
    StandInNet net({"0 1500", "0 1500", "0 1500", "0 1500"});
    Start();
    app_->StartClick();
    std::vector<int> seen;
    // Polling is capped at 60 s in case the net never sees four calls.
    DWORD start = GetTickCount();
    size_t calls = 0;
    while (calls < 4 && GetTickCount() - start < 60000) {
        // On each new call the bar is read 300 ms into that call's 1500 ms wait, so the run is
        // still inside the command.
        if (net.Calls().size() > calls) {
            ++calls;
            Sleep(300);
            seen.push_back(app_->ProgressPosition());
        }
        Sleep(50);
    }
    bool finished = false;
    // No boxes are expected.
    EXPECT_TRUE(app_->FinishRun(60000, &finished).empty());
    EXPECT_TRUE(finished);
    // 30 is read during both commands of the first restart and 70 during both of the second.
    EXPECT_EQ((std::vector<int>{30, 30, 70, 70}), seen);
    // The bar is reset to 0 once the run ends.
    EXPECT_EQ(0, app_->ProgressPosition());
}

TEST_F(RemovalEndToEnd, PressesAndListClicksDuringARunChangeNothing) {
    Install({kFirst, kSecond});
    // The first stop lasts 2 s, leaving time to click and select mid-run.
    StandInNet net({"0 2000", "0"});
    Start();
    app_->Select(PList(), 1);
    app_->StartClick();
    while (net.Calls().empty()) Sleep(50);
    // Mid-run, the user picks the other printer and presses again.
    app_->Select(PList(), 0);
    app_->PostClick();
    bool finished = false;
    EXPECT_TRUE(app_->FinishRun(60000, &finished).empty());
    EXPECT_TRUE(finished);
    Sleep(500);  // a second run would start from the posted click now
    // Still one pair: the second press started no run for kFirst.
    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), net.Verbs());
    EXPECT_TRUE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_FALSE(Contains(sample::PrinterNames(), kSecond));
    EXPECT_EQ(std::vector<std::string>{kFirst}, app_->ListItems(PList()));
}

// ---- The window during a run ----------------------------------------------

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    // The unsigned subtraction keeps working when GetTickCount wraps around. A condition that is
    // already true returns at once. Polling is every 20 ms.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

// WM_CLOSE straight to the window, or SC_CLOSE as the system menu sends it, which the default
// window procedure turns into WM_CLOSE.
enum class CloseBy { Message, SystemMenu };

void AskToClose(HWND main, CloseBy by) {
    if (by == CloseBy::Message) PostMessageW(main, WM_CLOSE, 0, 0);
    else PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// A close asked in the middle of a run: each row says when, and what the run
// must still have done before the program ends.
struct CloseCase {
    const char* name;
    std::vector<std::string> printers;  // family printers on the machine
    // Index into printers of the printer to select before the press.
    int selected;
    std::vector<std::string> script;    // the stand-in net's exit codes and waits
    size_t closeDuringCall;             // asked while net call N runs; 0: while the first box is up
    CloseBy by;
    std::vector<std::string> boxes;     // every box shown, answered in turn
    std::vector<std::string> verbs;
    bool fullRemoval;                   // the driver, the family's files and setup information go
};

class CloseDuringARun : public RemovalEndToEnd, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringARun, WaitsForTheRunToEndAndThenEndsTheProgram) {
    // Each case checks that the window survives the close request while the run is busy, that the
    // run finishes and that the program then exits with code 0.
    const CloseCase& c = GetParam();
    Install(c.printers);
    StandInNet net(c.script);
    Start();
    const HWND main = app_->MainWindow();
    app_->Select(PList(), c.selected);
    // The selected name is kept to check afterwards that only this printer went.
    const std::string selected = c.printers[static_cast<size_t>(c.selected)];
    app_->StartClick();

    std::vector<std::string> boxes;
    // The close is asked while call N runs. The scripts make that call wait 3000 ms, so 800 ms
    // later it is still running.
    if (c.closeDuringCall > 0) {
        ASSERT_TRUE(WaitUntil([&] { return net.Calls().size() >= c.closeDuringCall; }, 60000));
        AskToClose(main, c.by);
        Sleep(800);  // well inside the command's wait
        EXPECT_TRUE(IsWindowVisible(main)) << "the window closed in the middle of the run";
        // If another call had started, the close could not be said to have landed during call N.
        EXPECT_EQ(c.closeDuringCall, net.Calls().size()) << "the command ended before the test could look";
    } else {
        // Otherwise the close is asked while the first box is up, and the box must stay unanswered
        // and the process alive.
        const MessageBoxInfo box = app_->WaitForBox(60000);
        ASSERT_TRUE(box.found);
        AskToClose(main, c.by);
        Sleep(1500);
        EXPECT_TRUE(IsWindow(box.hwnd) && IsWindowVisible(box.hwnd)) << "the box went away unanswered";
        // A zero-timeout wait that times out means the process is still running.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(app_->Process(), 0)) << "the program ended under its box";
        boxes.push_back(box.text);
        // The test answers the box itself and records its text.
        app_->CloseBox(box);
    }
    bool finished = false;
    // Any later boxes are added to the one already answered.
    for (const MessageBoxInfo& box : app_->FinishRun(120000, &finished)) boxes.push_back(box.text);
    EXPECT_TRUE(finished) << "the run did not end";
    EXPECT_EQ(c.boxes, boxes);

    // Once the run is over, the pending close must end the program within 20 s.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(app_->Process(), 20000))
        << "the program did not end after the run";
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(app_->Process(), &code);
    EXPECT_EQ(0u, code) << "exit code";

    EXPECT_EQ(c.verbs, net.Verbs());
    // The selected printer and its registry data are gone in every case.
    EXPECT_FALSE(Contains(sample::PrinterNames(), selected));
    EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + selected));
    for (const std::string& other : c.printers) {
        if (other != selected) {
            EXPECT_TRUE(Contains(sample::PrinterNames(), other)) << other;
        }
    }
    // The family driver is gone exactly when fullRemoval is set.
    EXPECT_EQ(!c.fullRemoval, Contains(sample::DriverNames(), sample::kFamilyDriver));
    const sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), printers_);
    for (const std::string& item : e.kept) EXPECT_TRUE(Present(item)) << "wrongly removed: " << item;
    for (const std::string& item : e.gone) {
        // An item ending in "\" plus the selected name belongs to that printer alone, as in
        // "HKLM\SOFTWARE\QAL\DriverInf\QAL VuD 300 (Copy 1)". The size check keeps the compare
        // position from going below 0.
        const bool selectedOwn = item.size() > selected.size() &&
                                 item.compare(item.size() - selected.size() - 1, std::string::npos, "\\" + selected) == 0;
        if (c.fullRemoval) {
            EXPECT_FALSE(Present(item)) << "still there: " << item;
        } else if (!selectedOwn) {
            EXPECT_TRUE(Present(item)) << "removed while another printer needs it: " << item;
        }
    }
}

// With two printers and index 1 selected, only one pair runs. With one printer, call 3 is the
// second stop. The last case closes while the first stop's error box is up, and the run still
// completes.
INSTANTIATE_TEST_SUITE_P(
    Closes, CloseDuringARun,
    testing::Values(
        CloseCase{"ByMessageDuringTheFirstStopWithTwoPrinters", {kFirst, kSecond}, 1, {"0 3000", "0"}, 1,
                  CloseBy::Message, {}, {"stop", "start"}, false},
        CloseCase{"BySystemMenuDuringTheFirstStopWithTwoPrinters", {kFirst, kSecond}, 1, {"0 3000", "0"}, 1,
                  CloseBy::SystemMenu, {}, {"stop", "start"}, false},
        CloseCase{"ByMessageDuringTheSecondStopOfTheLastPrinter", {kFirst}, 0, {"0", "0", "0 3000", "0"}, 3,
                  CloseBy::Message, {}, {"stop", "start", "stop", "start"}, true},
        CloseCase{"BySystemMenuDuringTheSecondStopOfTheLastPrinter", {kFirst}, 0, {"0", "0", "0 3000", "0"}, 3,
                  CloseBy::SystemMenu, {}, {"stop", "start", "stop", "start"}, true},
        CloseCase{"ByMessageWhileAnErrorBoxIsUp", {kFirst}, 0, {"2", "0", "0", "0"}, 0, CloseBy::Message,
                  {"Spooler Stop Error(1)"}, {"stop", "start", "stop", "start"}, true}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(RemovalEndToEnd, SessionEndIsRefusedForAsLongAsARunLasts) {
    Install({kFirst, kSecond});
    StandInNet net({"0 3000", "0"});
    Start();
    const HWND main = app_->MainWindow();
    // The answer is checked only together with delivered, because 0 from SendMessageTimeout means
    // no reply came within 10 s.
    auto mayEnd = [main](const char* when) {
        DWORD_PTR answer = 12345;
        const LRESULT delivered =
            SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer);
        EXPECT_NE(0, delivered) << when << ": no answer";
        // A zero answer to WM_QUERYENDSESSION refuses the session end.
        return answer != 0;
    };
    EXPECT_TRUE(mayEnd("before the run"));
    app_->Select(PList(), 1);
    app_->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return !net.Calls().empty(); }, 60000));
    // The first spooler call has begun, so the run is under way.
    EXPECT_FALSE(mayEnd("during the run"));
    bool finished = false;
    EXPECT_TRUE(app_->FinishRun(120000, &finished).empty());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(mayEnd("after the run"));
    EXPECT_TRUE(IsWindowVisible(main)) << "a refused session end closes nothing";
    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), net.Verbs());
}

// Real key presses, as the system delivers them to the foreground window.
void PressKey(WORD key) {
    // A key-down and a key-up, sent together as two events. SendInput goes to the foreground
    // window, so callers bring the window up first.
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

HWND FocusOf(HWND main) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    // This reads the focus of another process's GUI thread. It gives nullptr when the call fails.
    return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gui) ? gui.hwndFocus : nullptr;
}

TEST_F(RemovalEndToEnd, KeyboardWorksFromTheStartAndTheFocusComesBackAfterABox) {
    Install({kFirst});
    // The first stop lasts 2.5 s, long enough to press Tab mid-run. The second call's exit 1 fails
    // the first start and shows its box.
    StandInNet net({"0 2500", "1", "0", "0"});
    Start();
    const HWND main = app_->MainWindow();
    const HWND button = app_->Control("Button", 0);
    EXPECT_EQ(button, FocusOf(main)) << "Button1 has the focus when the window first shows";

    // SendInput needs the window in the foreground.
    SetForegroundWindow(main);
    ASSERT_TRUE(WaitUntil([main] { return GetForegroundWindow() == main; }, 5000)) << "cannot bring the window up";
    // Space on the focused button presses it.
    PressKey(VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return !net.Calls().empty(); }, 10000)) << "Space on Button1 started no run";

    // Mid-run, Tab moves the focus on to the printer list; the failed start
    // then shows a box, and once it is answered the list has the focus again.
    PressKey(VK_TAB);
    // The Tab press must have moved the focus to the printer list.
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(main) == PList(); }, 5000)) << "Tab did not reach the list";
    const MessageBoxInfo box = app_->WaitForBox(30000);
    ASSERT_TRUE(box.found);
    EXPECT_EQ("Spooler Start Error(1)", box.text);
    app_->CloseBox(box);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(main) == PList(); }, 3000))
        << "the focus is on " << FocusOf(main) << ", not back on the list";

    // The run must still end with the finish text.
    EXPECT_TRUE(WaitUntil([&] { return Status() == ":Finish!!"; }, 120000));
    EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start"}), net.Verbs());

    // The user switches to another program and back: the list has the focus again.
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // A window of the test's own is used as "another program".
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    EXPECT_TRUE(WaitUntil([other] { return GetForegroundWindow() == other; }, 5000));
    // The focus must have left the list, so the later return to it shows a real restore.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(main) != PList(); }, 3000)) << "the window was never left";
    SetForegroundWindow(main);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(main) == PList(); }, 5000))
        << "after switching back the focus is on " << FocusOf(main);
    DestroyWindow(other);
}

}  // namespace
