// A form while one of its event handlers runs: a close asked meanwhile waits
// until the handler returns, and the end of the session is refused with a
// reason for the shell for exactly as long.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/AppDriver.h"
#include "support/ImportPatch.h"
#include "vcl/Controls.h"

namespace {

const TFormDescription kTestForm = {"QVuDHandlerForm", "handlers", 200, 100, L"Arial", DEFAULT_CHARSET, -12};

// What the form told the shell, through the import table of this executable.
struct BlockReasons {
    std::vector<std::string> calls;  // "create <reason>" / "destroy", for the form's window
    HWND form = nullptr;
};
BlockReasons* reasons = nullptr;

BOOL WINAPI RecordCreate(HWND hwnd, LPCWSTR reason) {
    if (hwnd == reasons->form) {
        std::string text;
        for (const wchar_t* p = reason; p && *p; ++p) text.push_back(*p < 128 ? static_cast<char>(*p) : '?');
        reasons->calls.push_back("create " + text);
    }
    return TRUE;
}

BOOL WINAPI RecordDestroy(HWND hwnd) {
    if (hwnd == reasons->form) reasons->calls.push_back("destroy");
    return TRUE;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

LRESULT QueryEndSession(HWND hwnd) { return SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0); }

class FormHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        reasons = &recorded;
        recorded.form = form.Handle();
    }
    void TearDown() override { reasons = nullptr; }

    BlockReasons recorded;
    ImportPatch create{"user32.dll", "ShutdownBlockReasonCreate", reinterpret_cast<void*>(&RecordCreate)};
    ImportPatch destroy{"user32.dll", "ShutdownBlockReasonDestroy", reinterpret_cast<void*>(&RecordDestroy)};
    TForm form{kTestForm};
};

TEST_F(FormHandlerTest, CloseDuringAHandlerWaitsUntilItReturns) {
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    TButton* inner = form.Add<TButton>(TBounds{10, 40, 100, 25}, "inner");
    struct Seen {
        bool windowAfterClose = false;
        bool windowAfterInner = false;
        LRESULT sessionEnd = -1;
        std::vector<std::string> reasonsMidRun;
    } seen;
    inner->OnClick = [](TObject*) {};
    button->OnClick = [&](TObject*) {
        // The close arrives while the handler pumps messages, as it does
        // while a command runs; so does a nested handler, which returns first.
        PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
        PostMessageA(form.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        seen.windowAfterClose = IsWindow(form.Handle()) != FALSE;
        SendMessageA(inner->Handle(), BM_CLICK, 0, 0);
        Pump();
        seen.windowAfterInner = IsWindow(form.Handle()) != FALSE;
        seen.sessionEnd = QueryEndSession(form.Handle());
        seen.reasonsMidRun = recorded.calls;
    };
    const HWND hwnd = form.Handle();
    ASSERT_NE(0, QueryEndSession(hwnd)) << "the session may end while no handler runs";

    SendMessageA(button->Handle(), BM_CLICK, 0, 0);

    EXPECT_TRUE(seen.windowAfterClose) << "the close was carried out mid-handler";
    EXPECT_TRUE(seen.windowAfterInner) << "the close was carried out when the nested handler returned";
    EXPECT_EQ(FALSE, seen.sessionEnd) << "the session end was not refused mid-handler";
    ASSERT_EQ(1u, seen.reasonsMidRun.size());
    EXPECT_GT(seen.reasonsMidRun[0].size(), std::string("create ").size() + 10) << seen.reasonsMidRun[0];
    EXPECT_EQ(0u, seen.reasonsMidRun[0].rfind("create ", 0)) << seen.reasonsMidRun[0];
    ASSERT_EQ(2u, recorded.calls.size());
    EXPECT_EQ("destroy", recorded.calls[1]);
    EXPECT_NE(0, QueryEndSession(hwnd)) << "the session may end again after the handler";

    // The held close is carried out once the handler has returned.
    EXPECT_TRUE(IsWindow(hwnd));
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, form.Handle());
}

TEST_F(FormHandlerTest, InputQueuedBehindAHeldCloseStartsNoHandler) {
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        if (++clicks > 1) return;
        PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
        Pump();
        // A press during the handler's last steps, which handle no messages.
        PostMessageA(button->Handle(), BM_CLICK, 0, 0);
    };
    const HWND hwnd = form.Handle();
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(1, clicks) << "a new handler ran after the close was asked";
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(FormHandlerTest, CloseOutsideAHandlerIsCarriedOutAtOnce) {
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    Pump();
    ASSERT_EQ(1, clicks);
    ASSERT_TRUE(IsWindow(form.Handle())) << "a handler that saw no close request leaves the form open";
    const HWND hwnd = form.Handle();
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(FormHandlerTest, AHandlerThatThrowsStillLetsTheHeldCloseThrough) {
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    button->OnClick = [&](TObject*) {
        PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
        Pump();
        // What escapes goes to the error box; it is answered from the other side.
        throw std::string("not a class-library error");
    };
    const HWND hwnd = form.Handle();
    // The error box runs its own loop; it is answered from another thread.
    auto watcher = std::async(std::launch::async, [] {
        MessageBoxInfo box = WaitForMessageBox(GetCurrentProcessId(), 10000);
        if (box.found) CloseMessageBox(box);
        return box.found;
    });
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(watcher.get()) << "no error box appeared";
    EXPECT_TRUE(IsWindow(hwnd)) << "the form closed under the error box";
    Pump();
    EXPECT_FALSE(IsWindow(hwnd)) << "the held close was lost with the exception";
    ASSERT_EQ(2u, recorded.calls.size());
    EXPECT_EQ("destroy", recorded.calls[1]);
}

}  // namespace
