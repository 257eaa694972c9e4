// DeleteRegistryTree against the real registry of the sandbox, under a key of
// the tests' own that is removed afterwards.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include "support/ImportPatch.h"
#include "sysops/RegistryTree.h"
#include "vcl/UniqueHandle.h"

// Declared here so that decltype(&NtDeleteKey) gives the type RecordNtDeleteKey casts the patch's
// original() to, and so that KernelName can call NtQueryKey.
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, void* information, ULONG length,
                                     ULONG* resultLength);

namespace {

// The information class KernelName asks NtQueryKey for. The reply starts with one ULONG holding
// the name's length in bytes, followed by the name's UTF-16 characters.
constexpr int kKeyNameInformation = 3;
// RecordNtDeleteKey returns this instead of deleting the key named in RegistryCalls::refuse. The
// refusal test expects DeleteRegistryTree to pass it on as ERROR_ACCESS_DENIED.
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
// The access expected on the open of each key that is itself removed. Levels that are only passed
// through are expected to be opened without DELETE.
constexpr DWORD kRemovalAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;

// Relative to HKEY_CURRENT_USER; every key of the tests lives under it, and the fixture deletes it
// whole before and after each test.
constexpr const char* kBase = "Software\\QVuD-sysops-tests";

// Under("") is the base itself, and Under("T\\U") is kBase followed by "\\T\\U". Extra separators
// in path are kept as given.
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
    // kBase holds a separator, so cut always exists. For path "" the parent is "Software" and the
    // last name is the base's own.
    const std::size_t cut = full.find_last_of('\\');
    UniqueRegKey parent;
    UniqueRegKey key;
    // RegCreateKeyExW creates any missing levels of the parent. The last level is then created
    // relative to the parent on its own.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(full.substr(0, cut)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, parent.put(), nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(parent.get(), Wide(full.substr(cut + 1)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Two values per key, which is why ValueCount and the empty-name test expect 2.
    const DWORD number = 7;
    const wchar_t text[] = L"value";
    // sizeof text counts the terminator, so the default value is stored with it.
    return RegSetValueExW(key.get(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) ==
               ERROR_SUCCESS;
}

// Opened without REG_OPTION_OPEN_LINK, so a link key is followed to its target; KeyItselfExists
// checks the link itself.
bool KeyExists(const std::string& path) {
    UniqueRegKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Under(path)).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Gives an empty handle if the open fails; every caller asserts on it before use.
UniqueRegKey OpenBase() {
    UniqueRegKey base;
    RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kBase).c_str(), 0, KEY_ALL_ACCESS, base.put());
    return base;
}

// What the removal asks of the registry, passed on unchanged except for the
// one deletion a test wants refused (Wine enforces no registry rights).
struct RegistryCalls {
    // One RegOpenKeyExA call as the removal made it; a null name is recorded as "".
    struct Open {
        std::string name;
        DWORD options;
        REGSAM access;
    };
    std::vector<Open> opens;
    std::vector<std::pair<DWORD, DWORD>> enumerations;  // index, name length offered
    std::vector<std::string> deletions;                 // names of the keys attempted, in order
    std::string refuse;                                 // name whose deletion is refused
    // The fixture owns these patches; each recorder reaches the real function through their
    // original().
    ImportPatch* open = nullptr;
    ImportPatch* enumerate = nullptr;
    ImportPatch* remove = nullptr;
};
// Set in the fixture's constructor and cleared in its destructor; the recorders read it without a
// check.
RegistryCalls* regCalls = nullptr;

// Records the call, then forwards every argument unchanged and returns the real result.
LONG WINAPI RecordRegOpenKeyExA(HKEY parent, LPCSTR name, DWORD options, REGSAM access, PHKEY result) {
    regCalls->opens.push_back({name ? name : "", options, access});
    return reinterpret_cast<decltype(&RegOpenKeyExA)>(regCalls->open->original())(parent, name, options, access,
                                                                                  result);
}
LONG WINAPI RecordRegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD length, LPDWORD reserved, LPSTR cls,
                                LPDWORD classLength, PFILETIME lastWrite) {
    // The buffer length is read before the call, because the call overwrites *length with the
    // length of the name it found.
    regCalls->enumerations.emplace_back(index, length ? *length : 0);
    return reinterpret_cast<decltype(&RegEnumKeyExA)>(regCalls->enumerate->original())(
        key, index, name, length, reserved, cls, classLength, lastWrite);
}
// The kernel's full name of an open key ("\REGISTRY\USER\...").
std::wstring KernelName(HANDLE key) {
    // 1024 ULONGs make a 4096-byte buffer. A failing query, for example on a longer name, yields
    // an empty string.
    std::vector<ULONG> buffer(1024);
    ULONG length = 0;
    if (NtQueryKey(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(ULONG)),
                   &length) < 0) {
        return std::wstring();
    }
    // Skips the length word. The length is in bytes and counts no terminator, so a value of 40
    // gives 20 characters.
    const wchar_t* name = reinterpret_cast<const wchar_t*>(buffer.data() + 1);
    return std::wstring(name, buffer[0] / sizeof(wchar_t));
}

