/*
 * Wraps Win32 child windows in TControl classes that each create one window on a TForm, scaling
 * bounds through the form and taking its font. Each control stores its own pointer in
 * GWLP_USERDATA so the form can route a notification back to it, as TButton::Notify does for
 * BN_CLICKED. List box items and memo text are reached through helper objects that send messages
 * to the control's window. The animation loads a clip from shell32 and plays one-based frame
 * ranges; the progress bar sets its range and step once. Failures in creating a window or
 * inserting text throw EOutOfResources.
 */
#include "vcl/Controls.h"

#include <vector>

#include <commctrl.h>

#include "vcl/SysUtils.h"
#include "vcl/TextFile.h"
#include "vcl/UniqueHandle.h"

namespace {

// File-wide, shared by every form; each control takes the next id and none is reused.
int nextControlId = 100;  // above IDOK/IDCANCEL, which the dialog manager sends for Enter/Esc

// Room for the terminator is added; zero or a failed length gives "". The string keeps only what
// was actually copied.
std::string WindowText(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    int copied = GetWindowTextA(hwnd, buffer.data(), length + 1);
    return std::string(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

// The frame count of an AVI resource, read from its main header ("avih").
int AviFrameCount(HMODULE module, int resource) {
    // A missing resource, failed load or failed lock leaves bytes null, so the loop never runs and
    // the count is 1.
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(resource), "AVI");
    HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
    DWORD size = info ? SizeofResource(module, info) : 0;
    // avih: fourcc, chunk size, then dwMicroSecPerFrame, dwMaxBytesPerSec,
    // dwPaddingGranularity, dwFlags, dwTotalFrames.
    for (DWORD i = 0; bytes && i + 28 <= size; ++i) {
        if (bytes[i] == 'a' && bytes[i + 1] == 'v' && bytes[i + 2] == 'i' && bytes[i + 3] == 'h') {
            DWORD frames = 0;
            // 8 bytes of fourcc and size, then 16 bytes of four DWORD fields, put dwTotalFrames at
            // i + 24. CopyMemory reads it without assuming alignment.
            CopyMemory(&frames, bytes + i + 8 + 16, sizeof frames);
            // Frame numbers later go through MAKELPARAM, which holds 16 bits. So a count of 0 or
            // of 0x10000 and above falls back to 1; a count of 30 stays 30.
            return frames > 0 && frames < 0x10000 ? static_cast<int>(frames) : 1;
        }
    }
    return 1;
}

}  // namespace

// ---- TControl --------------------------------------------------------------

TControl::TControl(TForm& form, const char* windowClass, DWORD style, DWORD exStyle,
                   const TBounds& b, const std::string& text)
    : form_(form) {
    // Ids climb across all forms and controls.
    const int id = nextControlId++;
    // Clipping siblings makes painting follow the stacking order, so a control
    // that lies above another (lstPList over lstDList) is the one that shows.
    hwnd_ = CreateWindowExA(exStyle, windowClass, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS,
                            form.Scale(b.Left), form.Scale(b.Top), form.Scale(b.Width),
                            form.Scale(b.Height), form.Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleA(nullptr), nullptr);
    // A constructed TControl always has a window; a failed create throws before the font or user
    // data are set.
    if (!hwnd_) throw EOutOfResources(std::string("Error creating window: ") + windowClass);
    // The form's font is applied without redraw (FALSE); the window paints with it once shown.
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
    // The form finds the control of a notification through this.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TControl::~TControl() {
    // IsWindow guards against a window already destroyed, as happens to child windows when their
    // parent is destroyed.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

// Reads the control's own WS_VISIBLE bit, regardless of whether its parents are shown.
bool TControl::Visible() const { return (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

// ---- TLabel ----------------------------------------------------------------

TLabel::TLabel(TForm& form, const TBounds& bounds, const std::string& caption, bool bold)
    : TControl(form, "STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, bounds, caption) {
    // The bold font replaces the form font set in TControl; AutoSize comes after, so the width is
    // measured in the bold font.
    if (bold) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.BoldFont()), FALSE);
    AutoSize();
}

void TLabel::SetCaption(const std::string& caption) {
    SetWindowTextA(hwnd_, caption.c_str());
    // Resizing after every caption keeps the width equal to the new text's extent.
    AutoSize();
}

std::string TLabel::Caption() const { return WindowText(hwnd_); }

void TLabel::AutoSize() {
    // The width follows the text in the label's own font, so a longer status
    // widens the label to the right instead of wrapping or clipping it.
    std::string text = Caption();
    HDC dc = GetDC(hwnd_);
    // The label's own font must be in the DC for the measure, since a DC from GetDC starts with
    // its default font.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The old object goes back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    RECT r{};
    GetWindowRect(hwnd_, &r);
    // Only the width changes; height comes from the current rectangle, and position and z-order
    // stay.
    SetWindowPos(hwnd_, nullptr, 0, 0, extent.cx, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The parent repaints in full, clearing what a longer earlier caption drew beyond the narrower
    // label.
    InvalidateRect(GetParent(hwnd_), nullptr, TRUE);
}

// ---- TButton ---------------------------------------------------------------

TButton::TButton(TForm& form, const TBounds& bounds, const std::string& caption, bool tabStop)
    : TControl(form, "BUTTON", WS_VISIBLE | BS_PUSHBUTTON | (tabStop ? WS_TABSTOP : 0), 0, bounds,
               caption) {}

void TButton::Notify(WORD code) {
    // Only BN_CLICKED with a handler set calls it; other codes and an empty OnClick do nothing.
    if (code == BN_CLICKED && OnClick) OnClick(this);
}

// ---- TListBox --------------------------------------------------------------

int TListBoxStrings::Add(const std::string& text) {
    // LB_ADDSTRING returns a negative LB_ERR or LB_ERRSPACE on failure. Without LBS_SORT the new
    // line goes last and its index is returned.
    LRESULT index = SendMessageA(listBox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0) throw EOutOfResources("Unable to insert a line");
    return static_cast<int>(index);
}

void TListBoxStrings::Delete(int index) { SendMessageA(listBox_, LB_DELETESTRING, index, 0); }

void TListBoxStrings::Clear() { SendMessageA(listBox_, LB_RESETCONTENT, 0, 0); }

int TListBoxStrings::Count() const { return static_cast<int>(SendMessageA(listBox_, LB_GETCOUNT, 0, 0)); }

std::string TListBoxStrings::Strings(int index) const {
    // LB_GETTEXTLEN gives LB_ERR for a bad index, e.g. 5 in a three-line list throws "List index
    // out of bounds (5)".
    LRESULT length = SendMessageA(listBox_, LB_GETTEXTLEN, index, 0);
    if (length < 0) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    LRESULT copied = SendMessageA(listBox_, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    return std::string(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

// LBS_NOINTEGRALHEIGHT keeps the exact scaled height instead of rounding it to whole items.
TListBox::TListBox(TForm& form, const TBounds& bounds, int itemHeight, bool tabStop)
    : TControl(form, "LISTBOX",
               WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                   (tabStop ? WS_TABSTOP : 0),
               WS_EX_CLIENTEDGE, bounds, "") {
    // For a list without owner-draw variable heights, index 0 sets the height of every item;
    // scaled like the bounds.
    SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, form.Scale(itemHeight));
}

// LB_GETCURSEL returns -1 (LB_ERR) when no line is selected.
int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)); }

void TListBox::SetItemIndex(int index) { SendMessageA(hwnd_, LB_SETCURSEL, index, 0); }

// ---- TMemo -----------------------------------------------------------------

void TMemoLines::LoadFromFile(const std::string& fileName) {
    SetText(LoadTextFile(fileName));
}

std::string TMemoLines::Text() const { return WindowText(edit_); }

void TMemoLines::SetText(const std::string& text) {
    // An edit control answers WM_SETTEXT with FALSE when the text does not fit, which becomes the
    // exception.
    if (!SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())))
        throw EOutOfResources("Text exceeds memo capacity");
}

