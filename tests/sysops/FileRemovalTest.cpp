// File and folder removal against the real file system of the sandbox.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "SysopsTestSupport.h"
#include "support/ImportPatch.h"
#include "support/FileHolder.h"
#include "support/Links.h"
#include "sysops/FileRemoval.h"
#include "sysops/FolderPin.h"
#include "sysops/GuardedRemoval.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/TextRules.h"

using namespace sysops_test;

namespace {

// ---- RemoveFile ----------------------------------------------------------

TEST(RemoveFile, DeletesAFileAndLeavesWhatCannotBeDeleted) {
    ScratchFolder folder(L"remove-file");
    ASSERT_TRUE(MakeFile(folder / L"plain.dll"));
    ASSERT_TRUE(MakeFile(folder / L"readonly.dll"));
    // The read-only attribute makes an ordinary delete of this file fail. The checks below expect
    // RemoveFile to leave it in place rather than clear the attribute.
    ASSERT_TRUE(SetFileAttributesW((folder / L"readonly.dll").c_str(), FILE_ATTRIBUTE_READONLY));

    RemoveFile(Narrow(folder / L"plain.dll"));
    RemoveFile(Narrow(folder / L"readonly.dll"));
    // A name that does not exist must be accepted quietly. The call returns, and the test goes on
    // to its checks with the folder still there.
    RemoveFile(Narrow(folder / L"missing.dll"));

    EXPECT_FALSE(Exists(folder / L"plain.dll"));
    EXPECT_TRUE(Exists(folder / L"readonly.dll"));
    EXPECT_FALSE(Exists(folder / L"missing.dll"));
    EXPECT_TRUE(Exists(folder.Path()));
}

// ---- ShellDeleteFolder ---------------------------------------------------

struct ShellCall {
    // Each field copies one member of the SHFILEOPSTRUCTA that the code under test built, so a
    // test can compare it after the real call has run.
    HWND owner = nullptr;
    UINT function = 0;
    std::string from;       // the whole list, both NULs included
    // Only whether pTo was null is kept; for a delete no destination list is expected.
    bool toNull = false;
    FILEOP_FLAGS flags = 0;
    bool progressTitleNull = false;
};
// The recorder is a plain WINAPI function with no context argument, so it reaches the fixture's
// vector and patch through these globals. SetUp points them at the fixture and TearDown clears
// them.
std::vector<ShellCall>* shellCalls = nullptr;
ImportPatch* shellPatch = nullptr;

// Records one shell operation and then hands the same structure to the real SHFileOperationA, so
// the folder is really deleted and the tests can check the disk as well as the call.
int WINAPI RecordSHFileOperationA(LPSHFILEOPSTRUCTA operation) {
    ShellCall call;
    call.owner = operation->hwnd;
    call.function = operation->wFunc;
    // pFrom is a list of NUL-terminated names closed by an empty name. The scan stops at the first
    // NUL that is followed by another NUL. For "ab\0cd\0\0" it passes the NUL after "ab" and stops
    // at the NUL after "cd". Copying up to end + 2 then keeps both closing NULs, as
    // ShellCall::from promises.
    const char* end = operation->pFrom;
    while (end[0] != '\0' || end[1] != '\0') ++end;
    call.from.assign(operation->pFrom, end + 2);
    call.toNull = operation->pTo == nullptr;
    call.flags = operation->fFlags;
    call.progressTitleNull = operation->lpszProgressTitle == nullptr;
    shellCalls->push_back(call);
    // original() gives the entry that the patch displaced; it is called through the function's own
    // type so the calling convention matches.
    return reinterpret_cast<decltype(&SHFileOperationA)>(shellPatch->original())(operation);
}

// A main form, so that the application object has a window to own the
// shell's progress window.
class ProbeForm : public TForm {
public:
    ProbeForm() : TForm(Description()) {}

private:
    // A function-local static keeps the description alive after the constructor returns, for as
    // long as the form may refer to it.
    static const TFormDescription& Description() {
        static const TFormDescription description{"QVuDSysopsProbeForm", "probe", 100, 50, L"Tahoma", 0, -11};
        return description;
    }
};

class ShellDeleteFolderTest : public testing::Test {
protected:
    // Creating a main form gives the application a window handle. The assertion checks that
    // handle, because the shell call is expected to name it as its owner.
    void SetUp() override {
        ProbeForm* form = nullptr;
        Application->CreateForm(form);
        ASSERT_NE(nullptr, Application->Handle());
        // The globals point at this fixture's members only while a test runs; the recorder
        // dereferences them without checking.
        shellCalls = &calls_;
        shellPatch = &patch_;
    }
    void TearDown() override {
        // The globals are cleared before the forms are destroyed, so no recorded call can reach a
        // fixture that is going away.
        shellCalls = nullptr;
        shellPatch = nullptr;
        Application->DestroyForms();
        // The main form's end asks the message loop to quit; this test has
        // no loop, and a pending quit would stop the runner's dispatching.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    std::vector<ShellCall> calls_;
    // Replaces the process's import of SHFileOperationA from shell32.dll with the recorder. The
    // recorder reaches the real function through this patch's original().
    ImportPatch patch_{"shell32.dll", "SHFileOperationA", reinterpret_cast<void*>(&RecordSHFileOperationA)};
};

TEST_F(ShellDeleteFolderTest, DeletesTheSameFolderWithOrWithoutOneTrailingBackslash) {
    ScratchFolder scratch(L"shell");
    // The same folder is deleted twice: once named plainly and once with one trailing backslash.
    // Both rounds must produce the same shell call.
    for (const std::wstring& tail : {std::wstring(), std::wstring(L"\\")}) {
        // The tree is rebuilt in each round, because the previous round deleted it.
        const std::wstring target = scratch / L"data";
        ASSERT_TRUE(MakeFolder(target));
        ASSERT_TRUE(MakeFolder(target + L"\\sub"));
        ASSERT_TRUE(MakeFile(target + L"\\sub\\file.dat"));
        ASSERT_TRUE(MakeFile(target + L"\\readonly.dat"));
        // A read-only file inside the tree must not stop the shell deletion; the checks below
        // expect the whole folder to be gone.
        ASSERT_TRUE(SetFileAttributesW((target + L"\\readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
        calls_.clear();

        EXPECT_TRUE(ShellDeleteFolder(Narrow(target + tail))) << "tail \"" << Narrow(tail) << "\"";

        EXPECT_FALSE(Exists(target));
        EXPECT_TRUE(Exists(scratch.Path()));
        ASSERT_EQ(1u, calls_.size());
        const ShellCall& call = calls_[0];
        // The shell must get the path without its trailing backslash, followed by exactly two
        // NULs: one closing the single name and one closing the list.
        EXPECT_EQ(Narrow(target) + std::string(2, '\0'), call.from) << "one name, closed by an empty one";
        EXPECT_EQ(static_cast<UINT>(FO_DELETE), call.function);
        // The flags must match this exact combination, with no bit added or left out.
        EXPECT_EQ(0x0110, call.flags);
        EXPECT_TRUE(call.toNull);
        EXPECT_TRUE(call.progressTitleNull);
        // The owner must be the application's window created in SetUp, not a null handle.
        EXPECT_EQ(Application->Handle(), call.owner);
    }
}

TEST_F(ShellDeleteFolderTest, AMissingFolderIsAFailure) {
    ScratchFolder scratch(L"shell-missing");
    // A missing folder is a failure whether the path is one level or several levels deep, and
    // whether or not it ends in a backslash. The scratch folder above must survive both calls.
    EXPECT_FALSE(ShellDeleteFolder(Narrow(scratch / L"missing")));
    EXPECT_FALSE(ShellDeleteFolder(Narrow(scratch / L"missing\\deeper\\")));
    EXPECT_TRUE(Exists(scratch.Path()));
}

TEST_F(ShellDeleteFolderTest, TheTrailingByteIsJudgedWithTheSystemsLeadBytes) {
    // The shell gets exactly what the lead-byte rule of the system's code
    // page leaves of the path (on a Shift-JIS system "\x95\x5C" is one
    // character and stays whole; see the test below for that rule).
    ScratchFolder scratch(L"shell-lead");
    const std::string path = Narrow(scratch / L"x") + "\x95\x5C";
    // The result is ignored because the folder does not exist; only the text handed to the shell
    // is checked.
    ShellDeleteFolder(path);
    ASSERT_EQ(1u, calls_.size());
    // The expectation is built with the same helper and the system's own lead-byte table, so the
    // test holds on any code page. On a single-byte system the final backslash is stripped; on a
    // system where the byte before it is a lead byte, it is kept.
    EXPECT_EQ(ExcludeTrailingPathDelimiterIn(Sysutils::SystemLeadBytes(), path) + std::string(2, '\0'),
              calls_[0].from);
}

TEST(ExcludeTrailingPathDelimiter, ABackslashThatEndsADoubleByteCharacterStays) {
    const unsigned char shiftJis[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    // A table built from byte ranges lets this test apply a double-byte rule on any system,
    // independently of the machine's code page.
    const LeadByteTable table = LeadByteTable::FromRanges(shiftJis, sizeof shiftJis);
    // The cases show the rule. The path is read from its start, and a lead byte takes the byte
    // after it into the same character. A final backslash byte is removed only when it stands as a
    // character of its own, and at most one is removed.
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"C:\\data\\\x95\x5C", "C:\\data\\\x95\x5C"},          // "\x95\x5C" is one character
        {"C:\\data\\\x95\x5C\\", "C:\\data\\\x95\x5C"},        // a real one after it goes
        {"C:\\data\\\x95\x5C\x5C", "C:\\data\\\x95\x5C"},      // the same, written as bytes
        {"C:\\data\\a\\", "C:\\data\\a"},
        {"C:\\data\\a\\\\", "C:\\data\\a\\"},                  // only one is removed
        {"C:\\data\\\x81\x40\x5C", "C:\\data\\\x81\x40"},      // a lead byte before a whole character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ExcludeTrailingPathDelimiterIn(table, c.path)) << c.path;
    }
}

// ---- HasSubfolder --------------------------------------------------------

TEST(HasSubfolder, FindsOnlyRealSubfolders) {
    ScratchFolder scratch(L"has-subfolder");
    const std::wstring filesOnly = scratch / L"files-only";
    const std::wstring manyAndOne = scratch / L"many-and-one";
    const std::wstring empty = scratch / L"empty";
    ASSERT_TRUE(MakeFolder(filesOnly) && MakeFolder(manyAndOne) && MakeFolder(empty));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(MakeFile(filesOnly + L"\\f" + std::to_wstring(i) + L".txt"));
    // Forty files come before the subfolder, and their names sort ahead of "m-sub". A search that
    // gave up after the first few entries would miss the subfolder.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(MakeFile(manyAndOne + L"\\f" + std::to_wstring(i) + L".txt"));
    ASSERT_TRUE(MakeFolder(manyAndOne + L"\\m-sub"));

    const struct {
        std::wstring pattern;
        int expected;
    } cases[] = {
        {filesOnly + L"\\*", 0},
        {scratch / L"missing\\*", 0},
        {manyAndOne + L"\\*", 1},
        {empty + L"\\*", 0},        // only "." and ".."
        {manyAndOne + L"\\f*", 0},  // the pattern matches files only
    };
    for (const auto& c : cases) {
        // HasSubfolder takes a narrow search pattern, not a folder name, so what the pattern
        // itself matches decides the result, as the last case shows.
        EXPECT_EQ(c.expected, HasSubfolder(Narrow(c.pattern).c_str())) << Narrow(c.pattern);
    }
}

// ---- DeleteFolderTree ----------------------------------------------------

TEST(DeleteFolderTree, AFolderThatDoesNotExistIsSuccessAndNothingHappens) {
    ScratchFolder scratch(L"tree-missing");
    ASSERT_TRUE(MakeFile(scratch / L"keep.txt"));
    // A folder that does not exist counts as already removed: the result is 1, and the sibling
    // file stays.
    EXPECT_EQ(1, DeleteFolderTree(Narrow(scratch / L"missing").c_str()));
    EXPECT_EQ(std::vector<std::wstring>{L"keep.txt"}, ListingOrder(scratch.Path()));
}

TEST(DeleteFolderTree, RemovesAnEmptyFolderAndAWholeTree) {
    ScratchFolder scratch(L"tree-whole");
    const std::wstring empty = scratch / L"empty";
    const std::wstring tree = scratch / L"tree";
    ASSERT_TRUE(MakeFolder(empty));
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(MakeFile(tree + L"\\a.dll"));
    ASSERT_TRUE(MakeFolder(tree + L"\\sub"));
    ASSERT_TRUE(MakeFolder(tree + L"\\sub\\deeper"));
    ASSERT_TRUE(MakeFile(tree + L"\\sub\\deeper\\b.dat"));
    ASSERT_TRUE(MakeFolder(tree + L"\\sub\\empty"));
    ASSERT_TRUE(MakeFile(tree + L"\\z.ini"));
    ASSERT_TRUE(MakeFile(scratch / L"sibling.txt"));

    // An empty folder needs no walk; it is removed and reported as success.
    EXPECT_EQ(1, DeleteFolderTree(Narrow(empty).c_str()));
    EXPECT_FALSE(Exists(empty));
    EXPECT_EQ(1, DeleteFolderTree(Narrow(tree).c_str()));
    EXPECT_FALSE(Exists(tree));
    // Only the sibling at the level above remains, so the removal stayed inside the tree it was
    // given.
    EXPECT_EQ(std::vector<std::wstring>{L"sibling.txt"}, ListingOrder(scratch.Path()));
}

TEST(DeleteFolderTree, AReadOnlyFileStaysWithItsFolderAndTheOthersGo) {
    ScratchFolder scratch(L"tree-readonly");
    const std::wstring tree = scratch / L"tree";
    ASSERT_TRUE(MakeFolder(tree));
    for (const wchar_t* name : {L"a.txt", L"m-readonly.txt", L"z.txt"}) ASSERT_TRUE(MakeFile(tree + L"\\" + name));
    ASSERT_TRUE(SetFileAttributesW((tree + L"\\m-readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    // One entry that cannot be deleted makes the result 0. The walk still goes on past that file:
    // both a.txt, listed before it, and z.txt, listed after it, are gone.
    EXPECT_EQ(0, DeleteFolderTree(Narrow(tree).c_str()));
    EXPECT_EQ(std::vector<std::wstring>{L"m-readonly.txt"}, ListingOrder(tree));
    // The mask keeps only the read-only and archive bits and expects both to be set. The removal
    // must neither clear read-only to force the delete nor touch the other attribute.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
              GetFileAttributesW((tree + L"\\m-readonly.txt").c_str()) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))
        << "no attribute is changed";
}

TEST(DeleteFolderTree, AFileHeldOpenKeepsItsFolderTheLaterEntriesAndEveryParent) {
    ScratchFolder scratch(L"tree-held");
    const std::wstring root = scratch / L"root";
    const std::wstring middle = root + L"\\middle";
    const std::wstring held = middle + L"\\held";
    ASSERT_TRUE(MakeFolder(root) && MakeFolder(middle) && MakeFolder(held));
    // Entries around each level's folder on the way down, files and folders.
    for (const wchar_t* name : {L"r1.txt", L"r9.txt"}) ASSERT_TRUE(MakeFile(root + L"\\" + name));
    for (const wchar_t* name : {L"a-first.txt", L"z-last.txt", L"m0.txt"}) {
        ASSERT_TRUE(MakeFile(middle + L"\\" + name));
    }
    ASSERT_TRUE(MakeFolder(middle + L"\\a-folder") && MakeFile(middle + L"\\a-folder\\f.txt"));
    ASSERT_TRUE(MakeFolder(middle + L"\\z-folder") && MakeFile(middle + L"\\z-folder\\f.txt"));
    for (const wchar_t* name : {L"h1.txt", L"locked.txt", L"h9.txt"}) ASSERT_TRUE(MakeFile(held + L"\\" + name));

    // FileHolder keeps locked.txt open, and Holding confirms it, so that deleting this one file
    // fails while the other files in the same folder can still go.
    FileHolder holder(Narrow(held + L"\\locked.txt"));
    ASSERT_TRUE(holder.Holding());

    // What stays depends on the order in which each folder is listed.
    const std::vector<std::wstring> rootOrder = ListingOrder(root);
    const std::vector<std::wstring> middleOrder = ListingOrder(middle);
    EXPECT_EQ(0, DeleteFolderTree(Narrow(root).c_str()));
    // The handle is let go before the checks and before the scratch folder is cleaned up;
    // otherwise held could not be removed afterwards.
    holder.Release();

    EXPECT_TRUE(Exists(root) && Exists(middle) && Exists(held)) << "the folder and every parent stay";
    // Inside held, the files listed after the failing one are gone too, so a file that fails does
    // not stop the walk through its folder.
    EXPECT_EQ(std::vector<std::wstring>{L"locked.txt"}, ListingOrder(held)) << "the other files of it go";
    // At each parent level, everything listed before the subfolder that could not be removed is
    // gone, and everything listed after it is still there. So the walk of a level ends at a
    // subfolder that stays.
    const auto check = [](const std::wstring& folder, const std::vector<std::wstring>& order,
                          const std::wstring& failed) {
        const auto at = std::find(order.begin(), order.end(), failed);
        ASSERT_NE(order.end(), at);
        for (auto it = order.begin(); it != order.end(); ++it) {
            if (it < at) EXPECT_FALSE(Exists(folder + L"\\" + *it)) << "listed before: " << Narrow(*it);
            else EXPECT_TRUE(Exists(folder + L"\\" + *it)) << "listed after: " << Narrow(*it);
        }
    };
    check(root, rootOrder, L"middle");
    check(middle, middleOrder, L"held");
}

TEST(DeleteFolderTree, DeletesEntriesThatTheAnsiCodePageCannotName) {
    ScratchFolder scratch(L"tree-unicode");
    const std::wstring tree = scratch / L"tree";
    // None of these names can be written in a narrow code page. The removal must therefore list
    // and delete entries by their wide names, even though it is given a narrow path.
    const std::wstring names[] = {L"\u65E5\u672C\u8A9E.dll", L"\u0416\u0436-\u4E2D", L"emoji-\U0001F5A8.txt"};
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(MakeFile(tree + L"\\" + names[0]));
    ASSERT_TRUE(MakeFolder(tree + L"\\" + names[1]));
    ASSERT_TRUE(MakeFile(tree + L"\\" + names[1] + L"\\" + names[2]));
    ASSERT_TRUE(MakeFile(tree + L"\\" + names[1] + L"\\plain.txt"));

    EXPECT_EQ(1, DeleteFolderTree(Narrow(tree).c_str()));
    EXPECT_FALSE(Exists(tree));
}

// Records what the folder-tree removal asks of the file system; with
// `refuse` set nothing is passed on, so a wrong path can do no harm.
struct FileSystemCalls {
    std::vector<std::wstring> searches;
    std::vector<std::wstring> fileDeletions;
    std::vector<std::wstring> folderRemovals;
    bool refuse = false;
    // The recorders call the real functions through these patches, so the fixture hands them the
    // patches along with the logs.
    ImportPatch* find = nullptr;
    ImportPatch* deleteFile = nullptr;
    ImportPatch* removeFolder = nullptr;
};
// Set by the fixture's constructor and cleared by its destructor; the three WINAPI recorders have
// no other way to reach the logs.
FileSystemCalls* fsCalls = nullptr;

HANDLE WINAPI RecordFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    fsCalls->searches.push_back(pattern);
    // A refused search looks like an ordinary missing path: INVALID_HANDLE_VALUE with
    // ERROR_PATH_NOT_FOUND.
    if (fsCalls->refuse) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<decltype(&FindFirstFileW)>(fsCalls->find->original())(pattern, data);
}
BOOL WINAPI RecordDeleteFileW(LPCWSTR path) {
    fsCalls->fileDeletions.push_back(path);
    // A refused deletion reports failure without reaching the disk; the error code is left as it
    // was.
    if (fsCalls->refuse) return FALSE;
    return reinterpret_cast<decltype(&DeleteFileW)>(fsCalls->deleteFile->original())(path);
}
BOOL WINAPI RecordRemoveDirectoryW(LPCWSTR path) {
    fsCalls->folderRemovals.push_back(path);
    if (fsCalls->refuse) return FALSE;
    return reinterpret_cast<decltype(&RemoveDirectoryW)>(fsCalls->removeFolder->original())(path);
}

class FolderTreeCallsTest : public testing::Test {
protected:
    FolderTreeCallsTest() {
        calls_.find = &find_;
        calls_.deleteFile = &deleteFile_;
        calls_.removeFolder = &removeFolder_;
        fsCalls = &calls_;
    }
    // The destructor body runs before the members are destroyed, so fsCalls is cleared while the
    // patches it points to still exist.
    ~FolderTreeCallsTest() override { fsCalls = nullptr; }

    FileSystemCalls calls_;
    ImportPatch find_{"kernel32.dll", "FindFirstFileW", reinterpret_cast<void*>(&RecordFindFirstFileW)};
    ImportPatch deleteFile_{"kernel32.dll", "DeleteFileW", reinterpret_cast<void*>(&RecordDeleteFileW)};
    ImportPatch removeFolder_{"kernel32.dll", "RemoveDirectoryW", reinterpret_cast<void*>(&RecordRemoveDirectoryW)};
};

TEST_F(FolderTreeCallsTest, AnEmptyOrMissingPathTouchesNothing) {
    // With refuse set, a stray call could do nothing. The checks still demand that none was made,
    // because null and empty paths must be rejected before any search.
    calls_.refuse = true;
    // Null and empty paths fail with 0, unlike a missing folder, which counts as success.
    EXPECT_EQ(0, DeleteFolderTree(nullptr));
    EXPECT_EQ(0, DeleteFolderTree(""));
    EXPECT_EQ(0, DeleteFolderTreeW(nullptr));
    EXPECT_EQ(0, DeleteFolderTreeW(L""));
    EXPECT_TRUE(calls_.searches.empty() && calls_.fileDeletions.empty() && calls_.folderRemovals.empty());
}

TEST_F(FolderTreeCallsTest, SearchesWithTheFolderPatternAndRemovesTheFolderLast) {
    ScratchFolder scratch(L"tree-calls");
    const std::wstring tree = scratch / L"tree";
    ASSERT_TRUE(MakeFolder(tree) && MakeFolder(tree + L"\\sub") && MakeFile(tree + L"\\sub\\f.txt"));
    EXPECT_EQ(1, DeleteFolderTree(Narrow(tree).c_str()));
    // Each folder is searched once, with "\*.*" appended. The subfolder is searched after its
    // parent's search has started.
    EXPECT_EQ((std::vector<std::wstring>{tree + L"\\*.*", tree + L"\\sub\\*.*"}), calls_.searches);
    EXPECT_EQ(std::vector<std::wstring>{tree + L"\\sub\\f.txt"}, calls_.fileDeletions);
    // Files are deleted first, then folders bottom-up: the subfolder is removed before the tree
    // that holds it.
    EXPECT_EQ((std::vector<std::wstring>{tree + L"\\sub", tree}), calls_.folderRemovals);
}

// Builds a folder path of exactly `length` characters below `base`, from
// components short enough for any file system.
std::wstring PathOfLength(const std::wstring& base, std::size_t length) {
    std::wstring path = base;
    wchar_t letter = L'a';
    // Example: a base of 5 units and a length of 107. The first round has room 101; a part of 100
    // would leave a single unit, which would become an empty component. So the part is cut to 98,
    // bringing the path to 104. The next round then adds "\" and two letters, reaching 107.
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1;  // after the backslash
        // Never leave a remainder of 0 for the next round.
        std::size_t part = std::min<std::size_t>(room, 100);
        // The condition is true only when room is 101, the one case where a part of 100 would
        // leave exactly one unit.
        if (room > 100 && room - part < 2) part -= 2;
        // Each component uses the next letter, so no two components of one path have the same
        // name.
        path += L"\\" + std::wstring(part, letter++);
    }
    return path;
}

TEST_F(FolderTreeCallsTest, APathThatDoesNotFitFailsWithoutUsingAShortenedOne) {
    ScratchFolder scratch(L"long");
    // A shortened pattern "...\*." or "...\*" would find "victim"; a
    // shortened entry path would name something that is not the entry.
    const struct {
        const char* what;
        std::size_t folderLength;
        std::wstring entry;       // created in the folder; its path may be too long
        bool entryIsFolder;
        std::size_t searchesExpected;  // patterns that fit and are searched
    } cases[] = {
        {"pattern one unit too long", 1020, L"victim", false, 0},
        {"pattern two units too long", 1021, L"victim", false, 0},
        {"folder of 1023 units", 1023, L"victim", false, 0},
        {"entry path too long", 1000, std::wstring(30, L'e'), false, 1},
        {"subfolder pattern too long", 1012, L"subdir-x", true, 1},  // its path is 1021 units
    };
    for (const auto& c : cases) {
        const std::wstring folder = PathOfLength(scratch.Path(), c.folderLength);
        ASSERT_EQ(c.folderLength, folder.size());
        // Every level below the scratch folder is made in turn, so each MakeFolder call creates a
        // single new folder.
        for (std::size_t cut = folder.find(L'\\', scratch.Path().size() + 1); cut != std::wstring::npos;
             cut = folder.find(L'\\', cut + 1)) {
            ASSERT_TRUE(MakeFolder(folder.substr(0, cut)));
        }
        ASSERT_TRUE(MakeFolder(folder)) << c.what;
        const std::wstring entry = folder + L"\\" + c.entry;
        ASSERT_TRUE(c.entryIsFolder ? MakeFolder(entry) && MakeFile(entry + L"\\victim") : MakeFile(entry))
            << c.what;
        ASSERT_TRUE(MakeFile(folder + L"\\victim.txt")) << c.what;
        calls_.searches.clear();
        calls_.fileDeletions.clear();
        calls_.folderRemovals.clear();

        std::vector<wchar_t> widePath(folder.begin(), folder.end());
        widePath.push_back(L'\0');
        // The folder path is copied into its own terminated buffer. Every case must fail with 0.
        EXPECT_EQ(0, DeleteFolderTreeW(widePath.data())) << c.what;

        EXPECT_TRUE(Exists(folder)) << c.what;
        EXPECT_TRUE(Exists(entry)) << c.what;
        if (c.entryIsFolder) {
            EXPECT_TRUE(Exists(entry + L"\\victim")) << c.what;
        }
        EXPECT_EQ(c.searchesExpected, calls_.searches.size()) << c.what;
        for (const std::wstring& pattern : calls_.searches) {
            EXPECT_EQ(folder + L"\\*.*", pattern) << c.what;
        }
        // At most victim.txt may be deleted, and only in the cases where the folder's pattern
        // fits.
        for (const std::wstring& path : calls_.fileDeletions) {
            EXPECT_EQ(folder + L"\\victim.txt", path) << c.what << ": only an entry whose path fits";
        }
        // No folder is removed in any case, because something too long always stays behind in it.
        EXPECT_TRUE(calls_.folderRemovals.empty()) << c.what;
        // Every case's path begins with the same first component, so the whole previous tree must
        // go before the next case builds its own.
        RemoveTreeForcibly(folder.substr(0, folder.find(L'\\', scratch.Path().size() + 1)));
    }
}

// ---- Links ---------------------------------------------------------------

// Another user's folder that a link planted in a tree leads to; it must stay
// whole whatever is deleted through the tree.
class Victim {
public:
    // An empty victim is a folder that a removal through the link could
    // take away at once.
    explicit Victim(const ScratchFolder& scratch, bool empty = false) : path_(scratch / L"victim"), empty_(empty) {
        // The folder and its Sub are made before the files, since one file lives inside Sub.
        MakeFolder(path_);
        if (empty_) return;
        MakeFolder(path_ + L"\\Sub");
        for (const wchar_t* file : kFiles) MakeFile(path_ + L"\\" + file);
    }
    const std::wstring& Path() const { return path_; }
    bool Whole() const {
        if (!Exists(path_)) return false;
        for (const wchar_t* file : kFiles)
            if (!empty_ && !Exists(path_ + L"\\" + file)) return false;
        return true;
    }

private:
    static constexpr const wchar_t* kFiles[] = {L"keep.txt", L"Sub\\keep.dll"};
    std::wstring path_;
    bool empty_;
};

bool Link(const std::wstring& link, const std::wstring& target) {
    return links::MakeFolderLink(Narrow(link), Narrow(target));
}

// Links are made through the host; the tests' own tree removal would go
// through them, so they are taken away as themselves first.
class PlantedLinks {
public:
    ~PlantedLinks() {
        // Links are removed in the reverse order of planting, so a link made inside a tree reached
        // through an earlier link goes first.
        for (auto it = links_.rbegin(); it != links_.rend(); ++it) links::RemoveLink(*it);
    }
    bool Plant(const std::wstring& link, const std::wstring& target) {
        // The name is recorded before the link is made, so the destructor also tries to remove a
        // link whose creation reported failure.
        links_.push_back(Narrow(link));
        return Link(link, target);
    }
    // A link made elsewhere, to be taken away with the others.
    void Adopt(const std::wstring& link) { links_.push_back(Narrow(link)); }

private:
    std::vector<std::string> links_;
};

// Host links are available only when a Windows path maps to a host path; otherwise the link tests
// are skipped.
bool HostLinksAvailable() { return !links::UnixPath("C:\\").empty(); }

TEST(FolderPin, HeldFoldersCannotBeRenamedOrRemovedUntilLetGo) {
    ScratchFolder scratch(L"pin-held");
    const std::wstring a = scratch / L"a";
    const std::wstring b = a + L"\\b";
    ASSERT_TRUE(MakeFolder(a) && MakeFolder(b));
    {
        // Holding b must also hold every folder above it, up to the drive's top folder, as the
        // loop below checks.
        const PinnedFolders pinned(b);
        ASSERT_EQ(PinOutcome::Held, pinned.Outcome());
        for (const std::wstring& folder : {std::wstring(L"C:\\qvud-tests"), scratch.Path(), a, b}) {
            // The error is set to an arbitrary value first, so the check sees the error this
            // MoveFileW call itself reports.
            SetLastError(0xdeadbeef);
            EXPECT_FALSE(MoveFileW(folder.c_str(), (folder + L"-moved").c_str())) << Narrow(folder);
            EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << Narrow(folder);
        }
        // Even an empty held folder cannot be removed, while new files can still be made inside
        // it.
        EXPECT_FALSE(RemoveDirectoryW(b.c_str())) << "an empty held folder stays";
        EXPECT_TRUE(MakeFile(b + L"\\new.txt")) << "work below a held folder goes on";
    }
    // Once pinned is out of scope, the same rename succeeds.
    EXPECT_TRUE(MoveFileW(b.c_str(), (b + L"-moved").c_str())) << "let go";
}

TEST(FolderPin, ALinkOrAGapOnTheWayEndsTheWalkAndHoldsNothing) {
    if (!HostLinksAvailable()) GTEST_SKIP() << "links are made through the host, under Wine only";
    ScratchFolder scratch(L"pin-link");
    const std::wstring target = scratch / L"target";
    ASSERT_TRUE(MakeFolder(target) && MakeFolder(target + L"\\b") && MakeFile(scratch / L"file.txt"));
    PlantedLinks links;
    ASSERT_TRUE(links.Plant(scratch / L"link", target));
    const struct {
        std::wstring folder;
        PinOutcome expected;
    } cases[] = {
        {scratch / L"link", PinOutcome::Link},
        {scratch / L"link\\b", PinOutcome::Link},
        {scratch / L"missing\\b", PinOutcome::Unusable},
        {scratch / L"file.txt\\b", PinOutcome::Unusable},
        {scratch / L"target\\..\\target\\b", PinOutcome::Unusable},
        {L"qvud-tests\\relative", PinOutcome::Unusable},
        {scratch / L"target\\b", PinOutcome::Held},
    };
    for (const auto& c : cases) {
        {
            const PinnedFolders pinned(c.folder);
            EXPECT_EQ(c.expected, pinned.Outcome()) << Narrow(c.folder);
        }
        if (c.expected != PinOutcome::Held) {
            // Nothing stays held after a refusal: the link's target and the
            // folders above it can be renamed.
            EXPECT_TRUE(MoveFileW(target.c_str(), (target + L"-moved").c_str())) << Narrow(c.folder);
            EXPECT_TRUE(MoveFileW((target + L"-moved").c_str(), target.c_str())) << Narrow(c.folder);
        }
    }
}

TEST(DeleteFolderTree, NeverGoesThroughALink) {
    if (!HostLinksAvailable()) GTEST_SKIP() << "links are made through the host, under Wine only";
    const struct {
        const char* what;
        const wchar_t* link;  // below the tree; empty: the tree itself
        bool emptyVictim;
    } cases[] = {
        {"a link in the folder", L"link", false},
        {"a link two levels down", L"sub\\deeper\\link", false},
        {"a link to an empty folder", L"link", true},
        {"the folder itself a link", L"", false},
        {"the folder itself a link to an empty folder", L"", true},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch(L"tree-links");
        const Victim victim(scratch, c.emptyVictim);
        const std::wstring tree = scratch / L"tree";
        PlantedLinks links;
        // An empty link name stands for the tree itself being the link.
        const bool treeIsLink = *c.link == L'\0';
        if (treeIsLink) {
            ASSERT_TRUE(links.Plant(tree, victim.Path())) << c.what;
        } else {
            ASSERT_TRUE(MakeFolder(tree) && MakeFolder(tree + L"\\sub") && MakeFolder(tree + L"\\sub\\deeper"));
            ASSERT_TRUE(MakeFile(tree + L"\\plain.txt") && MakeFile(tree + L"\\sub\\deeper\\plain.txt"));
            ASSERT_TRUE(links.Plant(tree + L"\\" + c.link, victim.Path())) << c.what;
        }

        const int result = DeleteFolderTree(Narrow(tree).c_str());

        // The victim must stay whole in every case. That includes an empty victim, which a single
        // folder removal through the link would have taken away.
        EXPECT_TRUE(victim.Whole()) << c.what;
        if (treeIsLink) {
            // When the tree itself is a link, nothing is done through it, and the result is 0.
            EXPECT_EQ(0, result) << c.what << ": a folder that is a link is not worked in";
        } else {
            EXPECT_FALSE(Exists(tree + L"\\plain.txt")) << c.what;
            EXPECT_FALSE(Exists(tree + L"\\sub\\deeper\\plain.txt")) << c.what;
            // The link itself goes where the file system lets it (Windows
            // does; Wine cannot remove a host link), and the tree with it.
            EXPECT_EQ(Exists(tree) ? 0 : 1, result) << c.what;
        }
    }
}

TEST_F(ShellDeleteFolderTest, GuardedDeletionHandsTheShellOnlyAFolderWithoutLinks) {
    ScratchFolder scratch(L"guarded-shell");
    const std::wstring data = scratch / L"data";
    ASSERT_TRUE(MakeFolder(data) && MakeFolder(data + L"\\sub") && MakeFile(data + L"\\sub\\file.dat"));
    ASSERT_TRUE(MakeFile(data + L"\\readonly.dat") && MakeFile(data + L"\\hidden.dat"));
    ASSERT_TRUE(SetFileAttributesW((data + L"\\readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((data + L"\\hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));

    // The trailing backslash is given on purpose; the shell must still get the bare path.
    EXPECT_TRUE(GuardedShellDeleteFolder(Narrow(data) + "\\"));

    EXPECT_FALSE(Exists(data));
    ASSERT_EQ(1u, calls_.size()) << "an ordinary folder still goes through the shell";
    // Read-only and hidden entries do not keep the shell away; the folder goes through one
    // ordinary shell call.
    EXPECT_EQ(Narrow(data) + std::string(2, '\0'), calls_[0].from);
    EXPECT_EQ(0x0110, calls_[0].flags);
    EXPECT_EQ(Application->Handle(), calls_[0].owner);

    calls_.clear();
    // A missing folder fails before any shell call is made.
    EXPECT_FALSE(GuardedShellDeleteFolder(Narrow(scratch / L"missing")));
    EXPECT_TRUE(calls_.empty()) << "nothing checked, nothing handed to the shell";
}

TEST_F(ShellDeleteFolderTest, GuardedDeletionNeverReachesThroughALink) {
    if (!HostLinksAvailable()) GTEST_SKIP() << "links are made through the host, under Wine only";
    const struct {
        const char* what;
        const wchar_t* link;    // relative to the scratch folder
        const wchar_t* folder;  // given to the deletion
        bool ordinaryData;      // "data" holds ordinary entries beside the link
        bool emptyVictim;
    } cases[] = {
        {"a link inside", L"data\\sub\\link", L"data", true, false},
        {"a link inside to an empty folder", L"data\\sub\\link", L"data", true, true},
        {"the folder itself a link", L"data", L"data", false, false},
        {"the folder itself a link to an empty folder", L"data", L"data", false, true},
        {"a link above the folder", L"up", L"up\\Sub", false, false},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch(L"guarded-shell-links");
        const Victim victim(scratch, c.emptyVictim);
        const std::wstring data = scratch / L"data";
        PlantedLinks links;
        if (c.ordinaryData) {
            ASSERT_TRUE(MakeFolder(data) && MakeFolder(data + L"\\sub") && MakeFile(data + L"\\plain.txt"));
        }
        ASSERT_TRUE(links.Plant(scratch / c.link, victim.Path())) << c.what;
        calls_.clear();

        const bool result = GuardedShellDeleteFolder(Narrow(scratch / c.folder));

        EXPECT_TRUE(victim.Whole()) << c.what;
        if (c.ordinaryData) {
            EXPECT_FALSE(Exists(data + L"\\plain.txt")) << c.what;
        }
        // The shell runs only on a folder that holds no link any more.
        const bool linkLeft = Exists(scratch / c.link);
        // The shell is called exactly when no link is left in place. A link that survives also
        // makes the result false.
        EXPECT_EQ(linkLeft, calls_.empty()) << c.what;
        if (linkLeft) {
            EXPECT_FALSE(result) << c.what;
        }
    }
}

// A user who plants a link in the folder while it is being emptied: the
// deletion of one file stands for the moment, and the link goes where the
// listing has already passed, or not.
struct Planting {
    std::wstring trigger;  // deleting this file plants the link
    std::wstring link;
    std::wstring target;
    bool planted = false;
    ImportPatch* patch = nullptr;
};
Planting* planting = nullptr;

// On the first deletion of the trigger file, it plants the link and then deletes the file for
// real. Later calls only forward to the original.
BOOL WINAPI PlantingDeleteFileW(LPCWSTR path) {
    if (planting != nullptr && !planting->planted && planting->trigger == path)
        planting->planted = Link(planting->link, planting->target);
    return reinterpret_cast<decltype(&DeleteFileW)>(planting->patch->original())(path);
}

TEST_F(ShellDeleteFolderTest, ALinkPlantedWhileTheFolderIsEmptiedKeepsTheShellAway) {
    if (!HostLinksAvailable()) GTEST_SKIP() << "links are made through the host, under Wine only";
    // One link is planted at the top level, which the listing may already have passed, and one
    // inside sub, where the file that triggers it lives.
    const wchar_t* const plantedAt[] = {L"data\\planted", L"data\\sub\\planted"};
    for (const wchar_t* at : plantedAt) {
        ScratchFolder scratch(L"guarded-shell-planted");
        const Victim victim(scratch);
        const std::wstring data = scratch / L"data";
        ASSERT_TRUE(MakeFolder(data) && MakeFolder(data + L"\\sub"));
        for (const wchar_t* file : {L"\\a.txt", L"\\sub\\b.txt", L"\\z.txt"}) ASSERT_TRUE(MakeFile(data + file));
        PlantedLinks links;  // takes the planted link away at the end
        Planting plant{data + L"\\sub\\b.txt", scratch / at, victim.Path()};
        ImportPatch patch("kernel32.dll", "DeleteFileW", reinterpret_cast<void*>(&PlantingDeleteFileW));
        plant.patch = &patch;
        planting = &plant;
        calls_.clear();

        const bool result = GuardedShellDeleteFolder(Narrow(data));

        // The hook is disabled before the checks, and the link it made is adopted, so it is
        // removed when the round ends.
        planting = nullptr;
        links.Adopt(scratch / at);
        // If the link was never planted, the round would prove nothing, so this is an assertion.
        ASSERT_TRUE(plant.planted) << Narrow(at);
        EXPECT_TRUE(victim.Whole()) << Narrow(at);
        // Only a link that is still there after the deletion requires that the shell was kept away
        // and that the result was false.
        if (Exists(scratch / at)) {
            EXPECT_TRUE(calls_.empty()) << Narrow(at) << ": the shell would walk the link";
            EXPECT_FALSE(result) << Narrow(at);
        }
    }
}

// ---- AnsiToWide and AppendWide -------------------------------------------

TEST(AnsiToWide, ConvertsIntoTheZeroFilledDestinationWhenItFits) {
    const struct {
        const char* source;
        std::size_t capacity;
        int expected;
        std::wstring written;  // what the destination holds afterwards
    } cases[] = {
        {"C:\\Windows\\x", 32, 0, L"C:\\Windows\\x"},
        {"abc", 4, 0, L"abc"},   // exactly the text and its terminator
        {"abcd", 4, -31, L""},   // no room for the terminator: nothing written
        {"", 4, 0, L""},
        {"abc", 0, -31, L""},
    };
    for (const auto& c : cases) {
        wchar_t destination[40] = {};
        // The first capacity units are zero and the rest are marker characters, so any write past
        // the capacity shows up.
        std::fill(destination + c.capacity, destination + 40, L'#');  // beyond the capacity
        EXPECT_EQ(c.expected, AnsiToWide(c.source, destination, c.capacity)) << c.source;
        // What was written is read up to the first NUL within the capacity. A conversion that does
        // not fit must leave the text empty.
        EXPECT_EQ(c.written, std::wstring(destination, std::find(destination, destination + c.capacity, L'\0')))
            << c.source;
        // No unit past the given capacity may change, whatever the result.
        EXPECT_TRUE(std::all_of(destination + c.capacity, destination + 40, [](wchar_t u) { return u == L'#'; }))
            << c.source << ": written past the capacity";
    }
}

TEST(AnsiToWide, UsesTheAnsiCodePage) {
    const char source[] = "\xC4\xE9\xFC";  // three characters in any single-byte code page
    wchar_t expected[8] = {};
    // The expectation comes from the system's own ANSI conversion, so the test holds on whatever
    // code page the machine uses.
    MultiByteToWideChar(CP_ACP, 0, source, -1, expected, 8);
    wchar_t destination[8] = {};
    EXPECT_EQ(0, AnsiToWide(source, destination, 8));
    EXPECT_EQ(std::wstring(expected), std::wstring(destination));
}

TEST(AppendWide, AppendsWhenItFitsAndLeavesTheDestinationAloneWhenNot) {
    const struct {
        std::wstring before;
        std::size_t capacity;
        const wchar_t* source;
        int expected;
        std::wstring after;
    } cases[] = {
        {L"C:\\a", 16, L"\\*.*", 0, L"C:\\a\\*.*"},
        {L"", 8, L"1234567", 0, L"1234567"},     // exactly fills the capacity
        {L"", 8, L"12345678", -1, L""},          // one unit too many
        {L"abcd", 8, L"efg", 0, L"abcdefg"},
        {L"abcd", 8, L"efgh", -1, L"abcd"},
        {L"abc", 8, L"", 0, L"abc"},
    };
    for (const auto& c : cases) {
        wchar_t destination[24];
        std::fill(destination, destination + 24, L'#');
        std::copy(c.before.begin(), c.before.end(), destination);
        // Past the terminator the buffer still holds markers, so a write beyond the capacity would
        // be seen.
        destination[c.before.size()] = L'\0';
        // A failed append returns -1 and leaves the destination as it was before.
        EXPECT_EQ(c.expected, AppendWide(destination, c.capacity, c.source)) << Narrow(c.before);
        EXPECT_EQ(c.after, std::wstring(destination)) << Narrow(c.before);
        EXPECT_TRUE(std::all_of(destination + c.capacity, destination + 24, [](wchar_t u) { return u == L'#'; }))
            << Narrow(c.before) << ": written past the capacity";
    }
    wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
    // A destination with no terminator within its capacity is rejected rather than scanned past
    // its end.
    EXPECT_EQ(-1, AppendWide(unterminated, 4, L"x")) << "no terminator within the capacity";
}

}  // namespace