std::string LeafOf(const std::wstring& name) {
    // If there is no backslash, npos + 1 wraps to 0 and the whole name is kept.
    // "\\REGISTRY\\USER\\...\\T\\U" gives "U".
    const std::wstring leaf = name.substr(name.find_last_of(L'\\') + 1);
    return std::string(leaf.begin(), leaf.end());
}

// NtDeleteKey gets only a handle, so the key is identified by the last level of its kernel name.
// The attempt is recorded before the refusal check, so a refused key still appears in deletions.
// Leaves are compared only by that last name, so each test gives its keys distinct leaf names.
NTSTATUS NTAPI RecordNtDeleteKey(HANDLE key) {
    regCalls->deletions.push_back(LeafOf(KernelName(key)));
    // A refused deletion never reaches the real function, so the key stays.
    if (!regCalls->refuse.empty() && regCalls->refuse == regCalls->deletions.back()) return kStatusAccessDenied;
    return reinterpret_cast<decltype(&NtDeleteKey)>(regCalls->remove->original())(key);
}

class DeleteRegistryTreeTest : public testing::Test {
protected:
    // The members, patches included, already exist when this body runs. regCalls is set last,
    // after the patch pointers are filled in.
    DeleteRegistryTreeTest() {
        RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kBase).c_str());
        calls_.open = &open_;
        calls_.enumerate = &enumerate_;
        calls_.remove = &remove_;
        regCalls = &calls_;
    }
    // regCalls is cleared before the cleanup. The patches are destroyed after this body.
    ~DeleteRegistryTreeTest() override {
        regCalls = nullptr;
        RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kBase).c_str());
    }
    // Every test starts with the base key holding exactly its two values.
    void SetUp() override { ASSERT_TRUE(CreateKeyWithValues("")) << "the tests' own key"; }

    // Every key of `all` whose deletion was attempted and not refused is
    // gone; every other one is still there.
    void ExpectDeletedExactlyAsAttempted(const std::vector<std::string>& all) {
        for (const std::string& path : all) {
            const std::string leaf = path.substr(path.find_last_of('\\') + 1);
            const bool attempted =
                std::find(calls_.deletions.begin(), calls_.deletions.end(), leaf) != calls_.deletions.end();
            const bool refused = leaf == calls_.refuse;
            // A key must be gone exactly when its deletion was attempted and not refused.
            EXPECT_EQ(!(attempted && !refused), KeyExists(path)) << path;
        }
    }

    // Declared before the patches, so it is constructed before them and destroyed after them.
    RegistryCalls calls_;
    // Only the ANSI open and enumeration are recorded, together with the native deletion.
    ImportPatch open_{"advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&RecordRegOpenKeyExA)};
    ImportPatch enumerate_{"advapi32.dll", "RegEnumKeyExA", reinterpret_cast<void*>(&RecordRegEnumKeyExA)};
    ImportPatch remove_{"ntdll.dll", "NtDeleteKey", reinterpret_cast<void*>(&RecordNtDeleteKey)};
};

TEST_F(DeleteRegistryTreeTest, AKeyWithoutSubkeys) {
    ASSERT_TRUE(CreateKeyWithValues("Leaf"));
    ASSERT_TRUE(CreateKeyWithValues("Other"));
    const UniqueRegKey base = OpenBase();
    ASSERT_TRUE(base);

    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(base.get(), "Leaf"));

    EXPECT_FALSE(KeyExists("Leaf"));
    EXPECT_TRUE(KeyExists("Other"));
    // A single open: the name relative to base, REG_OPTION_OPEN_LINK so that a link is not
    // followed, and removal access.
    ASSERT_EQ(1u, calls_.opens.size());
    EXPECT_EQ("Leaf", calls_.opens[0].name);
    EXPECT_EQ(static_cast<DWORD>(REG_OPTION_OPEN_LINK), calls_.opens[0].options);
    EXPECT_EQ(kRemovalAccess, calls_.opens[0].access);
    // One listing at index 0 with room for 256 characters, which is the longest name of 255 plus a
    // terminator; it finds no subkeys.
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{0, 256}}), calls_.enumerations);
    EXPECT_EQ(std::vector<std::string>{"Leaf"}, calls_.deletions);
}

