// docs/deployment.md, run as written: every block marked "Tested as: `name`"
// is read from the file itself, only the program's share and the log's path
// are replaced by the sandbox's, and each command runs against the sample
// installation. The exit codes it ends with must mean, through the doc's own
// return-code tables and Ansible conditions, what the doc says they mean.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/ConsoleProcess.h"
#include "e2e/DeploymentDoc.h"
#include "e2e/StandInNet.h"
#include "support/TestPaths.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

using deploydoc::AnsibleTask;
using deploydoc::Registered;

const std::string kFirst = "QAL VuD 300";
const std::string kSecond = "QAL VuD 300 (Copy 1)";
const std::string kOther = "Office Laser 5 Desk";
const char* const kWork = "C:\\qvud-deploy";
const char* const kLog = "C:\\qvud-deploy\\QVuDRemove.log";
// Where the doc's commands copy the program for the detection rule; in the
// sandbox it is copied there for real.
const char* const kInstalledDir = "C:\\Program Files\\QVuD";
const char* const kInstalledExe = "C:\\Program Files\\QVuD\\QVuDRemove.exe";

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The cells of a table row "| a | b |", trimmed; the first and last are the
// empty ones outside the bars.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '|');) {
        const size_t begin = cell.find_first_not_of(' ');
        cells.push_back(begin == std::string::npos ? std::string() : Trimmed(cell.substr(begin)));
    }
    return cells;
}

// What a deployment tool makes of an exit code: the type of its table's row,
// or the tool's type for codes that are not listed.
std::string CodeType(const std::map<long, std::string>& table, long code, const std::string& unlisted) {
    auto it = table.find(code);
    return it == table.end() ? unlisted : it->second;
}

class DeploymentDoc : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const std::string doc = deploydoc::ReadDoc(&why);
        ASSERT_FALSE(doc.empty()) << why;
        std::vector<std::string> problems;
        blocks_ = deploydoc::TestedBlocks(doc, &problems);
        for (const std::string& p : problems) ADD_FAILURE() << "docs/deployment.md: " << p;
        sample::RemoveTree(kWork);
        sample::MakeFolder(kWork);
        sample::RemoveTree(kInstalledDir);
    }
    void TearDown() override {
        sample::ClearSampleMachine(printers_);
        sample::RemoveTree(kInstalledDir);
        sample::RemoveTree(kWork);
    }

    void InstallSample() {
        printers_ = {kFirst, kSecond};
        sample::InstallSampleMachine(printers_);
        for (const std::string& p : printers_) ASSERT_TRUE(Contains(sample::PrinterNames(), p)) << p;
    }

    // The folder of the test programs, where the build put QVuDRemove.exe: the
    // package's content folder and the startup script's share, both.
    static std::string Bin() {
        std::string bin = TestBinDir();
        return bin.substr(0, bin.size() - 1);
    }

    // The block `name` with the share and the log's path replaced.
    std::string Block(const std::string& name) {
        auto it = blocks_.find(name);
        if (it == blocks_.end()) {
            ADD_FAILURE() << "docs/deployment.md has no block marked `" << name << "`";
            return std::string();
        }
        int n = 0, logs = 0;
        std::string text = deploydoc::ReplaceAll(it->second, "\\\\fileserver\\deploy\\QVuD", Bin(), &n);
        for (const char* docLog : {"%SystemRoot%\\Logs\\QVuDRemove.log", "C:\\Windows\\Logs\\QVuDRemove.log"}) {
            text = deploydoc::ReplaceAll(text, docLog, kLog, &n);
            logs += n;
        }
        if (text.find(" remove --") != std::string::npos && logs == 0)
            ADD_FAILURE() << name << ": a removal whose log path the test does not know";
        return text;
    }
    // A block of one command line.
    std::string Line(const std::string& name) {
        const std::string text = Trimmed(Block(name));
        EXPECT_EQ(std::string::npos, text.find('\n')) << name << " is not one line";
        return text;
    }
    std::map<long, std::string> Table(const std::string& name) {
        std::map<long, std::string> table = deploydoc::ReturnCodes(Block(name));
        EXPECT_FALSE(table.empty()) << name;
        return table;
    }

    // The detection script's command: environment variables expanded as
    // PowerShell expands $env:SystemDrive, the program started directly.
    ConsoleResult Detect() {
        char expanded[2048] = {};
        ExpandEnvironmentStringsA(Line("detect.command").c_str(), expanded, sizeof expanded);
        return RunCommandLine(expanded);
    }

    // Starts a removal of its own that holds the run's lock while the stand-in
    // net's first command (scripted to take a while) runs.
    std::unique_ptr<ConsoleProcess> StartOtherRemoval(const StandInNet& net) {
        std::unique_ptr<ConsoleProcess> other(
            new ConsoleProcess("\"" + TestBinDir() + "QVuDRemove.exe\" remove --all --quiet", Bin()));
        EXPECT_TRUE(other->Started());
        const DWORD start = GetTickCount();
        while (net.Calls().empty() && GetTickCount() - start < 60000) Sleep(50);
        EXPECT_FALSE(net.Calls().empty()) << "the other removal never reached the spooler";
        return other;
    }

    void ExpectFamilyGone() {
        const std::vector<std::string> printers = sample::PrinterNames();
        EXPECT_FALSE(Contains(printers, kFirst));
        EXPECT_FALSE(Contains(printers, kSecond));
        EXPECT_TRUE(Contains(printers, kOther));
        EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver));
        EXPECT_TRUE(Contains(sample::DriverNames(), sample::kOtherDriver));
        EXPECT_FALSE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
    }

    std::map<std::string, std::string> blocks_;
    std::vector<std::string> printers_;
};

