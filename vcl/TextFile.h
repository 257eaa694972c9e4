// Reading a text file the way the class library's LoadFromFile of a memo's
// lines does, for the memo and for readers that have no window.
#pragma once

#include <string>

#include <windows.h>

// The file's bytes up to its first zero byte, as single-byte text: the memo
// takes its text as a zero-terminated string, so nothing after that byte
// ever reaches it. The file is opened GENERIC_READ, shared with readers only.
// EFOpenError when it cannot be opened or read.
std::string LoadTextFile(const std::string& fileName);

// The system's text for a Windows error code, without the closing line break.
std::string SystemErrorText(DWORD code);
