// Guards the deletions whose path is built from a printer name, which comes
// from the spooler: a name such as "..", "." or "\\server\printer" must not
// turn a deletion onto the parent folder or key, or beyond.
#pragma once

#include <string>

#include "vcl/TextRules.h"

// True when `parent` followed directly by `tail` still names something
// strictly below `parent` once "." and ".." components are resolved and empty
// components dropped. `separators` lists the bytes that split components
// ("\\/" for files, "\\" for registry keys); a byte that is the second byte of
// a double-byte character never splits. A tail holding the wildcards '*' or
// '?' never stays inside: the shell and the file search would expand them.
bool StaysInside(const LeadByteTable& table, const std::string& parent, const std::string& tail,
                 const char* separators);