// --- The tables of the doc agree with each other -------------------------

// The summary table's Intune, Configuration Manager and Ansible columns say
// what the tools' own tables and the playbook's conditions make of each code.
TEST_F(DeploymentDoc, ExitCodeTableAgreesWithTheReturnCodesAndTheAnsibleConditions) {
    const std::map<long, std::string> intune = Table("intune.return-codes");
    const std::map<long, std::string> configmgr = Table("configmgr.return-codes");
    const std::vector<AnsibleTask> tasks = deploydoc::AnsibleTasks(Block("ansible.tasks"));
    const AnsibleTask* removal = nullptr;
    for (const AnsibleTask& t : tasks)
        if (t.Field("cmd").find(" remove ") != std::string::npos) removal = &t;
    ASSERT_NE(nullptr, removal) << "no removal task in ansible.tasks";

    std::vector<long> codes;
    std::istringstream rows(Block("exit-codes"));
    for (std::string row; std::getline(rows, row);) {
        // "", code, meaning, Intune, Configuration Manager, Ansible, startup script
        const std::vector<std::string> cells = Cells(row);
        if (cells.size() < 7 || cells[1].empty() || !std::isdigit(static_cast<unsigned char>(cells[1][0]))) continue;
        const long code = std::strtol(cells[1].c_str(), nullptr, 10);
        codes.push_back(code);
        EXPECT_EQ(CodeType(intune, code, "Failed"), cells[3]) << "Intune, code " << code;
        EXPECT_EQ(CodeType(configmgr, code, "Failure"), cells[4]) << "Configuration Manager, code " << code;

        std::map<std::string, Registered> registered;
        registered[removal->Field("register")].rc = code;
        bool understood = true, all = true;
        const bool again = !removal->Field("until").empty() &&
                           !deploydoc::Condition(removal->Field("until"), registered, &understood);
        all = all && understood;
        const bool failed = deploydoc::Condition(removal->Field("failed_when"), registered, &understood);
        all = all && understood;
        const bool changed = deploydoc::Condition(removal->Field("changed_when"), registered, &understood);
        all = all && understood;
        ASSERT_TRUE(all) << "a condition of the removal task the test cannot read";
        const std::string ansible = again ? "retried" : std::string(failed ? "failed" : "ok") + (changed ? ", changed" : "");
        EXPECT_EQ(ansible, cells[5]) << "Ansible, code " << code;
    }
    EXPECT_EQ((std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 740}), codes);
}

// --- Intune and Configuration Manager --------------------------------------

struct Tool {
    const char* prefix;    // "intune" or "configmgr"
    const char* success;   // the type of code 0
    const char* retry;     // the type of code 8
    const char* unlisted;  // the type of every code not in the table
};

void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.prefix; }

class ManagedUninstall : public DeploymentDoc, public testing::WithParamInterface<Tool> {
protected:
    std::string Name(const char* what) const { return std::string(GetParam().prefix) + "." + what; }
};

