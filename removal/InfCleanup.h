#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

class TMemo;

// SetupUninstallOEMInfA of setupapi.dll.
using SetupUninstallOEMInfAProc = BOOL(WINAPI*)(PCSTR infFileName, DWORD flags, PVOID reserved);

// Where each setup information file is read into before its text is searched:
// the window's hidden memo, or a plain buffer for callers without a window.
class InfTextBuffer {
public:
    virtual ~InfTextBuffer() = default;
    // Replaces the text with the file's bytes up to its first zero byte;
    // EFOpenError when the file cannot be opened or read.
    virtual void LoadFromFile(const std::string& fileName) = 0;
    virtual std::string Text() const = 0;
};

// A buffer with the memo's reading rules and no window behind it.
class PlainTextBuffer : public InfTextBuffer {
public:
    void LoadFromFile(const std::string& fileName) override;
    std::string Text() const override { return text_; }

private:
    std::string text_;
};

// Uninstalls every "oem*.inf" of the Windows directory's "inf" folder whose
// text holds a family marker, loading each file into `textBuffer`. A refused
// uninstall is handed to `refused` (the message with its error code, and the
// file's name) and the next file is handled; a file that cannot be read raises EFOpenError.
void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             InfTextBuffer& textBuffer,
                             const std::function<void(const std::string& message, const std::string& name)>& refused);

// The same with a memo as the buffer, a refusal shown in a message box.
void UninstallFamilyInfFiles(const std::string& windowsDir, SetupUninstallOEMInfAProc uninstall,
                             TMemo& textBuffer);

// Hands `familyFile` the name (as listed, without folder) of each file that
// UninstallFamilyInfFiles would uninstall now, in listing order, without
// uninstalling it. Raises EFOpenError as it would for a file that cannot be
// read, after the files before it were handed on.
void ForEachFamilyInfFile(const std::string& windowsDir, InfTextBuffer& textBuffer,
                          const std::function<void(const std::string& name)>& familyFile);
