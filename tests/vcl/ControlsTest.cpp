// The controls of the class-library layer, on real Win32 windows.
#include <string>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "tests/sandbox/SampleInstall.h"
#include "vcl/Controls.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

namespace {

const TFormDescription kTestForm = {"QVuDTestForm", "controls", 300, 200, L"Arial", DEFAULT_CHARSET, -12};

class ControlsTest : public testing::Test {
protected:
    // Each test gets a fresh form, created with the fixture and destroyed with it.
    TForm form{kTestForm};
};

TEST_F(ControlsTest, MemoLoadsFileTextUpToFirstZeroByte) {
    const std::string path = "C:\\qvud-tests\\vcl-memo\\a.inf";
    // The explicit length keeps the zero byte and the text after it in the file; the loaded text
    // must stop at the zero.
    sample::WriteTextFile(path, std::string("[Version]\r\nline [QAL Vu Driver]\0after zero", 41));
    TMemo* memo = form.Add<TMemo>(TBounds{0, 0, 40, 30}, "memWK", false);
    // The memo starts with the given text, and a failed load leaves that text in place.
    EXPECT_EQ("memWK", memo->Text());
    memo->Lines.LoadFromFile(path);
    EXPECT_EQ("[Version]\r\nline [QAL Vu Driver]", memo->Text());
    EXPECT_FALSE(memo->Visible());
    sample::RemoveTree("C:\\qvud-tests\\vcl-memo");
}

TEST_F(ControlsTest, MemoLoadFailsWithEFOpenErrorWhenFileIsHeldForWriting) {
    const std::string path = "C:\\qvud-tests\\vcl-memo\\held.inf";
    sample::WriteTextFile(path, "text");
    TMemo* memo = form.Add<TMemo>(TBounds{0, 0, 40, 30}, "memWK", false);
    {
        // A writer that shares with nobody keeps every reader out.
        UniqueFileHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer);
        // A writer that shares nothing causes the open to fail, and the failure surfaces as
        // EFOpenError.
        EXPECT_THROW(memo->Lines.LoadFromFile(path), EFOpenError);
        EXPECT_EQ("memWK", memo->Text()) << "a failed load keeps the old text";
    }
    // A missing file fails the same way. Once the writer is closed, the same file loads.
    EXPECT_THROW(memo->Lines.LoadFromFile("C:\\qvud-tests\\vcl-memo\\missing.inf"), EFOpenError);
    memo->Lines.LoadFromFile(path);
    EXPECT_EQ("text", memo->Text());
    sample::RemoveTree("C:\\qvud-tests\\vcl-memo");
}

TEST_F(ControlsTest, LabelWidensForLongerCaptionWithoutWrapping) {
    TLabel* label = form.Add<TLabel>(TBounds{85, 8, 38, 12}, ":-----", true);
    RECT before{};
    GetWindowRect(label->Handle(), &before);
    label->SetCaption(":Finish!! and a much longer status text");
    RECT after{};
    GetWindowRect(label->Handle(), &after);
    // The label keeps its left edge and height and grows only to the right.
    EXPECT_EQ(before.left, after.left);
    EXPECT_GT(after.right, before.right);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    EXPECT_EQ(":Finish!! and a much longer status text", label->Caption());
    char cls[16] = {};
    GetClassNameA(label->Handle(), cls, sizeof cls);
    EXPECT_STREQ("Static", cls) << "labels are real windows other programs can read";
}

TEST_F(ControlsTest, ListBoxKeepsInsertionOrderAndSelection) {
    TListBox* list = form.Add<TListBox>(TBounds{8, 24, 257, 89}, 12);
    // -1 means nothing is selected, both before any selection and after Clear.
    EXPECT_EQ(-1, list->ItemIndex());
    list->Items.Add("zeta");
    list->Items.Add("alpha");
    // Duplicates are kept, in the order they were added.
    list->Items.Add("zeta");
    ASSERT_EQ(3, list->Items.Count());
    EXPECT_EQ("zeta", list->Items[0]);
    EXPECT_EQ("alpha", list->Items[1]);
    list->SetItemIndex(1);
    EXPECT_EQ(1, list->ItemIndex());
    list->Items.Delete(0);
    EXPECT_EQ("alpha", list->Items[0]);
    // An index past the end throws rather than returning an empty string.
    EXPECT_THROW(list->Items.Strings(5), Exception);
    list->Items.Clear();
    EXPECT_EQ(0, list->Items.Count());
    EXPECT_EQ(-1, list->ItemIndex());
    std::string longName(700, 'n');
    list->Items.Add(longName);
    EXPECT_EQ(longName, list->Items[0]) << "names are held whole";
}

TEST_F(ControlsTest, AnimationPlaysFromStartFrameAndStandsStillWhenStopped) {
    TAnimate* animate = form.Add<TAnimate>(TBounds{96, 50, 304, 60});
    // Opening the clip sets the whole clip as the range.
    EXPECT_EQ(1, animate->StartFrame());
    EXPECT_EQ(animate->FrameCount(), animate->StopFrame());
    EXPECT_FALSE(animate->Active());
    animate->SetStartFrame(14);
    animate->SetActive(true);
    EXPECT_TRUE(animate->Active());
    EXPECT_EQ(14, animate->StartFrame());
    animate->SetStartFrame(1);  // a different start frame stops the clip
    EXPECT_FALSE(animate->Active());
    animate->SetActive(true);
    animate->SetActive(false);
    EXPECT_FALSE(animate->Active());
    EXPECT_EQ(1, animate->StartFrame());
}

TEST_F(ControlsTest, ProgressBarHoldsPositionWithinItsRange) {
    TProgressBar* bar = form.Add<TProgressBar>(TBounds{10, 120, 391, 25}, 0, 100, 1, true);
    EXPECT_EQ(0, bar->Position());
    bar->SetPosition(70);
    EXPECT_EQ(70, bar->Position());
    // The style bit is checked on the real window.
    EXPECT_NE(0, GetWindowLongA(bar->Handle(), GWL_STYLE) & PBS_SMOOTH);
}

TEST_F(ControlsTest, FormScalesTheLayoutWithTheScreenDpi) {
    // Scale(96) equals the screen's pixels per inch, so layout figures are given at 96 dpi. At 120
    // dpi, Scale(408) is 408 * 120 / 96 = 510.
    EXPECT_EQ(form.PixelsPerInch(), form.Scale(96));
    EXPECT_EQ(408 * form.PixelsPerInch() / 96, form.Scale(408));
    RECT client{};
    GetClientRect(form.Handle(), &client);
    // The client area equals the form's scaled width and height.
    EXPECT_EQ(form.Scale(300), client.right);
    EXPECT_EQ(form.Scale(200), client.bottom);
}

}  // namespace
