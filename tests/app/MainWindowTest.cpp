// The main window of the real program, as another process sees it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AppDriver.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

// One expected child control. rect is scaled from 96 dpi before comparison; a right of 0 means the
// size is not checked, and an empty text means the text is not checked.
struct Expected {
    const char* name;
    const char* className;
    RECT rect;  // at 96 dpi: left, top, right, bottom
    const char* text;
    bool visible;
};

// In creation order, which is also the order of the control ids.
const Expected kControls[] = {
    {"lblSt", "Static", {85, 8, 0, 0}, ":-----", true},
    {"Label1", "Static", {8, 8, 0, 0}, "Delete Priters", true},
    {"lstDList", "ListBox", {8, 24, 8 + 257, 24 + 89}, "", true},
    {"Animate1", "SysAnimate32", {96, 50, 0, 0}, "", true},
    {"Button1", "Button", {272, 24, 272 + 129, 24 + 25}, "Driver UnInstall", true},
    {"ProgressBar1", "msctls_progress32", {10, 120, 10 + 391, 120 + 25}, "", true},
    {"memWK", "Edit", {216, 24, 216 + 41, 24 + 33}, "memWK", false},
    {"lstPList", "ListBox", {8, 24, 8 + 257, 24 + 89}, "", true},
};

// The screen's vertical logical dpi, used to scale both axes.
int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The suite installs two printers on the family driver and one on the other driver. Each test
// starts its own AppDriver for the running program.
class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sample::ClearSpooler();
        ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver));
        ASSERT_EQ(0u, sample::InstallDriver(sample::kOtherDriver));
        ASSERT_EQ(0u, sample::InstallPrinter("QAL VuD 300", sample::kFamilyDriver));
        ASSERT_EQ(0u, sample::InstallPrinter("Beta Office", sample::kOtherDriver));
        ASSERT_EQ(0u, sample::InstallPrinter("QAL VuD 300 (Copy 1)", sample::kFamilyDriver));
    }
    static void TearDownTestSuite() { sample::ClearSpooler(); }

    // Returns the child with the index-th smallest control id. kControls is in id order, so index
    // i matches kControls[i]; ids.at throws when index passes the last child.
    HWND ById(const AppDriver& app, int index) {
        std::vector<std::pair<int, HWND>> ids;
        for (const ChildWindow& c : app.Children()) ids.emplace_back(GetDlgCtrlID(c.hwnd), c.hwnd);
        std::sort(ids.begin(), ids.end());
        return ids.at(static_cast<size_t>(index)).second;
    }
};

TEST_F(MainWindowTest, ControlsHaveTheirClassesPlacesTextsAndVisibility) {
    AppDriver app;
    std::vector<ChildWindow> children = app.Children();
    // Exactly eight children, one per kControls entry.
    ASSERT_EQ(8u, children.size());
    const int dpi = ScreenDpi();
    for (int i = 0; i < 8; ++i) {
        const Expected& e = kControls[i];
        HWND hwnd = ById(app, i);
        const ChildWindow* c = nullptr;
        for (const ChildWindow& child : children)
            if (child.hwnd == hwnd) c = &child;
        ASSERT_NE(nullptr, c);
        EXPECT_STRCASEEQ(e.className, c->className.c_str()) << e.name;
        // MulDiv rounds the scaled value. At 120 dpi, for example, left 85 becomes 85*120/96 =
        // 106.25, which rounds to 106.
        EXPECT_EQ(MulDiv(e.rect.left, dpi, 96), c->rect.left) << e.name;
        EXPECT_EQ(MulDiv(e.rect.top, dpi, 96), c->rect.top) << e.name;
        // Labels and the animation have right 0, so only their position is checked.
        if (e.rect.right) {
            EXPECT_EQ(MulDiv(e.rect.right - e.rect.left, dpi, 96), c->rect.right - c->rect.left) << e.name;
            EXPECT_EQ(MulDiv(e.rect.bottom - e.rect.top, dpi, 96), c->rect.bottom - c->rect.top) << e.name;
        }
        if (*e.text) {
            EXPECT_EQ(e.text, c->text) << e.name;
        }
        EXPECT_EQ(e.visible, c->visible) << e.name;
    }
}

