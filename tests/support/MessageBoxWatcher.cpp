#include "support/MessageBoxWatcher.h"

#include <chrono>
#include <cstring>

#include <windows.h>

namespace {

constexpr int kMessageTextId = 0xFFFF;  // the static control that holds a message box's text

// A Win32 callback: it needs the system's calling convention, which a
// lambda lacks on 32-bit x86, and no exception may leave it.
BOOL CALLBACK NoteBoxOfThisProcess(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = {};
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetClassNameA(window, className, sizeof(className)) &&
        std::strcmp(className, "#32770") == 0) {
        try {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
        } catch (...) {
            return FALSE;  // out of memory: the boxes found so far are kept
        }
    }
    return TRUE;
}

std::vector<HWND> OpenBoxesOfThisProcess() {
    std::vector<HWND> boxes;
    EnumWindows(&NoteBoxOfThisProcess, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

std::string BoxText(HWND box) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageTextId, text, 2048);
    char ansi[4096] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof(ansi), nullptr, nullptr);
    return ansi;
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher() : thread_([this] { Watch(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> MessageBoxWatcher::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void MessageBoxWatcher::Watch() {
    std::vector<HWND> closing;  // boxes told to close that may still be on screen
    while (!stop_) {
        std::vector<HWND> stillOpen;
        for (HWND box : closing)
            if (IsWindow(box)) stillOpen.push_back(box);
        closing.swap(stillOpen);
        for (HWND box : OpenBoxesOfThisProcess()) {
            bool seen = false;
            for (HWND known : closing) seen = seen || known == box;
            if (seen) continue;
            std::string text = BoxText(box);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.push_back(std::move(text));
            }
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            closing.push_back(box);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
