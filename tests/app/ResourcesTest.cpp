// The resources built into QVuDUnInstaller.exe: icon, version record, manifest.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/AppDriver.h"

namespace {

class ResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        // Loaded as data and image resource only, so none of the program's code runs while its
        // resources are read.
        module_ = LoadLibraryExA(exe_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, module_) << exe_;
    }
    void TearDown() override { FreeLibrary(module_); }

    // Returns the raw bytes of a resource, or an empty string when it is not found.
    std::string Resource(LPCSTR type, LPCSTR name) {
        HRSRC info = FindResourceA(module_, name, type);
        if (!info) return std::string();
        const char* data = static_cast<const char*>(LockResource(LoadResource(module_, info)));
        return std::string(data, SizeofResource(module_, info));
    }

    std::string exe_ = TestBinDir() + "QVuDUnInstaller.exe";
    HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, MainIconIsOne32By32ImageIn16Colours) {
    std::string group = Resource(reinterpret_cast<LPCSTR>(RT_GROUP_ICON), "MAINICON");
    // The group header is 6 bytes (reserved, type, count), followed by 14-byte entries; at least
    // one entry must be present.
    ASSERT_GE(group.size(), 6u + 14u);
    // The count word lies at offset 4 of the header.
    EXPECT_EQ(1, *reinterpret_cast<const WORD*>(group.data() + 4)) << "one image";
    const BYTE* entry = reinterpret_cast<const BYTE*>(group.data() + 6);
    EXPECT_EQ(32, entry[0]);
    EXPECT_EQ(32, entry[1]);
    // The entry's third byte is its colour count.
    EXPECT_EQ(16, entry[2]) << "colours";
}

TEST_F(ResourcesTest, VersionRecordIs1100WithProductVersionText11) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exe_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe_.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG(1, 1) puts 1 in both halves of the high dword; with a low dword of 0 the version
    // reads 1.1.0.0.
    EXPECT_EQ(MAKELONG(1, 1), static_cast<LONG>(fixed->dwFileVersionMS));
    EXPECT_EQ(0u, fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(1, 1), static_cast<LONG>(fixed->dwProductVersionMS));
    EXPECT_EQ(0u, fixed->dwProductVersionLS);
    char* text = nullptr;
    // The text is read from the 040904B0 string table and must be exactly "1.1".
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ("1.1", text);
}

TEST_F(ResourcesTest, ManifestAsksForAdministratorCommonControls6AndDpiAwareness) {
    // Resource id 1. The checks are plain substring searches, so quoting and spacing in the
    // manifest must match exactly.
    std::string manifest = Resource(reinterpret_cast<LPCSTR>(RT_MANIFEST), MAKEINTRESOURCEA(1));
    EXPECT_NE(std::string::npos, manifest.find("level=\"requireAdministrator\""));
    EXPECT_NE(std::string::npos, manifest.find("Microsoft.Windows.Common-Controls"));
    EXPECT_NE(std::string::npos, manifest.find("version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, manifest.find(">true</dpiAware>"));
}

}  // namespace
