// The real QVuDRemove.exe in the sandbox, started as a deployment tool would
// start it: its output, its exit code, its log, and what it leaves of the
// sample installation.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "e2e/ConsoleRunner.h"
#include "e2e/StandInNet.h"
#include "removal/RemovalLock.h"
#include "support/AppDriver.h"
#include "support/FileHolder.h"
#include "support/Links.h"
#include "tests/sandbox/SampleInstall.h"
#include "vcl/TextRules.h"
#include "vcl/UniqueHandle.h"

namespace {

const std::string kFirst = "QAL VuD 300";
const std::string kSecond = "QAL VuD 300 (Copy 1)";
const std::vector<std::string> kFourZeros = {"0", "0", "0", "0"};
const std::vector<std::string> kFullVerbs = {"stop", "start", "stop", "start"};

bool Present(const std::string& item) {
    if (item.rfind("HKLM\\", 0) == 0) return sample::KeyExists(item.substr(5));
    return sample::PathExists(item);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Tpd(const std::string& printer) {
    return sample::WindowsDir() + "\\system32\\" + Copy(printer, 5, 100) + ".TPD";
}

// What a removal of all `printers` in one run must take and leave: the
// window's full removal, with every printer's ".TPD" file gone, not only the
// last one's.
sample::Expectations AllRemoved(const std::vector<std::string>& printers) {
    sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), printers);
    for (const std::string& printer : printers) {
        e.kept.erase(std::remove(e.kept.begin(), e.kept.end(), Tpd(printer)), e.kept.end());
        if (!Contains(e.gone, Tpd(printer))) e.gone.push_back(Tpd(printer));
    }
    return e;
}

void ExpectFates(const sample::Expectations& e) {
    for (const std::string& item : e.gone) EXPECT_FALSE(Present(item)) << "still there: " << item;
    for (const std::string& item : e.kept) EXPECT_TRUE(Present(item)) << "wrongly removed: " << item;
}

std::string Lower(std::string text) { return LowerCase(text); }

// True when a planned target names `item` or a folder or key above it.
bool Covered(const std::vector<PlanLine>& plan, const std::string& item) {
    const std::string folded = Lower(item);
    for (const PlanLine& line : plan) {
        const std::string target = Lower(line.target);
        if (folded == target || folded.rfind(target + "\\", 0) == 0) return true;
    }
    return false;
}

std::wstring Quoted(const std::string& ansi) { return L"\"" + AnsiToWide(ansi) + L"\""; }

class ConsoleEndToEnd : public testing::Test {
protected:
    void Install(const std::vector<std::string>& familyPrinters) {
        printers_ = familyPrinters;
        sample::InstallSampleMachine(familyPrinters);
        for (const std::string& p : familyPrinters) ASSERT_TRUE(Contains(sample::PrinterNames(), p)) << p;
    }
    void TearDown() override { sample::ClearSampleMachine(printers_); }

    std::vector<std::string> printers_;
};

// ---- list ------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::vector<std::string> printers;
    std::wstring arguments;
    std::vector<std::string> out;
};

class ConsoleList : public ConsoleEndToEnd, public testing::WithParamInterface<ListCase> {};

