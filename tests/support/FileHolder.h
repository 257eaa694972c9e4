// A file held open by another process (tests/helpers/hold_open.cpp) for as
// long as the object lives: the way to make a file that cannot be deleted,
// or, held exclusively, one that cannot even be read.
#pragma once

#include <string>

#include "vcl/UniqueHandle.h"

class FileHolder {
public:
    // Read access shared with readers only; `exclusive` shares with nobody.
    explicit FileHolder(const std::string& path, bool exclusive = false);
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the other process has the file open.
    bool Holding() const { return holding_; }
    // Lets go of the file and waits for the other process to end.
    void Release();

private:
    UniqueKernelHandle ready_;
    UniqueKernelHandle release_;
    UniqueKernelHandle process_;
    bool holding_ = false;
};