TEST_F(DeleteRegistryTreeTest, AMissingKeyGivesTheStatusOfTheOpen) {
    // A full path from the root. The failed open's status is returned as is, and nothing is listed
    // or deleted.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteRegistryTree(HKEY_CURRENT_USER, Under("Missing").c_str()));
    EXPECT_TRUE(calls_.enumerations.empty());
    EXPECT_TRUE(calls_.deletions.empty());
}

TEST_F(DeleteRegistryTreeTest, AnEmptyNameGives1010AndLeavesTheParentAlone) {
    ASSERT_TRUE(CreateKeyWithValues("Child"));
    const UniqueRegKey base = OpenBase();
    ASSERT_TRUE(base);

    // A name with no level at all: empty, null, and separators only.
    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.get(), ""));
    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.get(), nullptr));
    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.get(), "\\\\"));

    // Rejected before any registry call is made.
    EXPECT_TRUE(calls_.opens.empty() && calls_.enumerations.empty() && calls_.deletions.empty());
    EXPECT_TRUE(KeyExists("Child"));
    // The base must keep its one subkey and both values, so the empty name cannot have been taken
    // to mean base itself.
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
    // The position of name in the deletion order; there are 4 entries, as asserted below.
    const auto at = [this](const std::string& name) {
        return std::find(calls_.deletions.begin(), calls_.deletions.end(), name) - calls_.deletions.begin();
    };
    ASSERT_EQ(4u, calls_.deletions.size());
    // Each child is deleted before its parent.
    EXPECT_LT(at("W"), at("U"));
    EXPECT_LT(at("U"), at("T"));
    EXPECT_LT(at("V"), at("T"));
    EXPECT_EQ("T", calls_.deletions.back()) << "the caller's key goes last";
    // Each listing asks for index 0. After a subkey is deleted, the next one moves up to index 0.
    for (const auto& enumeration : calls_.enumerations) {
        EXPECT_EQ(0u, enumeration.first);
        EXPECT_EQ(256u, enumeration.second);
    }
    // Level by level, none followed if it is a link; the levels above the
    // key named are only passed through.
    const std::vector<std::string> removed = {"T", "U", "V", "W"};
    // 6 opens: the 2 levels of kBase, which are passed through, then T, U, V and W.
    ASSERT_EQ(6u, calls_.opens.size());
    for (const auto& open : calls_.opens) {
        EXPECT_EQ(std::string::npos, open.name.find('\\')) << open.name;
        EXPECT_EQ(static_cast<DWORD>(REG_OPTION_OPEN_LINK), open.options) << open.name;
        const bool isRemoved = std::find(removed.begin(), removed.end(), open.name) != removed.end();
        EXPECT_EQ(isRemoved ? kRemovalAccess : KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, open.access) << open.name;
    }
}

// A printer connection's name ("\\server\printer") appended to the branch
// holds empty levels; the registry reads the path without them, and so does
// the removal: the key it names goes, its neighbours stay.
TEST_F(DeleteRegistryTreeTest, EmptyLevelsAreReadAsTheRegistryReadsThem) {
    ASSERT_TRUE(CreateKeyWithValues("S\\P\\Deep"));
    ASSERT_TRUE(CreateKeyWithValues("S\\Other"));

    // The name has doubled separators before S and P and a trailing one, which leaves empty levels
    // between and after them.
    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(HKEY_CURRENT_USER, (Under("") + "\\\\S\\\\P\\").c_str()));

    // P and its subkey Deep go, while S and its other child stay.
    EXPECT_FALSE(KeyExists("S\\P"));
    EXPECT_TRUE(KeyExists("S\\Other"));
    for (const auto& open : calls_.opens) EXPECT_FALSE(open.name.empty()) << "an empty level was opened";
}

