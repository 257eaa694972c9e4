// An error that escapes an event handler is shown in the error box, with the
// application title as caption, and the window stays.
#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/AppDriver.h"
#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

namespace {

const TFormDescription kTestForm = {"QVuDErrorBoxForm", "errors", 200, 100, L"Arial", DEFAULT_CHARSET, -12};

// Clicks the button on this thread while another thread reads and closes the box.
MessageBoxInfo ClickAndCatchBox(TButton* button) {
    auto watcher = std::async(std::launch::async, [] {
        MessageBoxInfo box = WaitForMessageBox(GetCurrentProcessId(), 10000);
        if (box.found) CloseMessageBox(box);
        return box;
    });
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    return watcher.get();
}

TEST(ErrorBoxTest, ExceptionFromHandlerShowsItsMessageAndWindowStays) {
    TForm form(kTestForm);
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        ++clicks;
        throw EFOpenError("Cannot open file \"x.inf\".");
    };
    MessageBoxInfo box = ClickAndCatchBox(button);
    ASSERT_TRUE(box.found) << "no error box appeared";
    EXPECT_EQ("Cannot open file \"x.inf\".", box.text);
    EXPECT_EQ(Application->Title(), box.caption);
    EXPECT_EQ("vcl_tests", box.caption) << "the title is the executable's name";
    EXPECT_TRUE(box.icon) << "the error box carries the stop icon";
    EXPECT_TRUE(IsWindow(form.Handle()));

    // The form still works: a second click runs the handler again.
    box = ClickAndCatchBox(button);
    EXPECT_TRUE(box.found);
    EXPECT_EQ(2, clicks);
}

TEST(ErrorBoxTest, OtherErrorsShowAnEmptyText) {
    TForm form(kTestForm);
    TButton* button = form.Add<TButton>(TBounds{10, 10, 100, 25}, "go");
    button->OnClick = [](TObject*) { throw std::runtime_error("not a class-library error"); };
    MessageBoxInfo box = ClickAndCatchBox(button);
    ASSERT_TRUE(box.found);
    EXPECT_EQ("", box.text);
}

TEST(ErrorBoxTest, ExceptionFromOnCreateIsShownAndFormStillCreated) {
    TForm form(kTestForm);
    form.OnCreate = [](TObject*) { throw Exception("discovery failed"); };
    auto watcher = std::async(std::launch::async, [] {
        MessageBoxInfo box = WaitForMessageBox(GetCurrentProcessId(), 10000);
        if (box.found) CloseMessageBox(box);
        return box;
    });
    form.DoCreate();
    MessageBoxInfo box = watcher.get();
    ASSERT_TRUE(box.found);
    EXPECT_EQ("discovery failed", box.text);
    EXPECT_TRUE(IsWindow(form.Handle()));
}

}  // namespace
