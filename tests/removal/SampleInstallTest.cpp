// The sample installation that the removal tests and the demo build on: it
// must make every item it promises, and take all of them away again.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox/SampleInstall.h"

namespace {

// Items beginning with "HKLM\" are registry paths: the prefix is stripped, so "HKLM\SOFTWARE\QAL"
// is checked as KeyExists("SOFTWARE\QAL"). Any other item is a file system path.
bool Exists(const std::string& item) {
    const std::string hklm = "HKLM\\";
    if (item.compare(0, hklm.size(), hklm) == 0) return sample::KeyExists(item.substr(hklm.size()));
    return sample::PathExists(item);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Two printers are used so that the ".TPD" sweep splits them: the first printer's file is expected
// kept and the last one's gone.
const std::vector<std::string> kPrinters = {"QAL VuD 300dpi", "QAL VuD 300dpi #2"};

TEST(SampleInstall, FamilyFilesHoldEveryExpectedItemAndAreRemovedAgain) {
    // A second Windows folder on D: makes the Windows-drive data folders differ from the C: ones,
    // so both copies are created and checked.
    for (const std::string& windowsDir : {sample::WindowsDir(), std::string("D:\\WINNT")}) {
        sample::InstallFamilyFiles(windowsDir, kPrinters);
        const sample::Expectations e = sample::FullRemovalExpectations(windowsDir, kPrinters);
        // PrinterPart maps "QAL VuD 300dpi #2" to "VuD 300dpi #2.TPD", the last printer's file,
        // which the expectations put in gone.
        EXPECT_TRUE(Contains(e.gone, windowsDir + "\\system32\\VuD 300dpi #2.TPD")) << windowsDir;
        EXPECT_TRUE(Contains(e.kept, windowsDir + "\\system32\\VuD 300dpi.TPD")) << windowsDir;
        for (const auto* list : {&e.gone, &e.kept})
            for (const std::string& item : *list) EXPECT_TRUE(Exists(item)) << "installed: " << item;

        sample::RemoveFamilyFiles(windowsDir, kPrinters);
        for (const auto* list : {&e.gone, &e.kept})
            for (const std::string& item : *list) EXPECT_FALSE(Exists(item)) << "removed: " << item;
        // RemoveFamilyFiles deletes SOFTWARE\QAL once no printer subkeys are left under the
        // DriverInf branch.
        EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL"));
        // Clears whatever RemoveFamilyFiles leaves under D:\WINNT, such as the folders that were
        // created for the files.
        sample::RemoveTree("D:\\WINNT");
    }
}

TEST(SampleInstall, MachineHasTheFamilyPrintersAndClearsToAnEmptySpooler) {
    const std::vector<std::string> printersBefore = sample::PrinterNames();
    // The message calls front() only when the assertion fails, which happens only when the list is
    // non-empty.
    ASSERT_TRUE(printersBefore.empty()) << "printer left by an earlier test: " << printersBefore.front();

    sample::InstallSampleMachine(kPrinters);
    const std::vector<std::string> printers = sample::PrinterNames();
    for (const std::string& printer : kPrinters) {
        EXPECT_TRUE(Contains(printers, printer)) << printer;
        EXPECT_EQ(sample::kFamilyDriver, sample::DriverOf(printer)) << printer;
    }
    // The extra printer is the other maker's, which is installed on kOtherDriver.
    EXPECT_EQ(kPrinters.size() + 1, printers.size()) << "the family's printers and another maker's";
    EXPECT_TRUE(Contains(sample::DriverNames(), sample::kOtherDriver));
    const std::vector<std::string> inventory = sample::Inventory();
    EXPECT_TRUE(Contains(inventory, "printer QAL VuD 300dpi -> QAL VuD 300dpi"));
    EXPECT_TRUE(Contains(inventory, "key HKLM\\SOFTWARE\\QAL\\DriverInf\\QAL VuD 300dpi #2"));

    sample::ClearSampleMachine();
    EXPECT_EQ(std::vector<std::string>{}, sample::PrinterNames());
    EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    EXPECT_FALSE(Contains(sample::DriverNames(), sample::kOtherDriver));
    // After clearing, the kept items must be absent too, because ClearSampleMachine removes them
    // along with the family's.
    const sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), kPrinters);
    for (const auto* list : {&e.gone, &e.kept})
        for (const std::string& item : *list) EXPECT_FALSE(Exists(item)) << "cleared: " << item;
}

}  // namespace
