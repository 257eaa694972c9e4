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

}  // namespace

TApplication* Application = &theApplication;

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
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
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

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException();
    }
}

void TForm::Show() {
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

void TForm::Close() {
    if (hwnd_) DestroyWindow(hwnd_);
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
                try {
                    control->Notify(HIWORD(wParam));
                } catch (...) {
                    Application->HandleException();
                }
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
    case WM_CLOSE:
        // Closing the main form ends the message loop and with it the program.
        DestroyWindow(hwnd_);
        if (Application->MainForm() == this) PostQuitMessage(0);
        return 0;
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
    MessageBoxA(Handle(), message.c_str(), Title().c_str(), MB_ICONERROR | MB_OK);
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
