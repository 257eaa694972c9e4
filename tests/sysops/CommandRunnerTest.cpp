// RunAndWait against real child processes: the command interpreter of the
// sandbox and small helper programs of the tests.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "SysopsTestSupport.h"
#include "support/ImportPatch.h"
#include "support/TestPaths.h"
#include "sysops/CommandRunner.h"

using namespace sysops_test;

namespace {

// GetSystemDirectoryA returns the length it wrote, so the string holds exactly the path; on
// failure that length is 0 and the result is empty.
std::string SystemFolder() {
    char buffer[MAX_PATH] = {};
    return std::string(buffer, GetSystemDirectoryA(buffer, MAX_PATH));
}

// Reads the whole file in binary mode, so line endings arrive as written; a missing file gives an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- recorders: pass every call on and note what the runner did ----------

struct CreateCall {
    // Whether lpApplicationName was passed at all, apart from its text.
    bool hadApplication = false;
    std::string application;
    std::string commandLine;
    // True only when both security attribute pointers were null.
    bool securityNull = false;
    BOOL inherit = TRUE;
    DWORD flags = 0;
    bool environmentNull = false;
    std::string directory;
    // A copy of what the runner passed, compared with this process's own startup info.
    STARTUPINFOA startup{};
    // The child's handles, filled in only when a real process was created; the close checks look
    // for them.
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
};

// Everything the replacements note during one test, plus the patches through which each
// replacement reaches the real function.
struct Recorder {
    std::vector<CreateCall> creates;
    std::vector<DWORD> sleeps;
    std::vector<DWORD> childWaitTimeouts;
    std::vector<HANDLE> closed;
    bool failCreate = false;  // stand in for CreateProcessA instead of calling it
    ImportPatch* createPatch = nullptr;
    ImportPatch* sleepPatch = nullptr;
    ImportPatch* waitPatch = nullptr;
    ImportPatch* closePatch = nullptr;
};
// The replacements are plain functions, so they find the current test's Recorder through this
// pointer, which SetUp sets and TearDown clears.
Recorder* recorder = nullptr;

// Notes every argument, then either fails with ERROR_FILE_NOT_FOUND without starting anything or
// calls the real CreateProcessA; the call is recorded in both cases.
BOOL WINAPI RecordCreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                                 LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags,
                                 LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION info) {
    CreateCall call;
    call.hadApplication = application != nullptr;
    if (application) call.application = application;
    if (commandLine) call.commandLine = commandLine;
    call.securityNull = processSecurity == nullptr && threadSecurity == nullptr;
    call.inherit = inherit;
    call.flags = flags;
    call.environmentNull = environment == nullptr;
    if (directory) call.directory = directory;
    if (startup) call.startup = *startup;
    BOOL created = FALSE;
    if (recorder->failCreate) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    } else {
        using Fn = decltype(&CreateProcessA);
        // original() is the pointer the table held before patching, so this reaches the system
        // function instead of looping back into the recorder.
        created = reinterpret_cast<Fn>(recorder->createPatch->original())(
            application, commandLine, processSecurity, threadSecurity, inherit, flags, environment, directory,
            startup, info);
        if (created) {
            call.process = info->hProcess;
            call.thread = info->hThread;
        }
    }
    recorder->creates.push_back(call);
    return created;
}

void WINAPI RecordSleep(DWORD milliseconds) {
    recorder->sleeps.push_back(milliseconds);
    reinterpret_cast<decltype(&Sleep)>(recorder->sleepPatch->original())(milliseconds);
}

DWORD WINAPI RecordWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // Only waits on the process handle of the latest create are counted, so waits on other objects
    // do not count as polls of the child.
    if (!recorder->creates.empty() && handle == recorder->creates.back().process && handle != nullptr) {
        recorder->childWaitTimeouts.push_back(milliseconds);
    }
    return reinterpret_cast<decltype(&WaitForSingleObject)>(recorder->waitPatch->original())(handle,
                                                                                            milliseconds);
}

BOOL WINAPI RecordCloseHandle(HANDLE handle) {
    // Every handle closed while the patch lives is noted, not only the child's; the test counts
    // occurrences of the two it cares about.
    recorder->closed.push_back(handle);
    return reinterpret_cast<decltype(&CloseHandle)>(recorder->closePatch->original())(handle);
}

// Installs the recorders for one test; everything is restored when it ends.
class RunAndWaitTest : public testing::Test {
protected:
    void SetUp() override { recorder = &calls_; }
    void TearDown() override { recorder = nullptr; }