TEST_P(ConsoleList, ShowsTheFamilyPrintersWithTheirDrivers) {
    const ListCase& c = GetParam();
    Install(c.printers);
    const ConsoleRun run = RunConsole(c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(c.out, run.out);
    EXPECT_TRUE(run.err.empty()) << run.err[0];
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConsoleList,
    testing::Values(
        ListCase{"Text", {kFirst, kSecond}, L"list",
                 {kFirst + "\tQAL VuD 300dpi", kSecond + "\tQAL VuD 300dpi"}},
        ListCase{"JsonTypedLikeAnAdmin", {kFirst}, L"LIST /Json",
                 {"[{\"printer\":\"QAL VuD 300\",\"driver\":\"QAL VuD 300dpi\"}]"}},
        ListCase{"EmptyJsonOnceTheFamilyIsGone", {}, L"list --json", {"[]"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// ---- plan ------------------------------------------------------------------------

TEST_F(ConsoleEndToEnd, PlanChangesNothingAndNamesWhatTheRemovalThenTakes) {
    Install({kFirst, kSecond});
    StandInNet net(kFourZeros);
    const std::vector<std::string> before = sample::Inventory();

    const ConsoleRun one = RunConsole(L"plan --printer " + Quoted(kSecond));
    ASSERT_TRUE(one.finished);
    EXPECT_EQ(0u, one.exitCode);
    EXPECT_EQ((std::vector<std::string>{"printer\t" + kSecond, "registry\tHKLM\\SOFTWARE\\QAL\\DriverInf\\" + kSecond,
                                        "data-folder\tC:\\QEM\\DriverInf\\" + kSecond}),
              one.out)
        << "another family printer remains: the driver and the family's files stay";

    const ConsoleRun all = RunConsole(L"plan /ALL");
    const ConsoleRun json = RunConsole(L"plan --all --json");
    ASSERT_TRUE(all.finished && json.finished);
    EXPECT_EQ(0u, all.exitCode);
    EXPECT_EQ(0u, json.exitCode);
    EXPECT_EQ(before, sample::Inventory()) << "a plan changes nothing";
    EXPECT_TRUE(net.Calls().empty());

    const std::vector<PlanLine> plan = PlanLines(all.out);
    // In the run's order, by kind.
    const std::vector<std::string> order = {"printer", "registry", "driver", "file", "setup-information"};
    auto rank = [&order](const std::string& kind) {
        const std::string k = kind == "data-folder" ? "registry" : kind == "folder" ? "file" : kind;
        return std::find(order.begin(), order.end(), k) - order.begin();
    };
    for (size_t i = 1; i < plan.size(); ++i)
        EXPECT_LE(rank(plan[i - 1].kind), rank(plan[i].kind)) << plan[i].kind << " " << plan[i].target;
    EXPECT_EQ("printer", plan.at(0).kind);
    EXPECT_EQ(kFirst, plan.at(0).target);
    EXPECT_EQ(kSecond, plan.at(1).target);
    std::vector<std::string> drivers, infs;
    for (const PlanLine& line : plan) {
        if (line.kind == "driver") drivers.push_back(line.target);
        if (line.kind == "setup-information") infs.push_back(line.target);
    }
    EXPECT_EQ(std::vector<std::string>{sample::kFamilyDriver}, drivers);
    EXPECT_EQ((std::vector<std::string>{"oem8101.inf", "oem8102.inf"}), infs);
    const sample::Expectations e = AllRemoved({kFirst, kSecond});
    for (const std::string& item : e.gone) {
        if (item.find("\\inf\\oem") == std::string::npos) {
            EXPECT_TRUE(Covered(plan, item)) << "not planned: " << item;
        }
    }
    for (const std::string& item : e.kept) EXPECT_FALSE(Covered(plan, item)) << "planned wrongly: " << item;

    ASSERT_EQ(1u, json.out.size());
    EXPECT_EQ(0u, json.out[0].rfind("[{\"kind\":\"printer\",\"target\":\"QAL VuD 300\"},", 0)) << json.out[0];
    size_t objects = 0;
    for (size_t at = json.out[0].find("{\"kind\":"); at != std::string::npos; at = json.out[0].find("{\"kind\":", at + 1))
        ++objects;
    EXPECT_EQ(plan.size(), objects);

    // The removal takes everything that was planned.
    const ConsoleRun removal = RunConsole(L"remove --all --quiet");
    EXPECT_EQ(0u, removal.exitCode);
    for (const PlanLine& line : plan) {
        if (line.kind == "printer") EXPECT_FALSE(Contains(sample::PrinterNames(), line.target));
        else if (line.kind == "driver") EXPECT_FALSE(Contains(sample::DriverNames(), line.target));
        else if (line.kind == "setup-information") EXPECT_FALSE(Present(sample::WindowsDir() + "\\inf\\" + line.target));
        else EXPECT_FALSE(Present(line.target)) << "planned but still there: " << line.target;
    }
}

// With the data root's folder a link to a folder elsewhere, and the
// printer's registry branch a link key, the plan names neither what lies
// through the folder link nor the other key, and the removal leaves exactly
// those: the plan is what the guarded run does.
TEST_F(ConsoleEndToEnd, PlanLeavesOutWhatLiesThroughALinkAsTheRemovalDoes) {
    Install({kFirst});
    const std::string outside = "C:\\qvud-outside";
    const std::string outsideKey = "SOFTWARE\\qvud-outside-key";
    const std::string branch = "SOFTWARE\\QAL\\DriverInf\\" + kFirst;
    sample::MakeFolder(outside);
    ASSERT_TRUE(MoveFileA("C:\\QEM\\DriverInf", (outside + "\\DriverInf").c_str()));
    // The real data folder is moved outside first, so the link created at its old path still leads
    // to the sample files.
    ASSERT_TRUE(links::MakeFolderLink("C:\\QEM\\DriverInf", outside + "\\DriverInf"));
    // The branch key is removed so that a registry link can take its name, pointing to outsideKey.
    sample::RemoveKeyTree(branch);
    sample::MakeKey(outsideKey);
    ASSERT_TRUE(links::MakeRegistryLink(branch, outsideKey));
    StandInNet net(kFourZeros);

    const ConsoleRun plan = RunConsole(L"plan --all");
    EXPECT_EQ(0u, plan.exitCode);
    const std::vector<PlanLine> lines = PlanLines(plan.out);
    for (const PlanLine& line : lines)
        EXPECT_NE(0u, Lower(line.target).rfind("c:\\qem\\", 0)) << "through the link: " << line.target;
    EXPECT_TRUE(Covered(lines, "HKLM\\" + branch)) << "the link key itself goes";

    EXPECT_EQ(0u, RunConsole(L"remove --all --quiet").exitCode);
    for (const PlanLine& line : lines) {
        // Only path and key kinds are checked here; printers and drivers are not items that
        // Present can look up.
        if (line.kind == "file" || line.kind == "folder" || line.kind == "registry") {
            EXPECT_FALSE(Present(line.target)) << "planned but still there: " << line.target;
        }
    }
    // What the links led to survives the removal, both the files and the outside key.
    EXPECT_TRUE(sample::PathExists(outside + "\\DriverInf\\" + kFirst + "\\Setting.ini"));
    EXPECT_TRUE(sample::PathExists(outside + "\\DriverInf\\QALVuInf\\QALVu.inf"));
    EXPECT_TRUE(sample::PathExists("C:\\QEM\\QEMREG.inf")) << "a link counts as a subfolder left";
    EXPECT_TRUE(sample::KeyExists(outsideKey));

    // Undoes the link setup, links first and then the outside key and folder, none of which
    // ClearSampleMachine is given.
    links::RemoveLink("C:\\QEM\\DriverInf");
    links::RemoveRegistryLink(branch);
    sample::RemoveKeyTree(outsideKey);
    sample::RemoveTree(outside);
}

// ---- remove ----------------------------------------------------------------------

struct RemoveCase {
    // Each case installs printers and runs arguments; verbs are the spooler commands expected in
    // order, wholeFamily tells whether the driver and shared files go too, and quiet whether
    // standard output stays empty.
    const char* name;
    std::vector<std::string> printers;
    std::wstring arguments;
    std::vector<std::string> verbs;  // the spooler commands, all succeeding
    bool wholeFamily;                // the driver and the family's files go too
    bool quiet;
};

class ConsoleRemove : public ConsoleEndToEnd, public testing::WithParamInterface<RemoveCase> {};

TEST_P(ConsoleRemove, LeavesWhatTheWindowLeaves) {
    const RemoveCase& c = GetParam();
    Install(c.printers);
    StandInNet net(kFourZeros);
    const ConsoleRun run = RunConsole(c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(run.err.empty()) << run.err[0];
    // A full removal makes two stop/start pairs, while removing one of two printers makes only one
    // pair.
    EXPECT_EQ(c.verbs, net.Verbs());
    // With quiet the output stays empty; otherwise the progress lines include "30%" and the last
    // line is ":Finish!!".
    if (c.quiet) {
        EXPECT_TRUE(run.out.empty()) << run.out[0];
    } else {
        EXPECT_TRUE(Contains(run.out, "30%"));
        EXPECT_EQ(":Finish!!", run.out.back());
    }
    if (c.wholeFamily) {
        // The family driver goes, while another driver and the unrelated printer "Office Laser 5
        // Desk" stay; a later JSON list shows an empty array.
        EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
        EXPECT_TRUE(Contains(sample::DriverNames(), sample::kOtherDriver));
        EXPECT_TRUE(Contains(sample::PrinterNames(), "Office Laser 5 Desk"));
        ExpectFates(AllRemoved(c.printers));
        EXPECT_EQ(std::vector<std::string>{"[]"}, RunConsole(L"list --json").out);
    } else {
        // Only the last printer of the list goes; the first stays with its data.
        EXPECT_FALSE(Contains(sample::PrinterNames(), c.printers.back()));
        EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + c.printers.back()));
        EXPECT_FALSE(sample::PathExists("C:\\QEM\\DriverInf\\" + c.printers.back()));
        EXPECT_TRUE(Contains(sample::PrinterNames(), c.printers.front()));
        EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + c.printers.front()));
        EXPECT_TRUE(Contains(sample::DriverNames(), sample::kFamilyDriver));
        // The driver, QVuGW.dll and oem8101.inf stay, because another family printer remains.
        EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
        EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\inf\\oem8101.inf"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ConsoleRemove,
    testing::Values(
        RemoveCase{"TheLastPrinterByName", {kFirst}, L"remove --printer \"QAL VuD 300\"", kFullVerbs, true, false},
        // Every printer, the spooler restarted twice in all.
        RemoveCase{"AllPrintersInOneRun", {kFirst, kSecond, "QAL VuD 300 (Copy 2)"}, L"remove /ALL /Quiet",
                   kFullVerbs, true, true},
        RemoveCase{"OneOfTwo", {kFirst, kSecond}, L"Remove --PRINTER=\"QAL VuD 300 (Copy 1)\"",
                   {"stop", "start"}, false, false}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// ---- exit codes ------------------------------------------------------------------

struct ExitCase {
    // script answers the spooler commands in order, "0" meaning success, and before runs once the
    // net exists and before the command starts.
    const char* name;
    std::vector<std::string> printers;
    std::wstring arguments;
    std::vector<std::string> script;  // for the stand-in net
    unsigned long exitCode;
    std::string message;  // the first line of standard error begins so ("" for none)
    bool unchanged;       // no printer went and no spooler command ran
    bool swept;           // the family's files are gone
    std::function<void()> before = nullptr;
};

class ConsoleExitCodes : public ConsoleEndToEnd, public testing::WithParamInterface<ExitCase> {};

TEST_P(ConsoleExitCodes, SayHowTheCommandEnded) {
    const ExitCase& c = GetParam();
    Install(c.printers);
    StandInNet net(c.script);
    // Runs after StandInNet is set up and before the console run, so it can change the machine the
    // run will find.
    if (c.before) c.before();
    const ConsoleRun run = RunConsole(c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(c.exitCode, run.exitCode);
    if (c.message.empty()) {
        EXPECT_TRUE(run.err.empty()) << run.err[0];
    } else {
        ASSERT_FALSE(run.err.empty());
        // rfind at position 0 is a prefix test: the first error line must begin with message.
        EXPECT_EQ(0u, run.err[0].rfind(c.message, 0)) << run.err[0];
    }
    // An unchanged case must leave no spooler call, every installed printer and the family driver.
    if (c.unchanged) {
        EXPECT_TRUE(net.Calls().empty());
        for (const std::string& p : c.printers) EXPECT_TRUE(Contains(sample::PrinterNames(), p)) << p;
        EXPECT_TRUE(Contains(sample::DriverNames(), sample::kFamilyDriver));
    }
    // QVuGW.dll exists exactly when swept is false: a failed first stop still ends with the files
    // gone and exit 3, while a failed second stop leaves them and exits 6.
    EXPECT_EQ(!c.swept, sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
}

// Prefix of every usage error on standard error; such errors end with exit code 1.
const char* const kUsage = "QVuDRemove: ";

// Exit 0 for help or nothing to remove, 1 for usage and log-path errors, 2 for an unmatched
// printer name, and 3, 5 or 6 by which spooler or driver step failed.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleExitCodes,
    testing::Values(
        ExitCase{"HelpIsNoError", {kFirst}, L"/?", {}, 0, "", true, false},
        ExitCase{"NothingToRemove", {}, L"remove --all", {}, 0, "", true, false},
        ExitCase{"UnknownOption", {kFirst}, L"remove --all --force", {}, 1, kUsage, true, false},
        ExitCase{"MissingValue", {kFirst}, L"remove --printer", {}, 1, kUsage, true, false},
        ExitCase{"NoCommand", {kFirst}, L"--all", {}, 1, kUsage, true, false},
        ExitCase{"TwoTargets", {kFirst}, L"plan --all --printer x", {}, 1, kUsage, true, false},
        ExitCase{"LogInAMissingFolder", {kFirst}, L"remove --all --log C:\\qvud-no-such\\x\\run.log", {}, 1,
                 "The log file", true, false},
        ExitCase{"LogIsAFolder", {kFirst}, L"remove --all --log C:\\windows", {}, 1, "The log file", true, false},
        ExitCase{"NoSuchPrinter", {kFirst}, L"remove --printer Nobody", {}, 2,
                 "No family printer is named \"Nobody\".", true, false},
        ExitCase{"NoSuchPrinterToPlan", {kFirst}, L"plan --printer \"QAL VuD 30\"", {}, 2, "No family printer",
                 true, false},
        ExitCase{"NameWithoutAnAnsiForm", {kFirst}, L"remove --printer \"QAL VuD 300\x4E2D\"", {}, 2,
                 "No family printer", true, false},
        ExitCase{"FirstStopFails", {kFirst}, L"remove --all", {"1", "0", "0", "0"}, 3, "Spooler Stop Error(1)",
                 false, true},
        ExitCase{"SecondStartFails", {kFirst}, L"remove --all", {"0", "0", "0", "1"}, 3, "Spooler Start Error(2)",
                 false, true},
        ExitCase{"DriverDeletionRefused", {kFirst}, L"remove --all", {"0", "0"}, 5, "Error:Delete PrinterDriver",
                 false, false,
                 // Taken from under its printer, the driver cannot be deleted by the run.
                 [] { sample::DeleteDriverIfPresent(sample::kFamilyDriver); }},
        ExitCase{"SecondStopFails", {kFirst}, L"remove --all", {"0", "0", "1"}, 6, "Spooler Stop Error(2)", false,
                 false}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A setup information file the Setup API refuses, and one that cannot even be
// read: the removal is done, with a warning the log names.
TEST_F(ConsoleEndToEnd, SetupInformationFilesLeftBehindEndWithWarningsTheLogNames) {
    const std::string logPath = "C:\\qvud-console-log\\run.log";
    const std::string held = sample::WindowsDir() + "\\inf\\oem8101.inf";
    // exclusive selects how FileHolder holds oem8101.inf; the two modes lead to the two messages
    // in cases, the Setup API refusing the file or the file not opening.
    struct Case {
        bool exclusive;
        std::string message;  // standard error's line
        std::string logLine;  // a line of the log, after its time
    } cases[] = {
        {false, "OEM file delete NG:", "Warning: OEM file delete NG:"},
        {true, "Cannot open file", "Warning: Cannot open file"},
    };
    // Each case reinstalls the sample and starts from a fresh, empty log folder.
    for (const Case& c : cases) {
        Install({kFirst});
        sample::RemoveTree("C:\\qvud-console-log");
        sample::MakeFolder("C:\\qvud-console-log");
        StandInNet net(kFourZeros);
        ConsoleRun run;
        {
            FileHolder holder(held, c.exclusive);
            ASSERT_TRUE(holder.Holding());
            run = RunConsole(L"remove --all --quiet --log " + AnsiToWide(logPath));
        }
        // Exit 3 with exactly one error line, the held file still present and the driver gone: the
        // removal finishes despite the leftover.
        EXPECT_EQ(3u, run.exitCode);
        ASSERT_EQ(1u, run.err.size());
        EXPECT_EQ(0u, run.err[0].rfind(c.message, 0)) << run.err[0];
        EXPECT_TRUE(sample::PathExists(held));
        EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
        bool named = false;
        for (const std::string& line : ReadLines(logPath))
            if (line.find(c.logLine) != std::string::npos && line.find("oem8101.inf") != std::string::npos)
                named = true;
        EXPECT_TRUE(named) << "the log names the file";
        const std::vector<std::string> log = ReadLines(logPath);
        ASSERT_FALSE(log.empty());
        // substr(26) drops the time and its space: the date-time part is 19 characters, the
        // "+hh:mm" offset 6 more, and the space 1.
        EXPECT_EQ("Exit code 3: done with warnings", log.back().substr(26));
        // Each iteration clears its own install, since TearDown runs only once after both cases.
        sample::ClearSampleMachine(printers_);
    }
    sample::RemoveTree("C:\\qvud-console-log");
}

// ---- the log ----------------------------------------------------------------------

TEST_F(ConsoleEndToEnd, LogIsAppendedInUtf8OneTimedLinePerEventAndReadableMeanwhile) {
    if (GetACP() != 1252) GTEST_SKIP() << "the printer name below needs code page 1252";
    const std::string printer = "QAL VuD B\xFCro 2";  // "Büro" in code page 1252
    Install({printer});
    const std::string logPath = "C:\\qvud-console-log\\run.log";
    // A line written before the run shows that the log is appended to rather than replaced.
    sample::WriteTextFile(logPath, "an earlier line\r\n");
    // The first spooler command lasts long enough to read the log meanwhile.
    StandInNet net({"0 2000", "0", "0", "0"});

    std::atomic<bool> seenDuringRun{false};
    std::atomic<bool> done{false};
    // The reader polls every 100 ms until it finds "Progress 30%" or the run ends; a match before
    // done is set shows the log was readable while the run was writing it.
    std::thread reader([&] {
        while (!done && !seenDuringRun) {
            for (const std::string& line : ReadLines(logPath))
                if (line.find("Progress 30%") != std::string::npos) seenDuringRun = true;
            Sleep(100);
        }
    });
    const ConsoleRun run = RunConsole(L"remove --printer \"QAL VuD B\u00FCro 2\" --log " + AnsiToWide(logPath));
    // done is set only after RunConsole returns, and the thread is joined before seenDuringRun is
    // read.
    done = true;
    reader.join();

    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(seenDuringRun) << "the log could be read while the run wrote it";
    EXPECT_FALSE(Contains(sample::PrinterNames(), printer));
    const std::vector<std::string> lines = ReadLines(logPath);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("an earlier line", lines[0]) << "appended, never truncated";
    const std::regex timed(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d .+)");
    std::vector<std::string> texts;
    // The first line is the earlier untimed one, so the check starts at the second; each later
    // line must begin with an ISO-style time and offset.
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], timed)) << lines[i];
        texts.push_back(lines[i].substr(26));
    }
    // Given on the command line as a wide string, the name must appear in the log in UTF-8 bytes.
    const std::string utf8Name = "QAL VuD B\xC3\xBCro 2";
    EXPECT_EQ("remove --printer " + utf8Name, texts.front());
    EXPECT_TRUE(Contains(texts, "Printers to remove: " + utf8Name));
    for (const char* text : {"Progress 0%", "Progress 30%", "Progress 60%", "Progress 70%", "Progress 90%",
                             "Progress 100%", ":Finish!!", "Family printers left: none"})
        EXPECT_TRUE(Contains(texts, text)) << text;
    EXPECT_EQ("Exit code 0: done", texts.back());

    // A second run adds its lines after the first one's.
    EXPECT_EQ(0u, RunConsole(L"remove --all --log " + AnsiToWide(logPath)).exitCode);
    const std::vector<std::string> again = ReadLines(logPath);
    ASSERT_GT(again.size(), lines.size());
    // The first run's lines must be an unchanged prefix of the log after the second run.
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), again.begin()));
    EXPECT_EQ("Exit code 0: done", again.back().substr(26));
    sample::RemoveTree("C:\\qvud-console-log");
}

// ---- one removal at a time ----------------------------------------------------------

TEST_F(ConsoleEndToEnd, HeldLockStopsTheConsoleAndTheWindowBeforeAnythingChanges) {
    Install({kFirst});
    StandInNet net(kFourZeros);
    // Creating the named mutex already owned makes this process hold the removal lock, as a
    // running removal would.
    UniqueKernelHandle lock(CreateMutexW(nullptr, TRUE, kRemovalLockName));
    ASSERT_TRUE(lock);

    const ConsoleRun run = RunConsole(L"remove --all");
    // Exit 8, with standard error holding only kAnotherRemovalRunning.
    EXPECT_EQ(8u, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{kAnotherRemovalRunning}, run.err);
    // Looking changes nothing and needs no lock.
    EXPECT_EQ(0u, RunConsole(L"plan --all").exitCode);

    {
        // The window program, started and clicked, shows one message box with the same text and
        // leaves its printer list and status text as they were.
        AppDriver app;
        app.StartClick();
        bool finished = false;
        std::vector<MessageBoxInfo> boxes = app.FinishRun(60000, &finished);
        EXPECT_TRUE(finished);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(kAnotherRemovalRunning, boxes[0].text);
        EXPECT_EQ(std::vector<std::string>{kFirst}, app.ListItems(app.Control("ListBox", 1)));
        EXPECT_EQ(":-----", app.Text(app.Control("Static", 0)));
    }
    // Neither the console run nor the window sent a spooler command, and the printer and its key
    // remain.
    EXPECT_TRUE(net.Calls().empty());
    EXPECT_TRUE(Contains(sample::PrinterNames(), kFirst));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));

    // Once the lock is released and its handle closed, the same removal command succeeds.
    ReleaseMutex(lock.get());
    lock.reset();
    EXPECT_EQ(0u, RunConsole(L"remove --all").exitCode) << "free again once let go";
    EXPECT_FALSE(Contains(sample::PrinterNames(), kFirst));
}

}  // namespace
