#pragma once

#include <windows.h>

// Deletes the key `subkey` under `parent` with every key below it, depth
// first. Empty levels in the name are skipped, as the registry skips them.
// 0 on success, 1010 (ERROR_BADKEY) for a missing name or one without a
// level (empty, or backslashes alone), otherwise the status of the first
// registry call that failed. Links are never followed: each level is opened as itself; a
// link key in the tree is deleted as itself and what it points to stays; a
// link key above the key named ends the removal with
// ERROR_CANT_RESOLVE_FILENAME, nothing deleted.
LONG DeleteRegistryTree(HKEY parent, const char* subkey);
