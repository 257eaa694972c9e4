// Drives a running QVuDUnInstaller.exe from the test process, as a user or a
// screen reader would: through its windows, never through its code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "vcl/UniqueHandle.h"

// A control of the main window as another process sees it.
struct ChildWindow {
    HWND hwnd;
    std::string className;
    std::string text;
    RECT rect;  // in the main window's client coordinates
    bool visible;
    LONG style;
};

// A message box (#32770 window) of a process.
struct MessageBoxInfo {
    bool found = false;
    HWND hwnd = nullptr;
    std::string caption;
    std::string text;
    bool icon = false;  // shows an icon (the error box's stop sign)
};
// The first visible message box of process `pid`, waiting up to `timeoutMs`.
MessageBoxInfo WaitForMessageBox(DWORD pid, DWORD timeoutMs);
// Presses OK and waits until the box is gone.
void CloseMessageBox(const MessageBoxInfo& box);

class AppDriver {
public:
    // Starts the program from the folder of the test executable and waits
    // until its main window exists (and is visible).
    AppDriver();
    ~AppDriver();  // closes the window, waits, kills the process if it hangs
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    HWND MainWindow() const { return main_; }
    DWORD ProcessId() const { return pid_; }
    HANDLE Process() const { return process_.get(); }

    std::vector<ChildWindow> Children() const;  // in z-order, top first
    HWND Control(const char* className, int index) const;  // index-th child of that class in creation order

    std::vector<std::string> ListItems(HWND list) const;  // LB_GETTEXT (W) across processes
    int ListSelection(HWND list) const;
    void Select(HWND list, int index) const;
    std::string Text(HWND hwnd) const;  // WM_GETTEXT (W), as ANSI
    int ProgressPosition() const;

    // Presses Button1 (BM_CLICK) from a thread of the test, which is blocked
    // until the program's click handler returns; the run's modal boxes are
    // met and closed meanwhile by FinishRun.
    void StartClick();
    // Posts one more click, as a user pressing again mid-run.
    void PostClick() const;

    using Box = MessageBoxInfo;
    Box WaitForBox(DWORD timeoutMs) const { return WaitForMessageBox(pid_, timeoutMs); }
    void CloseBox(const Box& box) const { CloseMessageBox(box); }

    // Waits until the click handler of StartClick has returned, closing each
    // message box met on the way with OK. Returns them in order; `finished`
    // false when the run did not end within `timeoutMs`.
    std::vector<Box> FinishRun(DWORD timeoutMs, bool* finished = nullptr);

    // Closes the window and waits for the exit code.
    DWORD CloseAndWait(DWORD timeoutMs);

    // Saves the main window's pixels as a 24-bit BMP.
    bool SaveScreenshot(const std::string& bmpPath) const;

private:
    UniqueKernelHandle process_;
    UniqueKernelHandle clickThread_;
    DWORD pid_ = 0;
    HWND main_ = nullptr;
};
