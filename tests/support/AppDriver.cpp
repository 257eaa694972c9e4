/*
 * Drives the uninstaller's window from outside its process, through window messages only: the
 * constructor launches the tool and waits for its main window, and the control lookups read its
 * children by class and control id. A click is sent from a separate thread because BM_CLICK blocks
 * until the handler returns; FinishRun meanwhile polls for the process's dialog-class boxes and
 * closes them with OK until that thread ends. CloseAndWait and the destructor end the process,
 * with termination as the last resort.
 */
#include "support/AppDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Two-call conversion to the ANSI code page, which sizes the buffer first; empty input returns at
// once, since a zero-length conversion yields no size.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string WideWindowText(HWND hwnd) {
    wchar_t buffer[4096] = {};
    DWORD_PTR result = 0;
    // A timeout keeps a hung target from blocking the test; the zeroed buffer makes a failed call
    // read as "", and text longer than 4095 characters is cut.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &result);
    return Narrow(buffer);
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

// EnumWindows callback: stops the enumeration (FALSE) at the first visible window of the dialog
// class "#32770" owned by the searched process.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == search->pid && std::string(cls) == "#32770" && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Runs on its own thread, because a sent BM_CLICK does not return until the program's click
// handler has finished; the ten-minute timeout bounds that wait.
DWORD WINAPI SendClick(LPVOID param) {
    HWND button = static_cast<HWND>(param);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 600000, &result);
    return 0;
}

}  // namespace

AppDriver::AppDriver() {
    std::string exe = TestBinDir() + "QVuDUnInstaller.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + exe + ": error " + std::to_string(GetLastError()));
    process_.reset(pi.hProcess);
    CloseHandle(pi.hThread);
    pid_ = pi.dwProcessId;
    // Up to a minute: the i686 program under qemu-user starts several times
    // slower than the x86_64 one, more so on a loaded machine.
    for (int i = 0; i < 1200 && !main_; ++i) {
        HWND hwnd = FindWindowA("TForm1", "QVuD UnInstaller");
        DWORD pid = 0;
        if (hwnd) GetWindowThreadProcessId(hwnd, &pid);
        // The process id check keeps a window of the same class and title from another instance
        // from being taken for this one.
        if (hwnd && pid == pid_ && IsWindowVisible(hwnd)) main_ = hwnd;
        else Sleep(50);
    }
    if (!main_) throw std::runtime_error("QVuDUnInstaller's window did not appear");
}

AppDriver::~AppDriver() {
    if (process_) {
        // Only a process still running is closed: first politely within 5 s, then terminated with
        // exit code 1.
        if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            CloseAndWait(5000);
            if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 1);
        }
    }
    if (clickThread_) WaitForSingleObject(clickThread_.get(), 5000);
}

std::vector<ChildWindow> AppDriver::Children() const {
    std::vector<ChildWindow> children;
    for (HWND h = GetWindow(main_, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        ChildWindow c{};
        c.hwnd = h;
        char cls[64] = {};
        GetClassNameA(h, cls, sizeof cls);
        c.className = cls;
        c.text = WideWindowText(h);
        GetWindowRect(h, &c.rect);
        // Converts the two corners of the rectangle from screen coordinates to the main window's
        // client coordinates.
        MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&c.rect), 2);
        c.visible = (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0;
        c.style = GetWindowLongA(h, GWL_STYLE);
        children.push_back(c);
    }
    return children;
}

HWND AppDriver::Control(const char* className, int index) const {
    // Control ids follow the creation order.
    std::vector<std::pair<int, HWND>> matches;
    for (const ChildWindow& c : Children())
        if (_stricmp(c.className.c_str(), className) == 0) matches.emplace_back(GetDlgCtrlID(c.hwnd), c.hwnd);
    // Pairs sort by control id first, so, e.g., buttons with ids 3 and 1 give index 0 to the one
    // with id 1; an index past the end gives nullptr.
    std::sort(matches.begin(), matches.end());
    return index < static_cast<int>(matches.size()) ? matches[static_cast<size_t>(index)].second : nullptr;
}

std::vector<std::string> AppDriver::ListItems(HWND list) const {
    std::vector<std::string> items;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // One extra character for the terminator; an error length (LB_ERR) is treated as 0, and
        // the resize drops everything after the first null.
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(wcslen(text.c_str()));
        items.push_back(Narrow(text));
    }
    return items;
}

