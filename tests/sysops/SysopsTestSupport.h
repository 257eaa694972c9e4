// What the system-operation tests share: a scratch folder of their own on
// drive C:, small file-system helpers that work on paths of any length, the
// folder of the test programs, and a helper process that holds a file open.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "vcl/UniqueHandle.h"

namespace sysops_test {

// Where every test of this program works; removed by each ScratchFolder.
constexpr const wchar_t* kTestRoot = L"C:\\qvud-tests\\sysops";

// A fresh, empty folder kTestRoot\<name>, removed with everything in it
// (read-only entries included) when the object dies.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    std::string AnsiPath() const;  // the path is ASCII
    std::wstring operator/(const std::wstring& tail) const { return path_ + L"\\" + tail; }

private:
    std::wstring path_;
};

// File-system helpers through "\\?\" paths, so that no length limit of the
// helpers themselves gets in the way of a test.
bool MakeFolder(const std::wstring& path);
bool MakeFile(const std::wstring& path);
bool Exists(const std::wstring& path);
void RemoveTreeForcibly(const std::wstring& path);
// Entry names of a folder in the order the file system lists them.
std::vector<std::wstring> ListingOrder(const std::wstring& folder);

std::string Narrow(const std::wstring& ascii);
std::wstring Widen(const std::string& ascii);


}  // namespace sysops_test
