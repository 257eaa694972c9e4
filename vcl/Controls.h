// The controls of a form, each a thin owner of one child window. Positions
// and sizes are given at 96 pixels per inch and scaled by the form. Every
// method is one or two window messages, named beside it.
#pragma once

#include <string>

#include <windows.h>

#include "vcl/Forms.h"

struct TBounds {
    int Left;
    int Top;
    int Width;
    int Height;
};

class TControl : public TObject {
public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    HWND Handle() const { return hwnd_; }
    bool Visible() const;  // WS_VISIBLE

    // A WM_COMMAND notification that this control sent to its form.
    virtual void Notify(WORD code) { (void)code; }

protected:
    TControl(TForm& form, const char* windowClass, DWORD style, DWORD exStyle,
             const TBounds& bounds, const std::string& text);
    TForm& form_;
    HWND hwnd_ = nullptr;
};

class TLabel : public TControl {
public:
    TLabel(TForm& form, const TBounds& bounds, const std::string& caption, bool bold = false);
    // WM_SETTEXT, then the width follows the text; the label never wraps.
    void SetCaption(const std::string& caption);
    std::string Caption() const;

private:
    void AutoSize();
};

class TButton : public TControl {
public:
    TButton(TForm& form, const TBounds& bounds, const std::string& caption, bool tabStop = true);
    TNotifyEvent OnClick;
    void Notify(WORD code) override;  // BN_CLICKED -> OnClick
};

// The entries of a list box, in the order they were added.
class TListBoxStrings {
public:
    explicit TListBoxStrings(HWND& listBox) : listBox_(listBox) {}
    int Add(const std::string& text);   // LB_ADDSTRING; EOutOfResources when refused
    void Delete(int index);             // LB_DELETESTRING
    void Clear();                       // LB_RESETCONTENT
    int Count() const;                  // LB_GETCOUNT
    std::string Strings(int index) const;  // LB_GETTEXTLEN, LB_GETTEXT
    std::string operator[](int index) const { return Strings(index); }

private:
    HWND& listBox_;
};

class TListBox : public TControl {
public:
    TListBox(TForm& form, const TBounds& bounds, int itemHeight, bool tabStop = true);
    TListBoxStrings Items{hwnd_};
    int ItemIndex() const;           // LB_GETCURSEL; -1 for none
    void SetItemIndex(int index);    // LB_SETCURSEL
};

// The text of a memo, replaced whole by LoadFromFile.
class TMemoLines {
public:
    explicit TMemoLines(HWND& edit) : edit_(edit) {}
    // Opens the file GENERIC_READ, shared with readers only, and makes its
    // bytes up to the first zero byte the memo's text. EFOpenError when it
    // cannot be opened or read, EOutOfResources when the memo refuses the text.
    void LoadFromFile(const std::string& fileName);
    std::string Text() const;             // WM_GETTEXTLENGTH, WM_GETTEXT
    void SetText(const std::string& text);  // WM_SETTEXT; EOutOfResources when refused

private:
    HWND& edit_;
};

class TMemo : public TControl {
public:
    TMemo(TForm& form, const TBounds& bounds, const std::string& text, bool visible, bool tabStop = true);
    TMemoLines Lines{hwnd_};
    std::string Text() const { return Lines.Text(); }
};

// Plays the shell's delete-file clip. Frames count from 1. Setting the start
// frame stops the clip and shows that frame; Active plays from the start frame
// to the stop frame over and over until it is set false.
class TAnimate : public TControl {
public:
    TAnimate(TForm& form, const TBounds& bounds);
    void SetStartFrame(int frame);   // ACM_STOP, ACM_PLAY of one frame
    int StartFrame() const { return startFrame_; }
    int StopFrame() const { return stopFrame_; }
    int FrameCount() const { return frameCount_; }
    void SetActive(bool active);     // ACM_PLAY with endless repeats / ACM_STOP
    bool Active() const { return active_; }

private:
    int frameCount_ = 1;
    int startFrame_ = 1;
    int stopFrame_ = 1;
    bool active_ = false;
};

class TProgressBar : public TControl {
public:
    TProgressBar(TForm& form, const TBounds& bounds, int min, int max, int step, bool smooth);
    void SetPosition(int position);  // PBM_SETPOS
    int Position() const;            // PBM_GETPOS
    int Min() const { return min_; }
    int Max() const { return max_; }

private:
    int min_;
    int max_;
};
