#include "sysops/RegistryTree.h"

#include <string>
#include <vector>

#include <winternl.h>

#include "vcl/SysUtils.h"
#include "vcl/TextRules.h"
#include "vcl/UniqueHandle.h"

// Deletes the key behind a handle. RegDeleteKey names the key by path and
// follows a link key to the key it points to; this deletes the very key that
// was opened, a link key as itself.
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace {

// Only the rights the removal needs: no value access beyond telling a link
// key, no registry view.
constexpr REGSAM kRemovalAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
constexpr REGSAM kPassAccess = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;

// A link key opened as itself holds the path it points to in this value.
bool IsLinkKey(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Opens one level below `parent` without following a link: a link key is
// opened as the link.
LONG OpenLevel(HKEY parent, const char* name, REGSAM access, UniqueRegKey& key) {
    return RegOpenKeyExA(parent, name, REG_OPTION_OPEN_LINK, access, key.put());
}

LONG DeleteOpenedKey(HKEY key) {
    const NTSTATUS status = NtDeleteKey(key);
    return status >= 0 ? ERROR_SUCCESS : static_cast<LONG>(RtlNtStatusToDosError(status));
}

// Deletes `name`, one level below `parent`, with every key below it.
LONG DeleteLevel(HKEY parent, const char* name) {
    UniqueRegKey key;
    LONG status = OpenLevel(parent, name, kRemovalAccess, key);
    if (status != ERROR_SUCCESS) return status;
    // A link key goes as itself and is never entered: what it points to may
    // be any key of the machine.
    if (IsLinkKey(key.get())) return DeleteOpenedKey(key.get());

    // Room for a key name of 255 bytes; a longer one stops the removal with
    // ERROR_MORE_DATA rather than being skipped.
    char child[256];
    do {
        DWORD childLength = sizeof child;
        // Always index 0: each pass deletes what it found, so the next pass
        // finds the next remaining subkey.
        status = RegEnumKeyExA(key.get(), 0, child, &childLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            // Values go with the key; the handle is closed on the way out.
            status = DeleteOpenedKey(key.get());
            break;
        }
        if (status == ERROR_SUCCESS) status = DeleteLevel(key.get(), child);
    } while (status == ERROR_SUCCESS);
    return status;
}

// The levels of a key path, split at each backslash that begins a character
// (a double-byte character may end in the byte 0x5C). Empty levels are
// dropped, as the registry drops them: "a\\b\" names the key "a\b".
std::vector<std::string> Levels(const std::string& path) {
    const LeadByteTable& lead = Sysutils::SystemLeadBytes();
    std::vector<std::string> levels;
    std::string level;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !(path[i] == '\\' && IsCharStart(lead, path, i))) {
            level += path[i];
            continue;
        }
        if (!level.empty()) levels.push_back(level);
        level.clear();
    }
    return levels;
}

}  // namespace

LONG DeleteRegistryTree(HKEY parent, const char* subkey) {
    // A name without a level (empty, or backslashes alone) would open the
    // parent itself and delete it.
    if (subkey == nullptr) return ERROR_BADKEY;
    const std::vector<std::string> levels = Levels(subkey);
    if (levels.empty()) return ERROR_BADKEY;

    // Level by level, each opened relative to the one above, so that a link
    // key on the way (a path is followed through links in all but its last
    // name) ends the removal instead of leading it elsewhere.
    UniqueRegKey above;
    HKEY current = parent;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        UniqueRegKey next;
        const LONG status = OpenLevel(current, levels[i].c_str(), kPassAccess, next);
        if (status != ERROR_SUCCESS) return status;
        if (IsLinkKey(next.get())) return ERROR_CANT_RESOLVE_FILENAME;
        above = std::move(next);
        current = above.get();
    }
    return DeleteLevel(current, levels.back().c_str());
}
