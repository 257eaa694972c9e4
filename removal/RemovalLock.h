// One removal at a time on a machine: the window and the console program
// hold the same named mutex for the length of a run.
#pragma once

#include "vcl/UniqueHandle.h"

class RemovalLock {
public:
    // Tries to take the lock without waiting.
    RemovalLock();
    ~RemovalLock();
    RemovalLock(const RemovalLock&) = delete;
    RemovalLock& operator=(const RemovalLock&) = delete;

    // False when another removal holds it.
    bool Held() const { return held_; }

private:
    UniqueKernelHandle mutex_;
    bool held_ = false;
};

// The name of the lock, in the namespace every session sees.
extern const wchar_t* const kRemovalLockName;

// What the user is told when another removal holds the lock.
extern const char* const kAnotherRemovalRunning;