int AppDriver::ListSelection(HWND list) const { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

void AppDriver::Select(HWND list, int index) const { SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::string AppDriver::Text(HWND hwnd) const { return WideWindowText(hwnd); }

int AppDriver::ProgressPosition() const {
    return static_cast<int>(SendMessageW(Control("msctls_progress32", 0), PBM_GETPOS, 0, 0));
}

void AppDriver::StartClick() {
    // At most one click thread is outstanding: a new click waits for the previous handler to
    // return.
    if (clickThread_) WaitForSingleObject(clickThread_.get(), INFINITE);
    clickThread_.reset(CreateThread(nullptr, 0, &SendClick, Control("Button", 0), 0, nullptr));
}

void AppDriver::PostClick() const { PostMessageW(Control("Button", 0), BM_CLICK, 0, 0); }

MessageBoxInfo WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    MessageBoxInfo box;
    DWORD start = GetTickCount();
    // A do-while, so even a zero timeout searches once; the unsigned tick difference stays correct
    // when GetTickCount wraps.
    do {
        BoxSearch search{pid, nullptr};
        EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            Sleep(50);  // let the box finish filling in its text
            box.found = true;
            box.hwnd = search.found;
            box.caption = WideWindowText(search.found);
            wchar_t text[4096] = {};
            // The message text is read from the box's control with id 0xFFFF.
            GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
            box.text = Narrow(text);
            // The icon is a static control of the SS_ICON kind.
            for (HWND h = GetWindow(search.found, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                char cls[32] = {};
                GetClassNameA(h, cls, sizeof cls);
                if (_stricmp(cls, "Static") == 0 && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                    IsWindowVisible(h))
                    box.icon = true;
            }
            return box;
        }
        Sleep(30);
    } while (GetTickCount() - start < timeoutMs);
    return box;
}

void CloseMessageBox(const MessageBoxInfo& box) {
    // Waits up to 200 × 20 ms = 4 s for the box to disappear before returning.
    PostMessageW(box.hwnd, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 200 && IsWindow(box.hwnd); ++i) Sleep(20);
}

std::vector<AppDriver::Box> AppDriver::FinishRun(DWORD timeoutMs, bool* finished) {
    std::vector<Box> boxes;
    DWORD start = GetTickCount();
    bool done = false;
    while (GetTickCount() - start < timeoutMs) {
        // Without a click thread this never becomes true, so the loop runs out the timeout and
        // reports unfinished.
        if (clickThread_ && WaitForSingleObject(clickThread_.get(), 0) == WAIT_OBJECT_0) {
            done = true;
            break;
        }
        Box box = WaitForBox(100);
        if (box.found) {
            boxes.push_back(box);
            CloseBox(box);
        }
    }
    // The handle is dropped only after the thread ends; otherwise the next StartClick waits for
    // it.
    if (done) clickThread_.reset();
    if (finished) *finished = done;
    return boxes;
}

DWORD AppDriver::CloseAndWait(DWORD timeoutMs) {
    PostMessageW(main_, WM_CLOSE, 0, 0);
    WaitForSingleObject(process_.get(), timeoutMs);
    // Stays STILL_ACTIVE when the process has not ended within the timeout.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

bool AppDriver::SaveScreenshot(const std::string& bmpPath) const {
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The pixels are copied from the screen at the window's rectangle, so whatever is shown there
    // at that moment ends up in the image.
    Sleep(500);  // the program paints on its own thread
    RECT r{};
    GetWindowRect(main_, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is deselected before GetDIBits reads it.
    SelectObject(mem, old);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    // A positive height stores the rows bottom-up.
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    // Each row is padded to a multiple of 4 bytes, e.g. width 101 gives 303 bytes, rounded to 304.
    const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(h));
    GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER bf{};
    bf.bfType = 0x4D42;
    bf.bfOffBits = sizeof bf + sizeof bi;
    bf.bfSize = bf.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = std::fopen(bmpPath.c_str(), "wb");
    if (!f) return false;
    std::fwrite(&bf, sizeof bf, 1, f);
    std::fwrite(&bi, sizeof bi, 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
    return true;
}
