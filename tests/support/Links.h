// Links for the tests to plant. Junctions and directory symbolic links:
// Windows code cannot make them under Wine; a symbolic link of the host inside
// the prefix's drive stands in (Wine lists it as a directory and reparse
// point), made by running the host's `ln`. Registry link keys: made as
// Windows makes them.
#pragma once

#include <string>

namespace links {

// The host's path of a Windows path of the sandbox, "" when it has none
// (not under Wine).
std::string UnixPath(const std::string& windowsPath);

// Makes `link` (whose folder must exist) a link to the folder `target`.
// True when the link is there and listed as a reparse point afterwards.
bool MakeFolderLink(const std::string& link, const std::string& target);

// Removes the link itself with the host's `rm`, never what it points to
// (tidy-up; the test's own tree removal would go through it).
void RemoveLink(const std::string& link);

// Makes the key `link` under HKEY_LOCAL_MACHINE a link to the key `target`
// there (both as this process sees them, in its own registry view).
bool MakeRegistryLink(const std::string& link, const std::string& target);

// Deletes the link key itself (a removal by name would follow it).
void RemoveRegistryLink(const std::string& link);

}  // namespace links
