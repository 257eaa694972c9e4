/*
 * Holds a file open in a separate helper process, hold_open.exe, so tests can meet a file in use.
 * Two named manual-reset events, tagged with the process id and a serial number, connect them: the
 * helper sets the first once the file is open, and Release sets the second and waits for the
 * helper to exit. `holding_` records whether the helper reported the file as open.
 */
#include "support/FileHolder.h"

#include <windows.h>

#include "support/TestPaths.h"

FileHolder::FileHolder(const std::string& path, bool exclusive) {
    static int serial = 0;
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    const std::string readyName = "qvud-held-" + tag;
    const std::string releaseName = "qvud-release-" + tag;
    ready_.reset(CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
    release_.reset(CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str()));
    if (!ready_ || !release_) return;

    const std::string exe = TestBinDir() + "hold_open.exe";
    std::string command = "\"" + exe + "\" \"" + path + "\" " + readyName + " " + releaseName +
                          (exclusive ? " exclusive" : "");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    process_.reset(info.hProcess);
    CloseHandle(info.hThread);
    // The helper ends at once when it cannot open the file.
    const HANDLE waitFor[] = {ready_.get(), process_.get()};
    // Only the ready event counts as holding; the helper exiting first, or 30 s passing, leaves it
    // false.
    holding_ = WaitForMultipleObjects(2, waitFor, FALSE, 30000) == WAIT_OBJECT_0;
}

// Safe to call when construction failed; the helper is given up to 30 s to exit.
void FileHolder::Release() {
    if (release_) SetEvent(release_.get());
    if (process_) WaitForSingleObject(process_.get(), 30000);
    process_.reset();
    holding_ = false;
}
