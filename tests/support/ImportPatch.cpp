/*
 * Swaps one entry of the running executable's import address table. The constructor walks the main
 * module's import descriptors, matches the DLL name case-insensitively and the function by name,
 * saves the current pointer and writes the replacement. The destructor writes the saved pointer
 * back.
 */
#include "support/ImportPatch.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace {

void WriteSlot(void** slot, void* value) {
    DWORD oldProtect = 0;
    // The table may be mapped read-only, so the slot is made writable for the one store and its
    // previous protection is then put back.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), oldProtect, &oldProtect);
}

}  // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
    for (; desc->Name != 0; ++desc) {
        if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Entries imported by ordinal carry no name and are passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            slot_ = reinterpret_cast<void**>(&slots->u1.Function);
            original_ = *slot_;
            WriteSlot(slot_, replacement);
            return;
        }
    }
    throw std::runtime_error(std::string("ImportPatch: ") + dll + "!" + function +
                             " is not imported by this executable");
}

ImportPatch::~ImportPatch() {
    if (slot_) WriteSlot(slot_, original_);
}
