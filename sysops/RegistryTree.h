#pragma once

#include <windows.h>

// Deletes the key `subkey` under `parent` with every key below it, depth
// first. 0 on success, 1010 (ERROR_BADKEY) for a missing or empty name,
// otherwise the status of the first registry call that failed.
LONG DeleteRegistryTree(HKEY parent, const char* subkey);
