// The executables' PE headers, read from the built files: every program is
// Terminal Server aware and keeps address space layout randomisation and DEP.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/TestPaths.h"
#include "vcl/UniqueHandle.h"

namespace {

// Result of ReadHeader for one file. When error is not empty, the numeric fields may be zero or
// only partly filled.
struct ImageHeader {
    std::string error;  // empty when the header was read
    WORD machine = 0;
    WORD characteristics = 0;
    WORD dllCharacteristics = 0;
    DWORD relocationSize = 0;  // size of the base relocation directory
};

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

template <class Headers>
void ReadOptional(const std::vector<char>& bytes, LONG at, ImageHeader& image) {
    if (bytes.size() < static_cast<size_t>(at) + sizeof(Headers)) {
        image.error = "optional header cut short";
        return;
    }
    Headers nt{};
    CopyMemory(&nt, bytes.data() + at, sizeof nt);
    image.dllCharacteristics = nt.OptionalHeader.DllCharacteristics;
    // The relocation size is read only when the directory table holds that entry. Otherwise
    // relocationSize stays 0 and CheckImage fails on it.
    if (nt.OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_BASERELOC)
        image.relocationSize = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size;
}

// Only the first 4096 bytes are read, so every header checked must lie inside them or parsing ends
// with an error.
ImageHeader ReadHeader(const std::string& path) {
    ImageHeader image;
    auto fail = [&image](const std::string& why) {
        image.error = why;
        return image;
    };
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return fail("cannot open: error " + std::to_string(GetLastError()));
    std::vector<char> bytes(4096);
    DWORD read = 0;
    // A short or failed read is not reported here. bytes shrinks to what was read, and the size
    // checks below catch a truncated header.
    ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);

    IMAGE_DOS_HEADER dos{};
    if (bytes.size() < sizeof dos) return fail("no DOS header");
    CopyMemory(&dos, bytes.data(), sizeof dos);
    // e_lfanew must be positive and leave room for the signature, the file header and the optional
    // header's magic word before any of them is copied.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 ||
        bytes.size() < static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) + sizeof(WORD))
        return fail("no PE header");
    DWORD signature = 0;
    CopyMemory(&signature, bytes.data() + dos.e_lfanew, sizeof signature);
    if (signature != IMAGE_NT_SIGNATURE) return fail("no PE signature");
    IMAGE_FILE_HEADER header{};
    CopyMemory(&header, bytes.data() + dos.e_lfanew + sizeof signature, sizeof header);
    image.machine = header.Machine;
    image.characteristics = header.Characteristics;
    WORD magic = 0;
    CopyMemory(&magic, bytes.data() + dos.e_lfanew + sizeof signature + sizeof header, sizeof magic);
    // The magic word picks the header layout, because the 32- and 64-bit structs differ in size.
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) ReadOptional<IMAGE_NT_HEADERS64>(bytes, dos.e_lfanew, image);
    else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) ReadOptional<IMAGE_NT_HEADERS32>(bytes, dos.e_lfanew, image);
    else image.error = "unknown optional header magic " + std::to_string(magic);
    return image;
}

struct Build {
    const char* name;
    std::string binDir;
    WORD machine;
};

// Checks one executable; `required` false lets a program that is not (yet)
// built pass by.
void CheckImage(const Build& build, const char* exe, bool required) {
    const std::string path = build.binDir + exe;
    // A missing optional program is skipped silently. A missing required one goes on and fails
    // with "cannot open".
    if (!required && !FileExists(path)) return;
    SCOPED_TRACE(std::string(build.name) + " " + path);
    const ImageHeader image = ReadHeader(path);
    // ASSERT ends this check on a parse error, since every field below would be zero.
    ASSERT_EQ("", image.error);
    EXPECT_EQ(build.machine, image.machine);
    const WORD dll = image.dllCharacteristics;
    EXPECT_NE(0, dll & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE) << "not Terminal Server aware";
    EXPECT_NE(0, dll & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "no ASLR";
    EXPECT_NE(0, dll & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << "no DEP";
    // High-entropy ASLR is required of the 64-bit build only.
    if (build.machine == IMAGE_FILE_MACHINE_AMD64) {
        EXPECT_NE(0, dll & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA) << "no high-entropy ASLR";
    }
    // Without relocations the loader cannot move the image, whatever the flag says.
    EXPECT_EQ(0, image.characteristics & IMAGE_FILE_RELOCS_STRIPPED) << "relocations stripped";
    // A non-zero directory size shows relocations are really present, beyond the cleared header
    // flag.
    EXPECT_GT(image.relocationSize, 0u) << "no base relocations";
}

TEST(ImageHeaderTest, BothBuildsAreTerminalServerAwareWithAslrAndDep) {
    // A 32-bit test process checks only its own build's bin directory. The 64-bit process checks
    // its own and then the i686 directory.
    if (sizeof(void*) == 4) {
        // The i686 suite runs in the i686 build; the x86_64 run checks both.
        const Build own{"i686", BuildDirForWindows() + "bin\\", IMAGE_FILE_MACHINE_I386};
        CheckImage(own, "QVuDUnInstaller.exe", true);
        CheckImage(own, "QVuDRemove.exe", false);
        return;
    }
    const Build x64{"x86_64", BuildDirForWindows() + "bin\\", IMAGE_FILE_MACHINE_AMD64};
    const Build x86{"i686", I686BinDirForWindows(), IMAGE_FILE_MACHINE_I386};
    CheckImage(x64, "QVuDUnInstaller.exe", true);
    CheckImage(x64, "QVuDRemove.exe", false);
    // The i686 check runs only when that build exists. Otherwise the test is skipped after the
    // x86_64 checks have already run.
    if (!FileExists(x86.binDir + "QVuDUnInstaller.exe"))
        GTEST_SKIP() << "the i686 program is not built (no " << x86.binDir << "QVuDUnInstaller.exe); "
                     << "./scripts/build.sh builds it";
    CheckImage(x86, "QVuDUnInstaller.exe", true);
    CheckImage(x86, "QVuDRemove.exe", false);
}

}  // namespace
