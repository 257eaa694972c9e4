/*
 * Tests UninstallFamilyInfFiles against the real SetupUninstallOEMInfA of setupapi.dll, which is
 * wrapped so that each call's name, flags, reserved pointer and result land in `calls`. Files are
 * written into the sandbox's %windir%\inf under oem97xx names. SetUp binds the real function,
 * clears the record and starts a watcher that closes every box; TearDown stops the watcher before
 * it removes the files. Held files, patched attribute reports and patched imports set up the
 * faults.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "ReportedAttributes.h"
#include "removal/ErrorCodeText.h"
#include "removal/InfCleanup.h"
#include "sandbox/SampleInstall.h"
#include "support/FileHolder.h"
#include "support/ImportPatch.h"
#include "support/MessageBoxWatcher.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

namespace {

// ---- The real Setup API, with every call recorded -------------------------

struct UninstallCall {
    std::string name;
    DWORD flags;
    bool reservedNull;
    BOOL result;
};

// Shared between RecordingUninstall and the fixture. SetUp rebinds the function and empties the
// record before each test.
SetupUninstallOEMInfAProc realUninstall = nullptr;
std::vector<UninstallCall> calls;

// Calls the real function first and then records the call. Only whether `reserved` was null is
// kept, since the tests need nothing more of it.
BOOL WINAPI RecordingUninstall(PCSTR infFileName, DWORD flags, PVOID reserved) {
    const BOOL result = realUninstall(infFileName, flags, reserved);
    // Recording may allocate, so the code the real call left is saved here and restored before
    // returning.
    const DWORD error = GetLastError();  // the caller reads it after we return
    calls.push_back({infFileName, flags, reserved == nullptr, result});
    SetLastError(error);
    return result;
}

// Loads the library by full path and never frees it, so the pointer stays usable for the whole
// run. It returns null when either the load or the lookup fails, and SetUp stops the test on that.
SetupUninstallOEMInfAProc BindRealUninstall() {
    HMODULE setupApi = LoadLibraryA("C:\\Windows\\System32\\setupapi.dll");
    if (!setupApi) return nullptr;
    return reinterpret_cast<SetupUninstallOEMInfAProc>(
        reinterpret_cast<void*>(GetProcAddress(setupApi, "SetupUninstallOEMInfA")));
}

// ---- Files in the sandbox's own "inf" folder ------------------------------

// Wine's Setup API deletes from %windir%\inf only, so the tests use it, with
// names of their own.
std::string InfFolder() { return sample::WindowsDir() + "\\inf\\"; }

// Gives a byte-order mark and then each ASCII byte followed by a zero byte. For example, "[V"
// becomes FF FE 5B 00 56 00. The marker text is present, but never as plain bytes.
std::string Utf16Text(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The names a listing of the pattern gives, in the order it gives them.
std::vector<std::string> ListingOrder(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    // An empty match gives an invalid handle and so an empty list.
    UniqueFindHandle search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search) return names;
    // FindFirstFileA has already filled the first entry, hence do/while.
    do names.emplace_back(entry.cFileName);
    while (FindNextFileA(search.get(), &entry));
    return names;
}

// `attributes` is handed to WriteTextFile as the file is made.
struct InfFile {
    const char* name;
    std::string bytes;
    DWORD attributes;
    bool family;  // to be uninstalled
};

class InfCleanupTest : public testing::Test {
protected:
    // memo_ is a child of form_ and is the one handed to every UninstallFamilyInfFiles call.
    void SetUp() override {
        realUninstall = BindRealUninstall();
        ASSERT_NE(nullptr, realUninstall) << "SetupUninstallOEMInfA of setupapi.dll";
        calls.clear();
        memo_ = form_.Add<TMemo>(TBounds{0, 0, 50, 50}, "memWK", false);
        // Closes every box, expected or not, so that a fault cannot hang the run.
        boxes_ = std::make_unique<MessageBoxWatcher>();
    }
    void TearDown() override {
        // The watcher goes first so that it stops before the files are removed. made_ holds every
        // name written, even when a test ended early.
        boxes_.reset();
        for (const std::string& name : made_) sample::RemoveTree(InfFolder() + name);
    }

    void Make(const std::vector<InfFile>& files) {
        for (const InfFile& file : files) {
            made_.push_back(file.name);
            sample::WriteTextFile(InfFolder() + file.name, file.bytes, file.attributes);
        }
    }
    // The family files of `files` in the order the folder lists them.
    std::vector<std::string> FamilyInListingOrder(const std::vector<InfFile>& files) {
        // The outer loop runs over the listing, so the order is the folder's and not the order of
        // `files`. Other oem*.inf files already in the folder match no name and are left out.
        std::vector<std::string> order;
        for (const std::string& listed : ListingOrder(InfFolder() + "oem*.inf"))
            for (const InfFile& file : files)
                if (file.family && listed == file.name) order.push_back(listed);
        return order;
    }
    std::vector<std::string> CalledNames() const {
        std::vector<std::string> names;
        for (const UninstallCall& call : calls) names.push_back(call.name);
        return names;
    }
    std::vector<std::string> Messages() const { return boxes_->Messages(); }

    TForm form_{TFormDescription{"QVuDTestForm", "test", 200, 100, L"Arial", DEFAULT_CHARSET, -12}};
    TMemo* memo_ = nullptr;
    std::unique_ptr<MessageBoxWatcher> boxes_;
    std::vector<std::string> made_;
};

// The tests expect the marker "[QAL Vu Driver]" or "[QEM Vu Driver]" to count anywhere in the
// text, even after ';' or mid-line. Other case (9704), UTF-16 (9705), text after a zero byte
// (9706), extra spaces (9707) and other names (9708) do not count. 9709 and 9710 must never be
// read, and xoem9711 lies outside oem*.inf.
TEST_F(InfCleanupTest, UninstallsEveryFamilyFileByNameInListingOrder) {
    const std::vector<InfFile> files = {
        {"oem9701.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; [QAL Vu Driver]\r\n", 0, true},
        {"oem9702.inf", "[Version]\r\nClass=Printer ; then [QEM Vu Driver] mid-line\r\n", 0, true},
        {"oem9703.inf", "[Version]\r\n[QEM Vu Driver]\r\n[QAL Vu Driver]\r\n", 0, true},
        {"oem9704.inf", "[Version]\r\n[qal vu driver]\r\n[Qem Vu Driver]\r\n", 0, false},
        {"oem9705.inf", Utf16Text("[Version]\r\n[QAL Vu Driver]\r\n"), 0, false},
        {"oem9706.inf", std::string("[Version]\r\n\0[QAL Vu Driver]\r\n", 29), 0, false},
        {"oem9707.inf", "[Version]\r\n[QAL Vu  Driver]\r\n[QEM Vu Driver ]\r\n", 0, false},
        {"oem9708.inf", "[Version]\r\n[Office Laser Driver]\r\n", 0, false},
        {"oem9709.inf", "[QAL Vu Driver]\r\n", FILE_ATTRIBUTE_READONLY, false},
        {"oem9710.inf", "[QEM Vu Driver]\r\n", FILE_ATTRIBUTE_HIDDEN, false},
        {"xoem9711.inf", "[QAL Vu Driver]\r\n", 0, false},
    };
    Make(files);
    // "[Version]\r\n" is 11 bytes, so the zero byte is byte 11 and '[' is byte 12. The explicit
    // length 29 keeps the bytes after the zero.
    ASSERT_EQ('[', files[5].bytes[12]) << "the marker must follow the zero byte";
    const std::vector<std::string> expected = FamilyInListingOrder(files);
    ASSERT_EQ(3u, expected.size());
    // Held with no sharing at all: reading either one would raise.
    FileHolder readOnlyHeld(InfFolder() + "oem9709.inf", true);
    FileHolder hiddenHeld(InfFolder() + "oem9710.inf", true);
    ASSERT_TRUE(readOnlyHeld.Holding());
    ASSERT_TRUE(hiddenHeld.Holding());

    EXPECT_NO_THROW(UninstallFamilyInfFiles(sample::WindowsDir(), &RecordingUninstall, *memo_));

    EXPECT_EQ(expected, CalledNames()) << "one call per family file, bare names, listing order";
    for (const UninstallCall& call : calls) {
        EXPECT_EQ(1u, call.flags) << call.name;
        EXPECT_TRUE(call.reservedNull) << call.name;
        EXPECT_TRUE(call.result) << call.name;
    }
    // Each family file is gone, deleted by the real call, and every other file stays.
    for (const InfFile& file : files)
        EXPECT_EQ(!file.family, sample::PathExists(InfFolder() + file.name)) << file.name;
    EXPECT_EQ(std::vector<std::string>{}, Messages());
}

TEST_F(InfCleanupTest, OnlyFilesReportedAsArchiveAloneAreExamined) {
    const std::vector<InfFile> files = {
        {"oem9741.inf", "; [QAL Vu Driver]\r\n", 0, false},
        {"oem9742.inf", "; [QEM Vu Driver]\r\n", 0, false},
        {"oem9743.inf", "; [QEM Vu Driver]\r\n", 0, true},
    };
    Make(files);
    {
        // The listing reports 0x80 for 9741 and archive plus another bit for 9742, so neither is
        // examined despite its marker. 9743 is reported as written. The scope ends the override
        // before the checks.
        ReportedAttributes reported(
            {{"oem9741.inf", FILE_ATTRIBUTE_NORMAL},
             {"oem9742.inf", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}});
        UninstallFamilyInfFiles(sample::WindowsDir(), &RecordingUninstall, *memo_);
    }
    EXPECT_EQ(std::vector<std::string>{"oem9743.inf"}, CalledNames());
    EXPECT_EQ(std::vector<std::string>{}, Messages());
    for (const InfFile& file : files)
        EXPECT_EQ(!file.family, sample::PathExists(InfFolder() + file.name)) << file.name;
}

TEST_F(InfCleanupTest, NothingHappensWithoutFamilyFiles) {
    const std::string noInfFolder = "C:\\qvud-tests\\emptywin";
    // `calls` is not cleared between the two passes, so an empty record after the second shows
    // that neither pass called. The second folder has no inf subfolder at all.
    for (const std::string& windowsDir : {sample::WindowsDir(), noInfFolder}) {
        UninstallFamilyInfFiles(windowsDir, &RecordingUninstall, *memo_);
        EXPECT_EQ(std::vector<std::string>{}, CalledNames()) << windowsDir;
        EXPECT_EQ(std::vector<std::string>{}, Messages()) << windowsDir;
    }
}

TEST_F(InfCleanupTest, RefusedUninstallIsShownWithItsCodeAndTheNextFileIsHandled) {
    const std::vector<InfFile> files = {
        {"oem9721.inf", "; [QAL Vu Driver]\r\n", 0, true},
        {"oem9722.inf", "; [QEM Vu Driver]\r\n", 0, true},
    };
    Make(files);
    const std::vector<std::string> order = FamilyInListingOrder(files);
    ASSERT_EQ(2u, order.size());
    // The file is held with sharing, so it stays readable but the Setup API refuses it.
    FileHolder held(InfFolder() + order[0], false);
    ASSERT_TRUE(held.Holding());
    // The code the Setup API gives for a file that another process holds.
    SetLastError(0);
    ASSERT_FALSE(realUninstall(order[0].c_str(), 1, nullptr)) << order[0] << " held open";
    const DWORD refusal = GetLastError();
    ASSERT_NE(0u, refusal);

    UninstallFamilyInfFiles(sample::WindowsDir(), &RecordingUninstall, *memo_);

    EXPECT_EQ(order, CalledNames());
    const std::vector<std::string> expectedMessages = {"OEM file delete NG:" + ErrorCodeText(refusal)};
    EXPECT_EQ(expectedMessages, Messages());
    EXPECT_TRUE(sample::PathExists(InfFolder() + order[0])) << "refused: " << order[0];
    // The refusal does not end the run: the next file is still uninstalled.
    EXPECT_FALSE(sample::PathExists(InfFolder() + order[1])) << "handled after the refusal: " << order[1];
}

// ---- A file that cannot be opened ----------------------------------------

int findsOpened = 0;
// These are plain globals so that the hook functions, which have fixed signatures, can reach the
// counts and the original entries.
int findsClosed = 0;
ImportPatch* findFirstPatch = nullptr;
ImportPatch* findClosePatch = nullptr;

HANDLE WINAPI CountingFindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
    auto original = reinterpret_cast<decltype(&FindFirstFileA)>(findFirstPatch->original());
    HANDLE handle = original(name, data);
    // Only searches that opened are counted, since a failed FindFirstFileA leaves nothing to
    // close.
    if (handle != INVALID_HANDLE_VALUE) ++findsOpened;
    return handle;
}

BOOL WINAPI CountingFindClose(HANDLE handle) {
    ++findsClosed;
    return reinterpret_cast<decltype(&FindClose)>(findClosePatch->original())(handle);
}

TEST_F(InfCleanupTest, UnreadableFileRaisesAndTheSearchIsClosed) {
    // The marker makes the file a candidate, but the test expects the run to raise before any
    // uninstall call.
    const std::vector<InfFile> files = {{"oem9731.inf", "; [QAL Vu Driver]\r\n", 0, false}};
    Make(files);
    FileHolder held(InfFolder() + "oem9731.inf", true);
    ASSERT_TRUE(held.Holding());

    // The counters outlive each test and are reset here.
    findsOpened = findsClosed = 0;
    ImportPatch first("kernel32.dll", "FindFirstFileA", reinterpret_cast<void*>(&CountingFindFirstFileA));
    ImportPatch close("kernel32.dll", "FindClose", reinterpret_cast<void*>(&CountingFindClose));
    findFirstPatch = &first;
    findClosePatch = &close;
    EXPECT_THROW(UninstallFamilyInfFiles(sample::WindowsDir(), &RecordingUninstall, *memo_), EFOpenError);
    findFirstPatch = findClosePatch = nullptr;

    EXPECT_EQ(1, findsOpened) << "one listing of oem*.inf";
    // Equal counts show that the search handle was closed while EFOpenError propagated.
    EXPECT_EQ(findsOpened, findsClosed) << "every search closed when the error escapes";
    EXPECT_EQ(std::vector<std::string>{}, CalledNames());
    EXPECT_TRUE(sample::PathExists(InfFolder() + "oem9731.inf"));
}

}  // namespace