    // Declared before the patches, so it is built before them and destroyed after them; the
    // patches are destroyed in reverse order, each restoring its table entry.
    Recorder calls_;
    ImportPatch create_{"kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(&RecordCreateProcessA)};
    ImportPatch sleep_{"kernel32.dll", "Sleep", reinterpret_cast<void*>(&RecordSleep)};
    ImportPatch wait_{"kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(&RecordWaitForSingleObject)};
    ImportPatch close_{"kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&RecordCloseHandle)};

    // Each recorder needs its own patch to reach the original function, so the pointers are wired
    // once the members exist.
    RunAndWaitTest() {
        calls_.createPatch = &create_;
        calls_.sleepPatch = &sleep_;
        calls_.waitPatch = &wait_;
        calls_.closePatch = &close_;
    }
};

// A window of the test's own thread that notes the messages it receives and
// sets an event on the first one, so a child can wait for it.
class MessageProbe {
public:
    static constexpr UINT kPing = WM_APP + 17;

    // The window belongs to the calling thread, so its messages are handled only when that thread
    // pumps them.
    explicit MessageProbe(HANDLE eventToSet = nullptr) : event_(eventToSet) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QVuDSysopsMessageProbe";
        RegisterClassA(&windowClass);
        // This object goes in as the creation parameter, and Proc stores it on WM_NCCREATE.
        window_ = CreateWindowA("QVuDSysopsMessageProbe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), this);
    }
    ~MessageProbe() {
        MSG msg;
        // Pending messages for the window are removed, without dispatch, before it is destroyed.
        while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(window_);
    }
    MessageProbe(const MessageProbe&) = delete;
    MessageProbe& operator=(const MessageProbe&) = delete;

    bool Post() const { return PostMessageA(window_, kPing, 0, 0) != 0; }
    int handled() const { return handled_; }

private:
    // Messages that arrive before WM_NCCREATE find no pointer in GWLP_USERDATA and go to
    // DefWindowProcA. Each kPing is counted once and sets the event if one was given.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<MessageProbe*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == kPing && self) {
            ++self->handled_;
            if (self->event_) SetEvent(self->event_);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    HWND window_ = nullptr;
    HANDLE event_ = nullptr;
    int handled_ = 0;
};

}  // namespace

// The last case shows the exit code comes back as a signed int: exit -5 gives 0xFFFFFFFB, which
// reads as -5.
TEST_F(RunAndWaitTest, ReturnsTheChildsExitCodeUnchanged) {
    const struct {
        const char* commandLine;
        int expected;
    } cases[] = {
        {"CMD.exe /C exit 0", 0},
        {"CMD.exe /C exit 2", 2},
        {"CMD.exe /C exit 255", 255},
        {"cmd /C exit 7", 7},  // a bare name without extension: cmd.exe of the system
        {"CMD.exe /C exit -5", -5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, RunAndWait(c.commandLine)) << c.commandLine;
    }
}

// failCreate is set, so no process starts and each call returns -1; the test looks only at what
// the runner passed to CreateProcessA.
TEST_F(RunAndWaitTest, NamesTheProgramByItsFullPathAndPassesTheCommandLineUnchanged) {
    const std::string system = SystemFolder();
    const struct {
        const char* commandLine;
        std::string application;
    } cases[] = {
        {"CMD.exe /C net stop \"Print Spooler\"", system + "\\CMD.exe"},
        {"net start \"Print Spooler\"", system + "\\net.exe"},
        {"\"notepad\" x", system + "\\notepad.exe"},
        {"CMD.exe", system + "\\CMD.exe"},
        {"\"C:\\Program Files\\tool.exe\" /a \"b\"", "C:\\Program Files\\tool.exe"},
        {"C:\\tools\\run.exe arg", "C:\\tools\\run.exe"},
        {"..\\run.exe", "..\\run.exe"},
        {"tools/run.exe arg", "tools/run.exe"},
        {"D:run.exe arg", "D:run.exe"},
    };
    // The runner is expected to pass this process's own startup info on, compared below by size,
    // flags and show state.
    STARTUPINFOA own{};
    GetStartupInfoA(&own);
    calls_.failCreate = true;
    // Bare names, quoted or not, are expected to resolve into the system folder, with ".exe" added
    // when no extension is given. A name holding a backslash, slash or drive colon is used as
    // written. The child is always expected to start in the system folder.
    for (const auto& c : cases) {
        // Cleared for each case so the checks see only this case's single create and any sleep it
        // caused.
        calls_.creates.clear();
        calls_.sleeps.clear();
        EXPECT_EQ(-1, RunAndWait(c.commandLine)) << c.commandLine;
        ASSERT_EQ(1u, calls_.creates.size()) << c.commandLine;
        const CreateCall& call = calls_.creates[0];
        EXPECT_TRUE(call.hadApplication) << c.commandLine;
        EXPECT_EQ(c.application, call.application) << c.commandLine;
        EXPECT_EQ(std::string(c.commandLine), call.commandLine);
        EXPECT_EQ(system, call.directory) << c.commandLine;
        EXPECT_EQ(static_cast<DWORD>(CREATE_DEFAULT_ERROR_MODE), call.flags) << c.commandLine;
        EXPECT_EQ(FALSE, call.inherit) << c.commandLine;
        EXPECT_TRUE(call.securityNull) << c.commandLine;
        EXPECT_TRUE(call.environmentNull) << c.commandLine;
        EXPECT_EQ(own.cb, call.startup.cb) << c.commandLine;
        EXPECT_EQ(own.dwFlags, call.startup.dwFlags) << c.commandLine;
        EXPECT_EQ(own.wShowWindow, call.startup.wShowWindow) << c.commandLine;
        EXPECT_TRUE(calls_.sleeps.empty()) << c.commandLine;
    }
}

TEST_F(RunAndWaitTest, AProgramThatCannotBeStartedGivesMinusOneAtOnce) {
    // The probe's message is posted before any call, so a runner that pumped messages after a
    // failed start would raise handled() to 1.
    MessageProbe probe;
    ASSERT_TRUE(probe.Post());
    for (const char* commandLine : {"C:\\qvud-tests\\sysops\\no-such-folder\\missing.exe /x",
                                    "qvud_no_such_program /x", ""}) {
        EXPECT_EQ(-1, RunAndWait(commandLine)) << "\"" << commandLine << "\"";
    }
    EXPECT_TRUE(calls_.sleeps.empty()) << "no sleep after a failed start";
    EXPECT_EQ(0, probe.handled()) << "no message processing after a failed start";
}

TEST_F(RunAndWaitTest, HandlesWindowMessagesWhileTheChildRuns) {
    // The child ends only once the probe window has handled its message, so
    // exit code 0 proves the message was handled during the wait.
    const std::string eventName = "Local\\qvud-sysops-go-" + std::to_string(GetCurrentProcessId());
    // A manual-reset event, initially unset, named with this process's id so that test processes
    // running at the same time do not share it.
    const UniqueKernelHandle go(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(go);
    MessageProbe probe(go.get());
    ASSERT_TRUE(probe.Post());

    // The helper gets the event's name and a wait of 15000 ms.
    const std::string commandLine =
        "\"" + TestBinDir() + "sysops_wait_event.exe\" " + eventName + " 15000";
    EXPECT_EQ(0, RunAndWait(commandLine)) << "3: the child timed out before the message was handled";
    EXPECT_EQ(1, probe.handled());

    // Every wait on the child must have a zero timeout, with exactly one 100 ms sleep between two
    // polls: four polls mean three sleeps.
    ASSERT_FALSE(calls_.childWaitTimeouts.empty());
    for (DWORD timeout : calls_.childWaitTimeouts) EXPECT_EQ(0u, timeout) << "the wait only polls";
    EXPECT_EQ(calls_.childWaitTimeouts.size() - 1, calls_.sleeps.size())
        << "one sleep between two polls";
    for (DWORD sleep : calls_.sleeps) EXPECT_EQ(100u, sleep);
}

TEST_F(RunAndWaitTest, ClosesTheProcessAndThreadHandles) {
    EXPECT_EQ(0, RunAndWait("CMD.exe /C exit 0"));
    ASSERT_EQ(1u, calls_.creates.size());
    const CreateCall& call = calls_.creates[0];
    ASSERT_NE(nullptr, call.process);
    ASSERT_NE(nullptr, call.thread);
    // Each handle must be closed exactly once; a second close would show up as a count of 2.
    EXPECT_EQ(1, std::count(calls_.closed.begin(), calls_.closed.end(), call.process));
    EXPECT_EQ(1, std::count(calls_.closed.begin(), calls_.closed.end(), call.thread));
    DWORD flags = 0;
    // GetHandleInformation fails on a handle that has been closed.
    EXPECT_FALSE(GetHandleInformation(call.process, &flags) && GetHandleInformation(call.thread, &flags))
        << "a handle of the child is still open";
}

// No patches here: the marker helper writes the command line it received, plus a newline, to a
// ".ran" file beside it and exits 77. The file is then compared with what was sent, including the
// double space and the empty quotes.
TEST(RunAndWait, ACommandLineWithQuotesReachesTheChildUnchanged) {
    const std::string marker = TestBinDir() + "sysops_marker.exe";
    const std::string record = marker + ".ran";
    // A record left from an earlier run would make the comparison meaningless, so it is removed
    // first.
    DeleteFileA(record.c_str());
    const std::string commandLine = "\"" + marker + "\"  a \"b c\" \"d\\\"e\" \"\" tail";
    EXPECT_EQ(77, RunAndWait(commandLine));
    EXPECT_EQ(commandLine + "\n", ReadText(record));
    DeleteFileA(record.c_str());
}

// The runner starts the command interpreter of the system, in the system
// directory, so neither a CMD.exe beside this program nor a CMD.exe or
// net.exe in its current directory ever runs.
class PlantedProgramsTest : public testing::Test {
protected:
    // Copies the marker helper as CMD.exe and net.exe into the test folder and into the scratch
    // folder, then makes the scratch folder current. The previous directory is saved first so
    // TearDown can restore it.
    void SetUp() override {
        const std::string marker = TestBinDir() + "sysops_marker.exe";
        char current[MAX_PATH] = {};
        previousDirectory_.assign(current, GetCurrentDirectoryA(MAX_PATH, current));
        for (const std::string& folder : {TestBinDir(), cwd_.AnsiPath() + "\\"}) {
            for (const char* name : {"CMD.exe", "net.exe"}) {
                const std::string plant = folder + name;
                ASSERT_TRUE(CopyFileA(marker.c_str(), plant.c_str(), FALSE)) << plant;
                plants_.push_back(plant);
            }
        }
        ASSERT_TRUE(SetCurrentDirectoryA(cwd_.AnsiPath().c_str()));
    }
    // Restores the directory first, then removes each plant together with its run record.
    void TearDown() override {
        SetCurrentDirectoryA(previousDirectory_.c_str());
        for (const std::string& plant : plants_) {
            DeleteFileA(plant.c_str());
            DeleteFileA((plant + ".ran").c_str());
        }
    }
    // A plant ran when its ".ran" record exists.
    std::vector<std::string> Ran() const {
        std::vector<std::string> ran;
        for (const std::string& plant : plants_) {
            if (GetFileAttributesA((plant + ".ran").c_str()) != INVALID_FILE_ATTRIBUTES) ran.push_back(plant);
        }
        return ran;
    }
    void ForgetRuns() const {
        for (const std::string& plant : plants_) DeleteFileA((plant + ".ran").c_str());
    }

    ScratchFolder cwd_{L"planted-cwd"};
    std::string previousDirectory_;
    std::vector<std::string> plants_;
};

// Shows that the plants are where the default searches find them, so the
// test below would catch a runner that left the search to the system.
TEST_F(PlantedProgramsTest, WithoutTheSafeSearchThePlantsWouldRun) {
    const struct {
        const char* what;
        bool systemInterpreter;  // name the system's CMD.exe, start in the current directory
        std::string plant;
    } cases[] = {
        {"CMD.exe beside the program", false, TestBinDir() + "CMD.exe"},
        {"net.exe in the current directory", true, cwd_.AnsiPath() + "\\net.exe"},
    };
    for (const auto& c : cases) {
        // "net helpmsg 2" makes the interpreter look up net, which is how the current-directory
        // plant is reached.
        std::string commandLine = "CMD.exe /C net helpmsg 2";
        const std::string interpreter = SystemFolder() + "\\CMD.exe";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // With no application name, CreateProcessA looks in the executable's folder first and
        // finds the planted CMD.exe. With the system interpreter named and no directory given, the
        // child inherits the scratch folder as its current directory, and cmd finds net.exe there
        // before searching PATH.
        ASSERT_TRUE(CreateProcessA(c.systemInterpreter ? interpreter.c_str() : nullptr, &commandLine[0], nullptr,
                                   nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            << c.what;
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        const std::vector<std::string> ran = Ran();
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), c.plant)) << c.what << " was not found";
        ForgetRuns();
    }
}

TEST_F(PlantedProgramsTest, ThePlantedProgramsNeverRun) {
    for (const char* commandLine : {"CMD.exe /C exit 0", "CMD.exe /C net helpmsg 2", "cmd /C net helpmsg 2",
                                    "net helpmsg 2"}) {
        // 77 is the marker's exit code, so any plant that starts shows up here as well as in
        // Ran().
        EXPECT_NE(77, RunAndWait(commandLine)) << commandLine;
        for (const std::string& plant : Ran()) ADD_FAILURE() << commandLine << " ran " << plant;
        ForgetRuns();
    }
    // A final run checks that the real interpreter still works with the plants in place.
    EXPECT_EQ(0, RunAndWait("CMD.exe /C exit 0"));
}