TEST_F(MainWindowTest, ListsShowFamilyPrintersWithFirstSelected) {
    AppDriver app;
    // By id order, index 7 is lstPList and index 2 is lstDList.
    HWND pList = ById(app, 7);
    HWND dList = ById(app, 2);
    // Only the two family printers are listed; Beta Office is left out.
    EXPECT_EQ((std::vector<std::string>{"QAL VuD 300", "QAL VuD 300 (Copy 1)"}), app.ListItems(pList));
    EXPECT_EQ((std::vector<std::string>{sample::kFamilyDriver, sample::kFamilyDriver}), app.ListItems(dList));
    EXPECT_EQ(0, app.ListSelection(pList));
    EXPECT_EQ(0, app.ProgressPosition());
}

TEST_F(MainWindowTest, PrinterListCoversDriverListAndTabSkipsHiddenControls) {
    AppDriver app;
    HWND lblSt = ById(app, 0), label1 = ById(app, 1), dList = ById(app, 2), animate = ById(app, 3);
    HWND button = ById(app, 4), memo = ById(app, 6), pList = ById(app, 7);
    // Children come top of the z-order first, so a smaller index means a control lies higher.
    std::vector<ChildWindow> children = app.Children();  // top first
    auto depth = [&](HWND h) {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].hwnd == h) return static_cast<int>(i);
        return -1;
    };
    // Both lists share one rectangle, and the printer list must be the one on top.
    EXPECT_LT(depth(pList), depth(dList)) << "lstPList lies above lstDList";
    EXPECT_LT(depth(pList), depth(animate)) << "lstPList covers the animation where they overlap";
    EXPECT_LT(depth(button), depth(animate));

    // Tab: Button1 -> lstPList -> lstDList -> Button1; the progress bar and the hidden memo are skipped.
    EXPECT_EQ(pList, GetNextDlgTabItem(app.MainWindow(), button, FALSE));
    EXPECT_EQ(dList, GetNextDlgTabItem(app.MainWindow(), pList, FALSE));
    EXPECT_EQ(button, GetNextDlgTabItem(app.MainWindow(), dList, FALSE));
    // The memo is hidden by its style, which is why the tab order passes over it.
    EXPECT_EQ(0, GetWindowLongA(memo, GWL_STYLE) & WS_VISIBLE);

    // The labels overlap no other control.
    for (HWND label : {lblSt, label1}) {
        RECT lr{};
        GetWindowRect(label, &lr);
        for (const ChildWindow& c : children) {
            // The hidden memo is exempt, since only visible controls may not overlap a label.
            if (c.hwnd == label || !c.visible) continue;
            RECT other{}, overlap{};
            GetWindowRect(c.hwnd, &other);
            EXPECT_FALSE(IntersectRect(&overlap, &lr, &other))
                << c.className << " \"" << c.text << "\" overlaps a label at " << lr.left << "," << lr.top
                << "-" << lr.right << "," << lr.bottom;
        }
    }
}

TEST_F(MainWindowTest, IsAFixedCentredToolWindowWithCloseBoxOnlyAndATaskbarButton) {
    AppDriver app;
    HWND main = app.MainWindow();
    char caption[64] = {};
    GetWindowTextA(main, caption, sizeof caption);
    EXPECT_STREQ("QVuD UnInstaller", caption);
    LONG style = GetWindowLongA(main, GWL_STYLE);
    LONG exStyle = GetWindowLongA(main, GWL_EXSTYLE);
    EXPECT_NE(0, style & WS_SYSMENU);
    // A fixed window: no minimize or maximize box and no sizing frame.
    EXPECT_EQ(0, style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_NE(0, exStyle & WS_EX_TOOLWINDOW);
    // An unowned tool window alone gets no taskbar button and no Alt+Tab entry.
    EXPECT_NE(0, exStyle & WS_EX_APPWINDOW);
    EXPECT_EQ(nullptr, GetWindow(main, GW_OWNER));
    RECT client{};
    GetClientRect(main, &client);
    const int dpi = ScreenDpi();
    // A 408 by 150 client area at 96 dpi, scaled to the screen.
    EXPECT_EQ(MulDiv(408, dpi, 96), client.right);
    EXPECT_EQ(MulDiv(150, dpi, 96), client.bottom);
    RECT frame{};
    GetWindowRect(main, &frame);
    // The midpoints of the window frame must lie within one pixel of the screen's centre.
    EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, (frame.left + frame.right) / 2, 1);
    EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, (frame.top + frame.bottom) / 2, 1);

    EXPECT_TRUE(app.SaveScreenshot(BuildDirForWindows() + "window.bmp"));
    // Closing the window must end the program with exit code 0.
    EXPECT_EQ(0u, app.CloseAndWait(10000)) << "exit code";
}

}  // namespace
