#include "vcl/Forms.h"

#include <commctrl.h>

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

namespace {

TApplication theApplication;

int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Whether the system has the face in that character set.
bool FontInstalled(const wchar_t* face, BYTE charset) {
    LOGFONTW query{};
    query.lfCharSet = charset;
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &query, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

UniqueGdiObject MakeFont(const TFormDescription& d, int height, int weight) {
    // Without the face, asking for its character set can map to a font with no
    // Latin letters at all; the default set maps to a readable substitute.
    const BYTE charset = FontInstalled(d.FontName, d.FontCharset) ? d.FontCharset : DEFAULT_CHARSET;
    return UniqueGdiObject(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charset,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, d.FontName));
}

// What the shell shows beside the window when the session is to end while
// a handler runs.
const wchar_t kBusyReason[] = L"Work is in progress. Closing now would leave it half done.";

}  // namespace

TApplication* Application = &theApplication;

// Counts a running event handler. The end of the Windows session is refused
// from the first to the last (see WM_QUERYENDSESSION), and a close held
// meanwhile is asked again once the last one has returned, when nothing of
// the form is in use any more.
class HandlerScope {
public:
    explicit HandlerScope(TForm& form) : form_(form) {
        if (form_.handlerDepth_++ == 0 && form_.hwnd_) ShutdownBlockReasonCreate(form_.hwnd_, kBusyReason);
    }
    ~HandlerScope() {
        if (--form_.handlerDepth_ > 0 || !form_.hwnd_) return;
        ShutdownBlockReasonDestroy(form_.hwnd_);
        if (form_.closePending_) {
            form_.closePending_ = false;
            form_.closing_ = true;
            PostMessageA(form_.hwnd_, WM_CLOSE, 0, 0);
        }
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    TForm& form_;
};

// ---- TForm -----------------------------------------------------------------

TForm::TForm(const TFormDescription& d) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TForm::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "MAINICON");
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = d.ClassName;
    RegisterClassExA(&wc);  // fails harmlessly when a second form of the class is made

    {
        HDC screen = GetDC(nullptr);
        dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        if (dpi_ <= 0) dpi_ = 96;
    }
    font_ = MakeFont(d, Scale(d.FontHeight), FW_NORMAL);
    boldFont_ = MakeFont(d, Scale(d.FontHeight), FW_BOLD);

    // A tool window of fixed size: caption, system menu and close box only.
    // The form that becomes the main form also gets a taskbar button and an
    // Alt+Tab entry, which a tool window has not by itself: there is no
    // other window of the application to carry them.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT |
                          (Application->MainForm() == nullptr ? WS_EX_APPWINDOW : 0);
    RECT frame{0, 0, Scale(d.ClientWidth), Scale(d.ClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    CreateWindowExA(exStyle, d.ClassName, d.Caption, style, left, top, width, height, nullptr,
                    nullptr, instance, this);
    if (!hwnd_) throw EOutOfResources("Error creating window");
}

TForm::~TForm() {
    controls_.clear();
    if (hwnd_) DestroyWindow(hwnd_);
}

int TForm::Scale(int pixelsAt96) const { return MulDiv(pixelsAt96, dpi_, 96); }

void TForm::RunHandler(const std::function<void()>& handler) {
    // Input that was already queued behind the held close (a click during
    // the handler's last steps) starts no new work: the form is closing.
    if (closing_) return;
    HandlerScope scope(*this);
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    RunHandler([this] { OnCreate(this); });
}

void TForm::Show() {
    // Showing activates the form, which puts the focus on the first control
    // in tab order (WM_ACTIVATE).
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

void TForm::Close() {
    if (hwnd_) SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void TForm::SaveFocus() {
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
}

void TForm::RestoreFocus() {
    HWND target = lastFocus_;
    if (!target || !IsChild(hwnd_, target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (target) SetFocus(target);
}

void TForm::ApplyTabOrder(const std::vector<TControl*>& tabOrder) {
    std::vector<HWND> stack;
    stack.reserve(tabOrder.size() + controls_.size());
    for (TControl* c : tabOrder) stack.push_back(c->Handle());
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        bool listed = false;
        for (const TControl* c : tabOrder) listed = listed || c == it->get();
        if (!listed) stack.push_back((*it)->Handle());
    }
    HWND after = HWND_TOP;
    for (HWND h : stack) {
        SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = h;
    }
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return form->HandleMessage(msg, wParam, lParam);
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        // A control's notification: its handler runs here, and whatever it
        // throws goes to the error box, never back into the system.
        if (lParam != 0) {
            HWND child = reinterpret_cast<HWND>(lParam);
            auto* control = reinterpret_cast<TControl*>(GetWindowLongPtrA(child, GWLP_USERDATA));
            if (control && GetParent(child) == hwnd_) {
                const WORD code = HIWORD(wParam);
                RunHandler([control, code] { control->Notify(code); });
                return 0;
            }
        }
        break;
    case WM_CTLCOLORSTATIC: {
        // Labels and the animation are drawn on the form's own colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
        // As a dialog does: the focus is noted when the form is left (for a
        // message box or another program) and given back when it returns.
        // Without this no control would have it, and Space or Enter would do
        // nothing until Tab was pressed.
        if (LOWORD(wParam) == WA_INACTIVE) {
            SaveFocus();
        } else if (!HIWORD(wParam)) {
            RestoreFocus();
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // The form itself takes no keys: the focus goes on to its control.
        RestoreFocus();
        return 0;
    case WM_CLOSE:
        // A handler that pumps messages (a command's wait, a message box)
        // lets close requests in; destroying the window then would pull the
        // controls out from under it. The close waits for the handler to
        // return (see HandlerScope).
        if (handlerDepth_ > 0) {
            closePending_ = true;
            return 0;
        }
        // Closing the main form ends the message loop and with it the program.
        DestroyWindow(hwnd_);
        if (Application->MainForm() == this) PostQuitMessage(0);
        return 0;
    case WM_QUERYENDSESSION:
        // The session must not end in the middle of a handler's work; the
        // reason was handed to the shell when the handler began.
        if (handlerDepth_ > 0) return FALSE;
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

// ---- TApplication ----------------------------------------------------------

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
    InitCommonControlsEx(&icc);
}

namespace {

// Keyboard navigation (Tab between controls) comes from the dialog manager.
void Dispatch(MSG& msg) {
    TForm* main = Application->MainForm();
    if (main && main->Handle() && IsDialogMessageA(main->Handle(), &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

}  // namespace

void TApplication::Run() {
    TForm* main = MainForm();
    if (!main || !main->Handle()) return;
    main->Show();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave the quit request for the message loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    } catch (...) {
        ShowErrorBox(std::string());
    }
}

void TApplication::ShowErrorBox(const std::string& message) {
    ShowMessageBox(message, Title(), MB_ICONERROR | MB_OK);
}

int TApplication::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    // The focus is noted before the box can take it away; the form gives it
    // back when it is active again, and here once more in case the box's end
    // brought no fresh activation.
    TForm* main = MainForm();
    if (main && main->Handle()) main->SaveFocus();
    const int result = ::MessageBoxA(Handle(), text.c_str(), caption.c_str(), flags);
    if (main && main->Handle() && GetActiveWindow() == main->Handle()) main->RestoreFocus();
    return result;
}

std::string TApplication::Title() const {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length);
    std::string::size_type slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::string::size_type dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

HWND TApplication::Handle() const {
    TForm* main = MainForm();
    return main ? main->Handle() : nullptr;
}