TEST_P(ManagedUninstall, RemovesTheFamilyAndDetectionFollows) {
    const Tool& tool = GetParam();
    const std::map<long, std::string> codes = Table(Name("return-codes"));
    InstallSample();
    StandInNet net({"0", "0", "0", "0"});

    // The install command is only there because the tool wants one.
    ConsoleResult install = RunCommandLine(Line(Name("install")), Bin());
    ASSERT_TRUE(install.finished) << install.err;
    EXPECT_EQ(tool.success, CodeType(codes, install.exitCode, tool.unlisted)) << "exit code " << install.exitCode;
    EXPECT_TRUE(Contains(sample::PrinterNames(), kFirst)) << "the install command removed something";
    EXPECT_TRUE(net.Calls().empty());

    // With the program in place (the detection script says "installed" until
    // it is), detection sees the family.
    sample::MakeFolder(kInstalledDir);
    ASSERT_TRUE(CopyFileA((TestBinDir() + "QVuDRemove.exe").c_str(), kInstalledExe, FALSE));
    ConsoleResult before = Detect();
    ASSERT_TRUE(before.finished);
    EXPECT_EQ(0u, before.exitCode) << before.err;
    EXPECT_GT(deploydoc::JsonListLength(before.out), 0) << before.out;
    EXPECT_NE(std::string::npos, before.out.find(kFirst)) << before.out;
    sample::RemoveTree(kInstalledDir);

    ConsoleResult removal = RunCommandLine(Line(Name("uninstall")), Bin());
    ASSERT_TRUE(removal.finished) << removal.err;
    EXPECT_EQ(0u, removal.exitCode) << removal.out << removal.err;
    EXPECT_EQ(tool.success, CodeType(codes, removal.exitCode, tool.unlisted));
    EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start"}), net.Verbs());
    ExpectFamilyGone();
    EXPECT_TRUE(sample::PathExists(kInstalledExe)) << "the uninstall command did not leave the program for detection";
    EXPECT_TRUE(sample::PathExists(kLog)) << "no log written";

    ConsoleResult after = Detect();
    ASSERT_TRUE(after.finished);
    EXPECT_EQ(0u, after.exitCode) << after.err;
    EXPECT_EQ(0, deploydoc::JsonListLength(after.out)) << "detection still sees the family: " << after.out;

    // A second uninstall finds nothing and still counts as success.
    ConsoleResult again = RunCommandLine(Line(Name("uninstall")), Bin());
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(tool.success, CodeType(codes, again.exitCode, tool.unlisted)) << "exit code " << again.exitCode;
    EXPECT_EQ(4u, net.Calls().size()) << "nothing to remove, yet the spooler was restarted";
}

TEST_P(ManagedUninstall, AnotherRemovalRunningIsRetried) {
    const Tool& tool = GetParam();
    const std::map<long, std::string> codes = Table(Name("return-codes"));
    InstallSample();
    StandInNet net({"0 8000", "0", "0", "0"});
    std::unique_ptr<ConsoleProcess> other = StartOtherRemoval(net);

    ConsoleResult busy = RunCommandLine(Line(Name("uninstall")), Bin());
    ASSERT_TRUE(busy.finished);
    EXPECT_EQ(8u, busy.exitCode) << busy.out << busy.err;
    EXPECT_EQ(tool.retry, CodeType(codes, busy.exitCode, tool.unlisted));

    ConsoleResult first = other->Wait(120000);
    EXPECT_TRUE(first.finished);
    EXPECT_EQ(0u, first.exitCode) << first.err;
    EXPECT_EQ(4u, net.Calls().size()) << "the refused run reached the spooler";

    // The tool's retry: the family is gone by now, which is success.
    ConsoleResult retry = RunCommandLine(Line(Name("uninstall")), Bin());
    ASSERT_TRUE(retry.finished);
    EXPECT_EQ(tool.success, CodeType(codes, retry.exitCode, tool.unlisted)) << "exit code " << retry.exitCode;
    ExpectFamilyGone();
}

INSTANTIATE_TEST_SUITE_P(Tools, ManagedUninstall,
                         testing::Values(Tool{"intune", "Success", "Retry", "Failed"},
                                         Tool{"configmgr", "Success", "Fast Retry", "Failure"}),
                         [](const testing::TestParamInfo<Tool>& info) { return std::string(info.param.prefix); });

