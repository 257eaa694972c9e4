// DeleteRegistryTree against the real registry of the sandbox, under a key of
// the tests' own that is removed afterwards.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/ImportPatch.h"
#include "sysops/RegistryTree.h"
#include "vcl/UniqueHandle.h"

namespace {

constexpr const char* kBase = "Software\\QVuD-sysops-tests";

std::string Under(const std::string& path) {
    return path.empty() ? std::string(kBase) : std::string(kBase) + "\\" + path;
}

// The tests' own registry calls use the wide functions, which the recorders
// below do not see.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Creates the key one level at a time (so that a long last name is judged on
// its own) and gives it a default and a named value.
bool CreateKeyWithValues(const std::string& path) {
    const std::string full = Under(path);
    const std::size_t cut = full.find_last_of('\\');
    UniqueRegKey parent;
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(full.substr(0, cut)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, parent.put(), nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(parent.get(), Wide(full.substr(cut + 1)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD number = 7;
    const wchar_t text[] = L"value";
    return RegSetValueExW(key.get(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) ==
               ERROR_SUCCESS;
}

bool KeyExists(const std::string& path) {
    UniqueRegKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Under(path)).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

UniqueRegKey OpenBase() {
    UniqueRegKey base;
    RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kBase).c_str(), 0, KEY_ALL_ACCESS, base.put());
    return base;
}

// What the removal asks of the registry, passed on unchanged except for the
// one deletion a test wants refused (Wine enforces no registry rights).
struct RegistryCalls {
    struct Open {
        std::string name;
        DWORD options;
        REGSAM access;
    };
    std::vector<Open> opens;
    std::vector<std::pair<DWORD, DWORD>> enumerations;  // index, name length offered
    std::vector<std::string> deletions;                 // attempted, in order
    std::string refuse;                                 // name whose deletion is refused
    LONG refusal = ERROR_ACCESS_DENIED;
    ImportPatch* open = nullptr;
    ImportPatch* enumerate = nullptr;
    ImportPatch* remove = nullptr;
};
RegistryCalls* regCalls = nullptr;

LONG WINAPI RecordRegOpenKeyExA(HKEY parent, LPCSTR name, DWORD options, REGSAM access, PHKEY result) {
    regCalls->opens.push_back({name ? name : "", options, access});
    return reinterpret_cast<decltype(&RegOpenKeyExA)>(regCalls->open->original())(parent, name, options, access,
                                                                                  result);
}
LONG WINAPI RecordRegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD length, LPDWORD reserved, LPSTR cls,
                                LPDWORD classLength, PFILETIME lastWrite) {
    regCalls->enumerations.emplace_back(index, length ? *length : 0);
    return reinterpret_cast<decltype(&RegEnumKeyExA)>(regCalls->enumerate->original())(
        key, index, name, length, reserved, cls, classLength, lastWrite);
}
LONG WINAPI RecordRegDeleteKeyA(HKEY parent, LPCSTR name) {
    regCalls->deletions.push_back(name ? name : "");
    if (!regCalls->refuse.empty() && regCalls->refuse == regCalls->deletions.back()) return regCalls->refusal;
    return reinterpret_cast<decltype(&RegDeleteKeyA)>(regCalls->remove->original())(parent, name);
}

class DeleteRegistryTreeTest : public testing::Test {
protected:
    DeleteRegistryTreeTest() {
        RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kBase).c_str());
        calls_.open = &open_;
        calls_.enumerate = &enumerate_;
        calls_.remove = &remove_;
        regCalls = &calls_;
    }
    ~DeleteRegistryTreeTest() override {
        regCalls = nullptr;
        RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kBase).c_str());
    }
    void SetUp() override { ASSERT_TRUE(CreateKeyWithValues("")) << "the tests' own key"; }

    // Every key of `all` whose deletion was attempted and not refused is
    // gone; every other one is still there.
    void ExpectDeletedExactlyAsAttempted(const std::vector<std::string>& all) {
        for (const std::string& path : all) {
            const std::string leaf = path.substr(path.find_last_of('\\') + 1);
            const bool attempted =
                std::find(calls_.deletions.begin(), calls_.deletions.end(), leaf) != calls_.deletions.end() ||
                std::find(calls_.deletions.begin(), calls_.deletions.end(), Under(path)) != calls_.deletions.end();
            const bool refused = leaf == calls_.refuse;
            EXPECT_EQ(!(attempted && !refused), KeyExists(path)) << path;
        }
    }

    RegistryCalls calls_;
    ImportPatch open_{"advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&RecordRegOpenKeyExA)};
    ImportPatch enumerate_{"advapi32.dll", "RegEnumKeyExA", reinterpret_cast<void*>(&RecordRegEnumKeyExA)};
    ImportPatch remove_{"advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void*>(&RecordRegDeleteKeyA)};
};

TEST_F(DeleteRegistryTreeTest, AKeyWithoutSubkeys) {
    ASSERT_TRUE(CreateKeyWithValues("Leaf"));
    ASSERT_TRUE(CreateKeyWithValues("Other"));
    const UniqueRegKey base = OpenBase();
    ASSERT_TRUE(base);

    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(base.get(), "Leaf"));

    EXPECT_FALSE(KeyExists("Leaf"));
    EXPECT_TRUE(KeyExists("Other"));
    ASSERT_EQ(1u, calls_.opens.size());
    EXPECT_EQ("Leaf", calls_.opens[0].name);
    EXPECT_EQ(0u, calls_.opens[0].options);
    EXPECT_EQ(static_cast<REGSAM>(0x10008), calls_.opens[0].access);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{0, 256}}), calls_.enumerations);
    EXPECT_EQ(std::vector<std::string>{"Leaf"}, calls_.deletions);
}

