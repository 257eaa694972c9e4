// Deletions by paths that lie below folders other users can write (a folder
// made at the root of the system drive stays writable by them). Each one is
// done only when no folder on the way from the drive root is a reparse point,
// and while those folders are held so that none can be swapped for a link
// (FolderPin.h); otherwise it is skipped, as a deletion that failed.
#pragma once

#include <string>

// RemoveFile on `path` while the folders above it are held.
void GuardedRemoveFile(const std::string& path);

// DeleteFolderTree on `path` while the folders above it are held; 0 when one
// of them is a link.
int GuardedDeleteFolderTree(const std::string& path);

// HasSubfolder on `pattern` (a folder path and "\*") while that folder and
// the ones above it are held. A link on the way gives 1: whatever is decided
// on "no subfolder left" must not be decided through a link. A missing folder
// gives 0, as HasSubfolder does.
int GuardedHasSubfolder(const std::string& pattern);

// ShellDeleteFolder on `path`, given only a folder that holds no link. With
// the folders above it held, the folder is emptied first without entering
// links (read-only entries included, as the shell deletes them), and the
// shell, with its progress window and its own messages, then removes what is
// left. False without the shell when the folder is missing, is a link, lies
// below one, or still holds a link that could not be removed.
bool GuardedShellDeleteFolder(const std::string& path);
