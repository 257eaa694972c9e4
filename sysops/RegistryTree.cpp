#include "sysops/RegistryTree.h"

#include "vcl/UniqueHandle.h"

LONG DeleteRegistryTree(HKEY parent, const char* subkey) {
    // An empty name would open the parent itself and delete it.
    if (subkey == nullptr || *subkey == '\0') return ERROR_BADKEY;

    // Only the rights the removal needs: no value access, no registry view.
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(parent, subkey, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &opened);
    if (status != ERROR_SUCCESS) return status;
    const UniqueRegKey key(opened);

    // Room for a key name of 255 bytes; a longer one stops the removal with
    // ERROR_MORE_DATA rather than being skipped.
    char name[256];
    do {
        DWORD nameLength = sizeof name;
        // Always index 0: each pass deletes what it found, so the next pass
        // finds the next remaining subkey.
        status = RegEnumKeyExA(key.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            // Values go with the key; the handle still open on it is closed
            // on the way out.
            status = RegDeleteKeyA(parent, subkey);
            break;
        }
        if (status == ERROR_SUCCESS) status = DeleteRegistryTree(key.get(), name);
    } while (status == ERROR_SUCCESS);
    return status;
}
