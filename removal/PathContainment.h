// Guards the deletions whose path is built from a printer name, which comes
// from the spooler: a name such as "..", "." or "\\server\printer" must not
// turn a deletion onto the parent folder or key, or beyond.
#pragma once

#include <string>

#include "vcl/TextRules.h"

// File paths. True when `parent` followed directly by `tail` still names
// something strictly below `parent` once "." and ".." components are
// resolved and empty components dropped. `separators` lists the bytes that
// split components ("\\/" for the file system); a byte that is the second
// byte of a double-byte character never splits. A tail holding the wildcards
// '*' or '?', or a component made only of dots and blanks (which Windows
// strips down to the folder it stands in), never stays inside.
bool StaysInside(const LeadByteTable& table, const std::string& parent, const std::string& tail,
                 const char* separators);

// Registry key paths. True when `parentKey` followed directly by `tail`
// names a key strictly below `parentKey`. Only backslashes split, and empty
// components are dropped (the registry skips doubled and trailing
// backslashes). "." and ".." are ordinary key names to the registry, and it
// neither expands wildcards nor strips dots or blanks, so those pass.
bool KeyStaysInside(const LeadByteTable& table, const std::string& parentKey, const std::string& tail);