TMemo::TMemo(TForm& form, const TBounds& bounds, const std::string& text, bool visible, bool tabStop)
    : TControl(form, "EDIT",
               (visible ? WS_VISIBLE : 0) | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                   WS_VSCROLL | WS_HSCROLL | (tabStop ? WS_TABSTOP : 0),
               WS_EX_CLIENTEDGE, bounds, "") {
    SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0);  // 0: as much as the control can hold
    // The text is set after the limit is raised, so a long initial text is not cut by the default
    // limit.
    Lines.SetText(text);
}

// ---- TAnimate --------------------------------------------------------------

TAnimate::TAnimate(TForm& form, const TBounds& bounds)
    : TControl(form, ANIMATE_CLASSA, WS_VISIBLE | ACS_TRANSPARENT, 0, bounds, "") {
    // The shell's delete-file clip. Opening it sets the whole clip as the
    // frame range; the control sizes itself to the clip.
    const int kDeleteFileClip = 164;
    HMODULE shell = GetModuleHandleA("shell32.dll");
    // Only resources are needed, so a module not yet loaded is mapped as a data file.
    if (!shell) shell = LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (shell) {
        // ACM_OPENA takes the module in wParam and the clip's resource id in lParam.
        SendMessageA(hwnd_, ACM_OPENA, reinterpret_cast<WPARAM>(shell),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(kDeleteFileClip)));
        frameCount_ = AviFrameCount(shell, kDeleteFileClip);
    }
    // Frames here count from 1, while ACM_PLAY counts from 0, hence each "- 1" below.
    startFrame_ = 1;
    stopFrame_ = frameCount_;
}

void TAnimate::SetStartFrame(int frame) {
    // An unchanged frame returns early, so a running play goes on. A new frame stops play and
    // marks it inactive.
    if (frame == startFrame_) return;
    startFrame_ = frame;
    active_ = false;
    SendMessageA(hwnd_, ACM_STOP, 0, 0);
    // A play of one frame, once, shows that frame.
    SendMessageA(hwnd_, ACM_PLAY, 1, MAKELPARAM(frame - 1, frame - 1));
}

void TAnimate::SetActive(bool active) {
    active_ = active;
    if (active) {
        // A repeat count of -1 loops until stopped; frames 1 to 30 go to the control as 0 to 29.
        SendMessageA(hwnd_, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(startFrame_ - 1, stopFrame_ - 1));
    } else {
        SendMessageA(hwnd_, ACM_STOP, 0, 0);
        // After stopping, the start frame is shown alone.
        SendMessageA(hwnd_, ACM_PLAY, 1, MAKELPARAM(startFrame_ - 1, startFrame_ - 1));
    }
}

// ---- TProgressBar ----------------------------------------------------------

TProgressBar::TProgressBar(TForm& form, const TBounds& bounds, int min, int max, int step, bool smooth)
    : TControl(form, PROGRESS_CLASSA, WS_VISIBLE | (smooth ? PBS_SMOOTH : 0), 0, bounds, ""),
      min_(min), max_(max) {
    // PBM_SETRANGE32 takes full int bounds, minimum in wParam and maximum in lParam.
    SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    // The step is the amount PBM_STEPIT advances.
    SendMessageA(hwnd_, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void TProgressBar::SetPosition(int position) { SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }

// Reads back the control's own position, not a stored copy.
int TProgressBar::Position() const { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }
