#include "removal/RemovalLock.h"

const wchar_t* const kRemovalLockName = L"Global\\QVuDUnInstaller.Removal";
const char* const kAnotherRemovalRunning = "Another removal is running. Try again when it has ended.";

RemovalLock::RemovalLock() {
    // A lock made by another account (a run as SYSTEM) may refuse us access:
    // that it exists at all means a removal holds it or is just letting go.
    mutex_.reset(CreateMutexW(nullptr, FALSE, kRemovalLockName));
    if (!mutex_) return;
    const DWORD wait = WaitForSingleObject(mutex_.get(), 0);
    // An abandoned lock: the run that held it ended without letting go.
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

RemovalLock::~RemovalLock() {
    if (held_) ReleaseMutex(mutex_.get());
}
