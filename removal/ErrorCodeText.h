#pragma once

#include <string>

#include <windows.h>

// A Windows error code as the messages show it: taken as a signed 32-bit
// integer, in decimal, with a minus sign when negative.
inline std::string ErrorCodeText(DWORD code) {
    return std::to_string(static_cast<long long>(static_cast<LONG>(code)));
}
