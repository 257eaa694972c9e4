/*
 * Reads a whole file into a string cut at the first zero byte, and turns Windows error codes into
 * system message text for the EFOpenError messages.
 */
#include "vcl/TextFile.h"

#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

std::string LoadTextFile(const std::string& fileName) {
    UniqueFileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD code = GetLastError();
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemErrorText(code));
    }
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) {
            DWORD code = GetLastError();
            throw EFOpenError("Cannot read file \"" + fileName + "\". " + SystemErrorText(code));
        }
        // A successful read of zero bytes marks the end of the file.
        if (read == 0) break;
        bytes.append(chunk, read);
    }
    // Truncates at the first zero byte: "ab\0cd" becomes "ab"; with no zero byte the size stays.
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return bytes;
}

std::string SystemErrorText(DWORD code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // When FormatMessageA finds no text, a fallback such as "System error 1234" is used.
    std::string result = length ? std::string(text, length) : "System error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}
