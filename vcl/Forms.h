// The application object and the form: a top-level window that owns its
// controls, scales a 96-dpi layout to the screen and routes control
// notifications to event handlers. An exception that escapes a handler is
// shown in the error box and the message loop goes on. While a handler runs,
// a request to close the form waits until it returns and the end of the
// Windows session is refused. The control that last had the keyboard focus
// gets it back whenever the form is activated again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "vcl/UniqueHandle.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TControl;

// What a form description fixes about the window itself.
struct TFormDescription {
    const char* ClassName;    // window class, also how other programs find the window
    const char* Caption;
    int ClientWidth;          // at 96 pixels per inch
    int ClientHeight;
    const wchar_t* FontName;  // the form's font, used by every control
    BYTE FontCharset;
    int FontHeight;           // at 96 pixels per inch, negative: character height
};

class TForm : public TObject {
public:
    explicit TForm(const TFormDescription& description);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return hwnd_; }
    int PixelsPerInch() const { return dpi_; }
    int Scale(int pixelsAt96) const;  // a layout value at the screen's dpi
    HFONT Font() const { return static_cast<HFONT>(font_.get()); }
    HFONT BoldFont() const { return static_cast<HFONT>(boldFont_.get()); }

    TNotifyEvent OnCreate;

    // Creates a control as the next child of the form: later ones lie above.
    template <class C, class... Args>
    C* Add(Args&&... args) {
        auto control = std::make_unique<C>(*this, std::forward<Args>(args)...);
        C* raw = control.get();
        controls_.push_back(std::move(control));
        return raw;
    }

    // Fires OnCreate, sending an escaping Exception to the error box.
    void DoCreate();
    void Show();
    // Asks the form to close, as the close box does (WM_CLOSE).
    void Close();

    // True while one of the form's event handlers is running.
    bool InHandler() const { return handlerDepth_ > 0; }

    // Remembers which control has the keyboard focus, and gives it back (or,
    // when it cannot take it, the first control in tab order).
    void SaveFocus();
    void RestoreFocus();

protected:
    // Stacks the controls for focus moves: the tab-stop controls first, in
    // `tabOrder`, then the others, later ones above earlier ones.
    void ApplyTabOrder(const std::vector<TControl*>& tabOrder);

private:
    friend class HandlerScope;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Runs an event handler: counted in handlerDepth_, and an exception it
    // throws goes to the error box.
    void RunHandler(const std::function<void()>& handler);

    HWND hwnd_ = nullptr;
    int handlerDepth_ = 0;      // event handlers running, nested ones counted
    bool closePending_ = false; // a close was asked while a handler ran
    bool closing_ = false;      // the held close has been asked again; no handler runs now
    HWND lastFocus_ = nullptr;  // the control that had the focus when the form was left
    int dpi_ = 96;
    UniqueGdiObject font_;
    UniqueGdiObject boldFont_;
    std::vector<std::unique_ptr<TControl>> controls_;
};

class TApplication : public TObject {
public:
    // Registers the common controls that the forms use.
    void Initialize();

    // Creates a form; the first one becomes the main form. `reference` is set
    // before OnCreate fires, so that handlers may use it.
    template <class F>
    void CreateForm(F*& reference) {
        auto form = std::make_unique<F>();
        reference = form.get();
        TForm* raw = form.get();
        forms_.push_back(std::move(form));
        raw->DoCreate();
    }

    // Shows the main form and dispatches messages until it is closed.
    void Run();

    // Handles the messages already waiting, then returns.
    void ProcessMessages();

    // Shows the exception being handled in the error box: its message for an
    // Exception, an empty text for anything else. Call inside a catch block.
    void HandleException();
    void ShowErrorBox(const std::string& message);

    // A modal message box owned by the main form. The control that had the
    // keyboard focus has it again when the box is closed.
    int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);

    // The executable's file name without its extension.
    std::string Title() const;

    // The window that owns message boxes and shell progress windows.
    HWND Handle() const;

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Destroys the forms (their windows and controls).
    void DestroyForms() { forms_.clear(); }

private:
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;
