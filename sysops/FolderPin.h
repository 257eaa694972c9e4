// Holding folders so that a path through them keeps naming what was checked.
// A folder opened without FILE_SHARE_DELETE can be neither renamed nor
// deleted while the handle lives, so it cannot be swapped for a junction or a
// symbolic link; each folder is checked to be no reparse point once it is
// held.
#pragma once

#include <string>
#include <vector>

#include "vcl/UniqueHandle.h"

enum class PinOutcome {
    Held,      // an ordinary folder, now held
    Unusable,  // missing, not a folder, or it cannot be opened
    Link,      // a reparse point (junction, symbolic link, mount point, ...)
};

// Opens the folder at `path` without following a link and keeps it in
// `held` when it is an ordinary folder; `held` is empty otherwise.
PinOutcome PinFolder(const wchar_t* path, UniqueFileHandle& held);

// Removes the junction or symbolic link at `path` as itself: through a handle
// opened without following it and seen to be the link, never by a name that
// could lead to what it points to. False when the link stays (also when the
// file system opens the target in spite of the flag).
bool RemoveLinkItself(const wchar_t* path);

// Holds every folder of an absolute path "X:\a\b...", from the first below
// the drive root down to the last, for as long as the object lives. Outcome()
// is Held only when all of them are held; the first folder that is missing or
// a link ends the walk and gives the outcome, and nothing further is opened.
class PinnedFolders {
public:
    explicit PinnedFolders(const std::wstring& folder);
    PinnedFolders(const PinnedFolders&) = delete;
    PinnedFolders& operator=(const PinnedFolders&) = delete;

    PinOutcome Outcome() const { return outcome_; }

private:
    std::vector<UniqueFileHandle> held_;
    PinOutcome outcome_ = PinOutcome::Unusable;
};