TEST_F(DeleteRegistryTreeTest, AMissingKeyGivesTheStatusOfTheOpen) {
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteRegistryTree(HKEY_CURRENT_USER, Under("Missing").c_str()));
    EXPECT_TRUE(calls_.enumerations.empty());
    EXPECT_TRUE(calls_.deletions.empty());
}

TEST_F(DeleteRegistryTreeTest, AnEmptyNameGives1010AndLeavesTheParentAlone) {
    ASSERT_TRUE(CreateKeyWithValues("Child"));
    const UniqueRegKey base = OpenBase();
    ASSERT_TRUE(base);

    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.get(), ""));
    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.get(), nullptr));

    EXPECT_TRUE(calls_.opens.empty() && calls_.enumerations.empty() && calls_.deletions.empty());
    EXPECT_TRUE(KeyExists("Child"));
    DWORD subkeys = 0;
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(base.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, subkeys);
    EXPECT_EQ(2u, values);
}

TEST_F(DeleteRegistryTreeTest, RemovesAWholeTreeDeepestFirst) {
    const std::vector<std::string> tree = {"T", "T\\U", "T\\V", "T\\U\\W"};
    for (const std::string& path : tree) ASSERT_TRUE(CreateKeyWithValues(path)) << path;
    ASSERT_TRUE(CreateKeyWithValues("Sibling"));

    // A name of several levels, relative to a predefined root.
    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(HKEY_CURRENT_USER, Under("T").c_str()));

    for (const std::string& path : tree) EXPECT_FALSE(KeyExists(path)) << path;
    EXPECT_TRUE(KeyExists("Sibling"));
    const auto at = [this](const std::string& name) {
        return std::find(calls_.deletions.begin(), calls_.deletions.end(), name) - calls_.deletions.begin();
    };
    ASSERT_EQ(4u, calls_.deletions.size());
    EXPECT_LT(at("W"), at("U"));
    EXPECT_LT(at("U"), at(Under("T")));
    EXPECT_LT(at("V"), at(Under("T")));
    EXPECT_EQ(Under("T"), calls_.deletions.back()) << "the caller's key goes last";
    for (const auto& enumeration : calls_.enumerations) {
        EXPECT_EQ(0u, enumeration.first);
        EXPECT_EQ(256u, enumeration.second);
    }
    for (const auto& open : calls_.opens) EXPECT_EQ(static_cast<REGSAM>(0x10008), open.access) << open.name;
}

TEST_F(DeleteRegistryTreeTest, ASubkeyNameLongerThan255BytesStopsTheRemoval) {
    const std::string longName(256, 'k');
    ASSERT_TRUE(CreateKeyWithValues("T"));
    ASSERT_TRUE(CreateKeyWithValues("T\\Mid"));
    if (!CreateKeyWithValues("T\\Mid\\" + longName)) GTEST_SKIP() << "the registry takes no 256-character name";

    EXPECT_EQ(ERROR_MORE_DATA, DeleteRegistryTree(HKEY_CURRENT_USER, Under("T").c_str()));

    EXPECT_TRUE(KeyExists("T\\Mid\\" + longName));
    EXPECT_TRUE(KeyExists("T\\Mid"));
    EXPECT_TRUE(KeyExists("T"));
    EXPECT_TRUE(calls_.deletions.empty());
}

TEST_F(DeleteRegistryTreeTest, ARefusedDeletionTwoLevelsDownEndsTheWholeRemoval) {
    const std::vector<std::string> tree = {"T",         "T\\A",  "T\\A\\A1",     "T\\B", "T\\B\\B1",
                                           "T\\B\\B2", "T\\B\\B2\\B2x", "T\\B\\B3", "T\\C"};
    for (const std::string& path : tree) ASSERT_TRUE(CreateKeyWithValues(path)) << path;
    calls_.refuse = "B2";

    EXPECT_EQ(ERROR_ACCESS_DENIED, DeleteRegistryTree(HKEY_CURRENT_USER, Under("T").c_str()));

    ASSERT_FALSE(calls_.deletions.empty());
    EXPECT_EQ("B2", calls_.deletions.back()) << "nothing is attempted after the refusal";
    ExpectDeletedExactlyAsAttempted(tree);
    // Subkeys are listed in name order, so these were deleted before the
    // refusal, and these were not reached.
    for (const char* gone : {"T\\A\\A1", "T\\A", "T\\B\\B1", "T\\B\\B2\\B2x"}) EXPECT_FALSE(KeyExists(gone)) << gone;
    for (const char* kept : {"T", "T\\B", "T\\B\\B2", "T\\B\\B3", "T\\C"}) EXPECT_TRUE(KeyExists(kept)) << kept;
}

}  // namespace