// Ends that leave something to look at are failures for both tools.
struct FailureCase {
    const char* name;
    std::vector<std::string> net;
    DWORD exitCode;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedUninstall : public DeploymentDoc, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedUninstall, IsAFailureForBothTools) {
    const FailureCase& c = GetParam();
    InstallSample();
    StandInNet net(c.net);
    ConsoleResult run = RunCommandLine(Line("intune.uninstall"), Bin());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    EXPECT_EQ("Failed", CodeType(Table("intune.return-codes"), run.exitCode, "Failed"));
    EXPECT_EQ("Failure", CodeType(Table("configmgr.return-codes"), run.exitCode, "Failure"));
    EXPECT_TRUE(sample::PathExists(kLog));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FailedUninstall,
    testing::Values(FailureCase{"SpoolerDoesNotStopBeforeTheSweep", {"0", "0", "2"}, 6},
                    FailureCase{"SpoolerDoesNotStartAgain", {"0", "0", "0", "2"}, 3}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// --- Group Policy startup script -------------------------------------------

class StartupScript : public DeploymentDoc {
protected:
    ConsoleResult Run() {
        std::string script = Block("gpo.startup");
        int n = 0;
        script = deploydoc::ReplaceAll(script, "\n", "\r\n", &n);
        const std::string path = std::string(kWork) + "\\startup.cmd";
        sample::WriteTextFile(path, script);
        return RunCommandLine("CMD.exe /C " + path, Bin(), 600000);
    }
};

TEST_F(StartupScript, RemovesTheFamilyAndThenFindsNothingToDo) {
    ASSERT_NE(std::string::npos, Block("gpo.startup").find(Bin())) << "the script does not run the program from the share";
    InstallSample();
    StandInNet net({"0", "0", "0", "0"});
    ConsoleResult first = Run();
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(0u, first.exitCode) << first.out << first.err;
    ExpectFamilyGone();
    EXPECT_TRUE(sample::PathExists(kLog));

    // The next start of the machine.
    ConsoleResult second = Run();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(0u, second.exitCode) << second.out << second.err;
    EXPECT_EQ(4u, net.Calls().size());
}

TEST_F(StartupScript, WaitsWhileAnotherRemovalRunsAndTriesAgain) {
    InstallSample();
    StandInNet net({"0 8000", "0", "0", "0"});
    std::unique_ptr<ConsoleProcess> other = StartOtherRemoval(net);
    const DWORD start = GetTickCount();
    ConsoleResult script = Run();
    const DWORD elapsed = GetTickCount() - start;
    ASSERT_TRUE(script.finished);
    EXPECT_EQ(0u, script.exitCode) << script.out << script.err;
    EXPECT_GE(elapsed, 25000u) << "it did not wait before trying again";
    EXPECT_EQ(0u, other->Wait(60000).exitCode);
    EXPECT_EQ(4u, net.Calls().size());
    ExpectFamilyGone();
}

// --- Ansible ---------------------------------------------------------------

// What ansible.windows.win_command and win_copy make of the doc's tasks, with
// the task keywords the doc uses: register, when, until/retries/delay,
// changed_when and failed_when.
struct TaskOutcome {
    std::string name;
    bool skipped = false;
    bool changed = false;
    bool failed = false;
    int attempts = 0;
    long rc = 0;
};

class AnsiblePlaybook : public DeploymentDoc {
protected:
    // `beforeTask` runs before each task, for what else happens on the machine.
    std::vector<TaskOutcome> Play(const std::function<void(const AnsibleTask&)>& beforeTask = nullptr) {
        std::vector<TaskOutcome> outcomes;
        std::map<std::string, Registered> registered;
        auto condition = [&](const AnsibleTask& task, const std::string& key, bool otherwise) {
            const std::string expression = task.Field(key);
            if (expression.empty()) return otherwise;
            bool understood = true;
            const bool value = deploydoc::Condition(expression, registered, &understood);
            EXPECT_TRUE(understood) << task.name << ": " << key << ": " << expression;
            return value;
        };
        for (const AnsibleTask& task : deploydoc::AnsibleTasks(Block("ansible.tasks"))) {
            if (beforeTask) beforeTask(task);
            TaskOutcome o;
            o.name = task.name;
            if (task.module == "ansible.windows.win_copy") {
                const std::string dest = task.Field("dest");
                sample::MakeFolder(dest.substr(0, dest.find_last_of('\\')));
                o.failed = !CopyFileA((TestBinDir() + task.Field("src")).c_str(), dest.c_str(), FALSE);
                o.changed = !o.failed;
            } else if (task.module == "ansible.windows.win_command") {
                if (!condition(task, "when", true)) {
                    o.skipped = true;
                } else {
                    const int retries = task.Field("until").empty() ? 1 : std::atoi(task.Field("retries").c_str());
                    for (o.attempts = 1; o.attempts <= std::max(retries, 1); ++o.attempts) {
                        ConsoleResult r = RunCommandLine(task.Field("cmd"));
                        EXPECT_TRUE(r.finished) << task.name;
                        o.rc = static_cast<long>(r.exitCode);
                        Registered& reg = registered[task.Field("register")];
                        reg.rc = o.rc;
                        reg.stdout_ = r.out;
                        o.changed = condition(task, "changed_when", true);
                        o.failed = condition(task, "failed_when", o.rc != 0);
                        if (condition(task, "until", true)) break;
                        // The doc's delay is for machines; the sandbox's other run ends in seconds.
                        Sleep(std::min(std::atoi(task.Field("delay").c_str()), 3) * 1000);
                    }
                    if (!condition(task, "until", true)) o.failed = true;  // retries used up
                }
            } else {
                ADD_FAILURE() << task.name << ": module " << task.module << " is not one the test knows";
            }
            outcomes.push_back(o);
            if (o.failed) break;  // Ansible stops the host's play at a failed task
        }
        return outcomes;
    }
};

TEST_F(AnsiblePlaybook, RemovesOnceThenSkipsTheRemoval) {
    InstallSample();
    StandInNet net({"0", "0", "0", "0"});
    std::vector<TaskOutcome> first = Play();
    ASSERT_EQ(3u, first.size());
    EXPECT_FALSE(first[1].changed) << "listing changes nothing";
    EXPECT_FALSE(first[1].failed);
    EXPECT_FALSE(first[2].skipped) << "the family was there";
    EXPECT_EQ(0, first[2].rc);
    EXPECT_TRUE(first[2].changed);
    EXPECT_FALSE(first[2].failed);
    ExpectFamilyGone();
    EXPECT_TRUE(sample::PathExists(kLog));

    std::vector<TaskOutcome> second = Play();
    ASSERT_EQ(3u, second.size());
    EXPECT_TRUE(second[2].skipped) << "the list was empty";
    EXPECT_FALSE(second[2].failed);
    EXPECT_EQ(4u, net.Calls().size());
}

TEST_F(AnsiblePlaybook, RetriesWhileAnotherRemovalRuns) {
    InstallSample();
    StandInNet net({"0 8000", "0", "0", "0"});
    std::unique_ptr<ConsoleProcess> other;
    // Between the playbook's list and its removal another removal starts.
    std::vector<TaskOutcome> outcomes = Play([&](const AnsibleTask& task) {
        if (task.Field("cmd").find(" remove ") != std::string::npos) other = StartOtherRemoval(net);
    });
    ASSERT_EQ(3u, outcomes.size());
    ASSERT_TRUE(other);
    const TaskOutcome& removal = outcomes[2];
    EXPECT_FALSE(removal.skipped);
    EXPECT_GT(removal.attempts, 1) << "the first attempt should have met the other removal";
    EXPECT_EQ(0, removal.rc);
    EXPECT_FALSE(removal.failed);
    EXPECT_EQ(0u, other->Wait(60000).exitCode);
    EXPECT_EQ(4u, net.Calls().size());
    ExpectFamilyGone();
}

TEST_F(AnsiblePlaybook, SpoolerThatWillNotStopFailsTheTask) {
    InstallSample();
    StandInNet net({"0", "0", "2"});
    std::vector<TaskOutcome> outcomes = Play();
    ASSERT_EQ(3u, outcomes.size());
    EXPECT_EQ(6, outcomes[2].rc);
    EXPECT_TRUE(outcomes[2].failed);
    EXPECT_FALSE(outcomes[2].changed);
    EXPECT_EQ(1, outcomes[2].attempts);
}

// --- By hand -----------------------------------------------------------------

TEST_F(DeploymentDoc, PlanChangesNothingAndTheRemovalByHandRemovesTheFamily) {
    InstallSample();
    StandInNet net({"0", "0", "0", "0"});
    const std::vector<std::string> before = sample::Inventory();
    ConsoleResult plan = RunCommandLine("CMD.exe /C " + Line("manual.plan"), Bin());
    ASSERT_TRUE(plan.finished);
    EXPECT_EQ(0u, plan.exitCode) << plan.err;
    EXPECT_NE(std::string::npos, plan.out.find(kFirst)) << plan.out;
    EXPECT_EQ(before, sample::Inventory()) << "the plan changed the machine";
    EXPECT_TRUE(net.Calls().empty());

    ConsoleResult removal = RunCommandLine("CMD.exe /C " + Line("manual.remove"), Bin());
    ASSERT_TRUE(removal.finished);
    EXPECT_EQ(0u, removal.exitCode) << removal.out << removal.err;
    ExpectFamilyGone();
    EXPECT_TRUE(sample::PathExists(kLog));
}

}  // namespace
