// bench_tree: removing one generated folder tree (20,000 files in 2,000
// folders, some names outside the ANSI code page) with DeleteFolderTree, with
// "CMD.exe /C rd /s /q" and with SHFileOperationA (FO_DELETE, no UI).
//   bench_tree gen DIR        makes the tree (for the host's rm -rf)
//   bench_tree run DIR REPS   per repetition: each way on a fresh tree
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "BenchCommon.h"
#include "sysops/FileRemoval.h"
#include "vcl/UniqueHandle.h"

namespace {

// 20 top folders, 9 below each, 10 below each of those: 2,000 folders (the
// root not counted), each with 10 files. Every seventh folder carries
// Cyrillic and CJK letters, every fifth file Cyrillic, Greek and CJK: no
// single-byte code page holds them.
constexpr int kTop = 20, kMid = 9, kLeaf = 10, kFilesPerFolder = 10;

std::wstring Widen(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                                      static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

struct Counts {
    int folders = 0;
    int files = 0;
    bool ok = true;
};

void MakeFolderWithFiles(const std::wstring& folder, Counts& counts) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        counts.ok = false;
        return;
    }
    ++counts.folders;
    static const char kBody[] = "benchmark file: a few dozen bytes of text, like a small setting file\r\n";
    for (int f = 0; f < kFilesPerFolder; ++f) {
        ++counts.files;  // counted before the attempt; ok=false reports a miss
        const int serial = counts.files;
        std::wstring name = folder + L"\\f" + std::to_wstring(f);
        if (serial % 5 == 0) name += L"_\u0444\u0430\u0439\u043B_\u03A9\u03BC\u03AD\u03B3\u03B1_\u6587\u4EF6";
        name += L".dat";
        const UniqueKernelHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            counts.ok = false;
            continue;
        }
        DWORD written = 0;
        WriteFile(file.get(), kBody, sizeof kBody - 1, &written, nullptr);
    }
}

std::wstring FolderName(const wchar_t* stem, int index, int serial) {
    std::wstring name = stem + std::to_wstring(index);
    if (serial % 7 == 0) name += L"_\u043F\u0430\u043F\u043A\u0430_\u76EE\u5F55";
    return name;
}

// The tree's root is removed by the way under test, so it is made here too.
Counts GenerateTree(const std::wstring& root) {
    Counts counts;
    if (!CreateDirectoryW(root.c_str(), nullptr)) {
        counts.ok = false;
        return counts;
    }
    int serial = 0;
    for (int t = 0; t < kTop; ++t) {
        const std::wstring top = root + L"\\" + FolderName(L"top", t, ++serial);
        MakeFolderWithFiles(top, counts);
        for (int m = 0; m < kMid; ++m) {
            const std::wstring mid = top + L"\\" + FolderName(L"mid", m, ++serial);
            MakeFolderWithFiles(mid, counts);
            for (int l = 0; l < kLeaf; ++l) MakeFolderWithFiles(mid + L"\\" + FolderName(L"leaf", l, ++serial), counts);
        }
    }
    return counts;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool RemoveWithDeleteFolderTree(const std::string& root) { return DeleteFolderTree(root.c_str()) == 1; }

bool RemoveWithRd(const std::string& root) {
    std::string command = "CMD.exe /C rd /s /q \"" + root + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return false;
    const UniqueKernelHandle processHandle(process.hProcess);
    const UniqueKernelHandle threadHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    return code == 0;
}

bool RemoveWithShell(const std::string& root) {
    std::vector<char> from(root.size() + 2, '\0');
    std::memcpy(from.data(), root.data(), root.size());
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return SHFileOperationA(&operation) == 0;
}

struct Way {
    const char* name;
    bool (*remove)(const std::string&);
    std::vector<double> samples;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_tree gen DIR | run DIR REPS\n");
        return 2;
    }
    if (!InSandboxOrSay()) return 2;
    const std::string mode = argv[1];
    const std::string root = argv[2];
    const std::wstring wideRoot = Widen(root);

    if (mode == "gen") {
        const double start = NowMs();
        const Counts counts = GenerateTree(wideRoot);
        std::printf("generated %d folders, %d files in %.0f ms%s\n", counts.folders, counts.files, NowMs() - start,
                    counts.ok ? "" : " (with failures)");
        return counts.ok ? 0 : 1;
    }
    if (mode != "run" || argc < 4) return 2;
    const int reps = std::atoi(argv[3]);

    std::vector<Way> ways = {{"DeleteFolderTree", &RemoveWithDeleteFolderTree, {}},
                             {"rd_s_q", &RemoveWithRd, {}},
                             {"SHFileOperationA", &RemoveWithShell, {}}};
    int failures = 0;
    for (int rep = 0; rep < reps; ++rep) {
        // Each repetition starts with a different way, so no way always meets
        // the caches as the one before left them.
        for (std::size_t k = 0; k < ways.size(); ++k) {
            Way& way = ways[(k + static_cast<std::size_t>(rep)) % ways.size()];
            const Counts counts = GenerateTree(wideRoot);
            if (!counts.ok) {
                std::fprintf(stderr, "cannot generate the tree in %s\n", root.c_str());
                return 1;
            }
            const double start = NowMs();
            const bool reported = way.remove(root);
            const double elapsed = NowMs() - start;
            const bool gone = !Exists(wideRoot);
            if (!reported || !gone) {
                ++failures;
                std::fprintf(stderr, "%s: reported %d, tree %s\n", way.name, reported, gone ? "gone" : "still there");
            }
            way.samples.push_back(elapsed);
            std::printf("rep %d %s %d folders %d files: %.1f ms\n", rep + 1, way.name, counts.folders, counts.files,
                        elapsed);
            std::fflush(stdout);
        }
    }
    for (const Way& way : ways) PrintSamples("tree", way.name, way.samples, "ms");
    return failures == 0 ? 0 : 1;
}
