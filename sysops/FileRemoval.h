// Deleting files and folder trees. None of these shows a message of its own
// or throws.
#pragma once

#include <cstddef>
#include <string>

#include "sysops/WideText.h"  // AppendWide, used with the paths below

// Code units of each path buffer of the folder-tree removal, terminator included.
constexpr std::size_t kWidePathCapacity = 1024;

// DeleteFileA on one file; the outcome is not reported.
void RemoveFile(const std::string& path);

// Deletes a folder with its contents through the shell (no confirmation, a
// simple progress window owned by the application's window; with no window,
// no progress window and no error box). True when the shell reports success.
bool ShellDeleteFolder(const std::string& path);

// 1 when the search pattern matches at least one subfolder other than "."
// and "..", else 0 (also when the folder does not exist).
int HasSubfolder(const char* pattern);

// Deletes a folder with everything in it, depth-first, on UTF-16 paths.
// 1 for success (also for a folder that cannot be listed), 0 for failure.
// Links are never followed: a folder given that is a reparse point fails (0)
// untouched, and an entry that is one is removed as itself, not entered. Each
// folder is held, so that it cannot be swapped for a link, while its entries
// are handled.
int DeleteFolderTree(const char* path);
int DeleteFolderTreeW(const wchar_t* path);

// Converts ANSI text into `destination`, which holds `capacity` code units
// and must be zero-filled. 0 for success, -31 when no working memory can be
// had or the converted text would not fit; nothing is written then.
int AnsiToWide(const char* source, wchar_t* destination, std::size_t capacity);
