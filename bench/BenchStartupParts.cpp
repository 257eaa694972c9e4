// bench_startup_parts: where the tool's own start-up time goes, each part
// timed the first time it runs in a fresh process (as in the tool): the
// animation opening the shell's delete-file clip, the window's font and the
// look-up of its face, the rest of building the main window, discovery, and
// the first show and paint.
//   bench_startup_parts
#include <cstdio>

#include <windows.h>
#include <commctrl.h>

#include "BenchCommon.h"
#include "app/untMain.h"

namespace {

int CALLBACK StopAtFirstFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return 0; }

}  // namespace

int main() {
    if (!InSandboxOrSay()) return 2;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS};
    double start = NowMs();
    InitCommonControlsEx(&controls);
    const double initMs = NowMs() - start;

    // The clip alone, in a window of its own: the video and sound libraries
    // behind the animation control load here.
    start = NowMs();
    HWND clip = CreateWindowExA(0, ANIMATE_CLASSA, "", ACS_TRANSPARENT, 0, 0, 304, 60, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(clip, ACM_OPENA, reinterpret_cast<WPARAM>(GetModuleHandleA("shell32.dll")),
                 reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(164)));
    const double clipMs = NowMs() - start;
    DestroyWindow(clip);

    // The window's font (the Japanese gothic face, Shift-JIS), realised once:
    // the font lookup behind it runs here, not in the window's building.
    start = NowMs();
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    const double fontMs = NowMs() - start;

    // The class library asks whether the face is installed before each of
    // the window's two fonts: the same font enumeration, twice.
    start = NowMs();
    for (int i = 0; i < 2; ++i) {
        LOGFONTW query{};
        query.lfCharSet = SHIFTJIS_CHARSET;
        lstrcpynW(query.lfFaceName, L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", LF_FACESIZE);
        HDC screen = GetDC(nullptr);
        EnumFontFamiliesExW(screen, &query, &StopAtFirstFont, 0, 0);
        ReleaseDC(nullptr, screen);
    }
    const double lookupMs = NowMs() - start;

    start = NowMs();
    TForm1 form;
    const double buildMs = NowMs() - start;
    start = NowMs();
    form.FormCreate(nullptr);
    const double discoveryMs = NowMs() - start;
    HWND hwnd = form.Handle();
    start = NowMs();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    const double showMs = NowMs() - start;
    std::printf("RESULT startup_parts common_controls_init %.1f ms\n", initMs);
    std::printf("RESULT startup_parts delete_file_clip_first_open %.1f ms\n", clipMs);
    std::printf("RESULT startup_parts form_font_first_use %.1f ms\n", fontMs);
    std::printf("RESULT startup_parts face_lookup_twice %.1f ms\n", lookupMs);
    std::printf("RESULT startup_parts build_main_window %.1f ms\n", buildMs);
    std::printf("RESULT startup_parts discovery %.1f ms (%d family printers)\n", discoveryMs,
                form.lstPList->Items.Count());
    std::printf("RESULT startup_parts show_and_first_paint %.1f ms\n", showMs);
    return 0;
}