TEST_F(DeleteRegistryTreeTest, ASubkeyNameLongerThan255BytesStopsTheRemoval) {
    // 256 characters, one more than the 255 that fit the 256-character buffer with its terminator.
    const std::string longName(256, 'k');
    ASSERT_TRUE(CreateKeyWithValues("T"));
    ASSERT_TRUE(CreateKeyWithValues("T\\Mid"));
    if (!CreateKeyWithValues("T\\Mid\\" + longName)) GTEST_SKIP() << "the registry takes no 256-character name";

    // Listing Mid reports the long name as ERROR_MORE_DATA. Nothing has been deleted by then,
    // because deletion starts only at a key whose listing finds no subkeys.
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
    // B2's only subkey B2x goes first, then B2 itself is refused.
    calls_.refuse = "B2";

    // The deletions run A1, A, B1, B2x, then the refused B2. After that nothing else is tried, so
    // B3, B, C and T remain.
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

// ---- link keys --------------------------------------------------------------

namespace {

// A link key at `path` pointing at the kernel name `target`.
bool MakeLinkKey(const std::string& path, const std::wstring& target) {
    UniqueRegKey link;
    // REG_OPTION_CREATE_LINK makes a link key. Its target is the REG_LINK value SymbolicLinkValue,
    // which holds a kernel name.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(Under(path)).c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The link's path counts no terminator.
    return RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                          static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Whether the key itself is there, a link key as the link.
bool KeyItselfExists(const std::string& path) {
    UniqueRegKey key;
    // REG_OPTION_OPEN_LINK opens the link key itself, so a link counts as present whatever its
    // target.
    return RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Under(path)).c_str(), REG_OPTION_OPEN_LINK, KEY_READ, key.put()) ==
           ERROR_SUCCESS;
}

DWORD ValueCount(const std::string& path) {
    UniqueRegKey key;
    DWORD values = 0;
    // Links are followed here. A failed open or query gives 0, the same as a key with no values.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Under(path)).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS ||
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    return values;
}

}  // namespace

TEST_F(DeleteRegistryTreeTest, LinkKeysGoAsThemselvesAndWhatTheyPointToStays) {
    const std::vector<std::string> target = {"Target", "Target\\Inner", "Target\\Inner\\Deep"};
    for (const std::string& path : target) ASSERT_TRUE(CreateKeyWithValues(path)) << path;
    const UniqueRegKey base = OpenBase();
    ASSERT_TRUE(base);
    // A link's target must be a kernel name, so the base's own kernel name is used.
    const std::wstring targetName = KernelName(base.get()) + L"\\Target";
    // Fails if KernelName came back empty.
    ASSERT_NE(L"\\Target", targetName);

    const struct {
        const char* what;
        std::vector<std::string> tree;  // ordinary keys, with values
        const char* link;               // pointing at "Target"
        const char* removed;            // given to the removal
        LONG expected;
        std::vector<std::string> gone;  // all other keys of the case stay
    } cases[] = {
        {"a link in the tree", {"A", "A\\U"}, "A\\L", "A", ERROR_SUCCESS, {"A", "A\\U", "A\\L"}},
        {"a link two levels down", {"B", "B\\U", "B\\U\\V"}, "B\\U\\L", "B", ERROR_SUCCESS,
         {"B", "B\\U", "B\\U\\V", "B\\U\\L"}},
        {"the key named is a link", {}, "C", "C", ERROR_SUCCESS, {"C"}},
        {"a link above the key named", {}, "D", "D\\Inner", ERROR_CANT_RESOLVE_FILENAME, {}},
    };
    // All cases share the base and the one Target. Target and its values are checked to be intact
    // after each case.
    for (const auto& c : cases) {
        for (const std::string& path : c.tree) ASSERT_TRUE(CreateKeyWithValues(path)) << c.what << ": " << path;
        ASSERT_TRUE(MakeLinkKey(c.link, targetName)) << c.what;
        // Before the removal, the path through the link must reach Target's deepest key.
        ASSERT_TRUE(KeyExists(std::string(c.link) + "\\Inner\\Deep")) << c.what << ": the link leads to the target";

        EXPECT_EQ(c.expected, DeleteRegistryTree(HKEY_CURRENT_USER, Under(c.removed).c_str())) << c.what;

        for (const std::string& path : target) {
            EXPECT_TRUE(KeyItselfExists(path)) << c.what << ": " << path << " must stay";
            EXPECT_EQ(2u, ValueCount(path)) << c.what << ": the values of " << path;
        }
        // The case's own keys plus its link; each must be gone exactly when it is listed in gone.
        std::vector<std::string> all = c.tree;
        all.push_back(c.link);
        for (const std::string& path : all) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), path) != c.gone.end();
            EXPECT_EQ(!gone, KeyItselfExists(path)) << c.what << ": " << path;
        }
    }
    // The keys left over from the cases, the link D among them, are removed with the base.
    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(HKEY_CURRENT_USER, kBase)) << "the tests' own key, links and all";
}
