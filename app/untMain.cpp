#include "app/untMain.h"

#include <exception>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "removal/RemovalLock.h"
#include "vcl/Dialogs.h"
#include "vcl/Printers.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

TForm1* Form1 = nullptr;

namespace {

const TFormDescription kForm1Description = {
    "TForm1",
    "QVuD UnInstaller",
    408, 150,
    L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF",  // the Japanese UI gothic face, in full-width letters
    SHIFTJIS_CHARSET,
    -12,
};

// Unlocks a locked global memory block when it goes out of scope.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
    ~GlobalLockGuard() {
        if (data_) GlobalUnlock(block_);
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    void* data() const { return data_; }

private:
    HGLOBAL block_;
    void* data_;
};

// Makes a press of the button while a run is in progress start nothing: the
// spooler commands and message boxes let clicks through mid-run.
class RunGuard {
public:
    explicit RunGuard(bool& running) : running_(running) { running_ = true; }
    ~RunGuard() { running_ = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& running_;
};

// The run as the window shows it: the progress bar, the status label, the
// animation, message boxes, and the lists rebuilt by discovery.
class FormReporter : public RemovalReporter {
public:
    explicit FormReporter(TForm1& form) : form_(form) {}
    void Progress(int position) override { form_.ProgressBar1->SetPosition(position); }
    void Status(const std::string& text) override { form_.lblSt->SetCaption(text); }
    void Animation(bool playing) override {
        // Plays the clip from frame 14 on; stopped, it stands on frame 1.
        form_.Animate1->SetStartFrame(playing ? 14 : 1);
        form_.Animate1->SetActive(playing);
    }
    void Message(const std::string& text) override { ShowMessage(text); }
    void PrintersChanged() override {
        form_.lstPList->Items.Clear();
        form_.lstDList->Items.Clear();
        form_.FormCreate(nullptr);
    }

private:
    TForm1& form_;
};

// The hidden memo memWK as the buffer the setup information files are read into.
class MemoTextBuffer : public InfTextBuffer {
public:
    explicit MemoTextBuffer(TMemo& memo) : memo_(memo) {}
    void LoadFromFile(const std::string& fileName) override { memo_.Lines.LoadFromFile(fileName); }
    std::string Text() const override { return memo_.Text(); }

private:
    TMemo& memo_;
};

}  // namespace

TForm1::TForm1() : TForm(kForm1Description) {
    // Created in the order of the form description: a later control lies above
    // an earlier one, so lstPList covers lstDList, which has the same place.
    lblSt = Add<TLabel>(TBounds{85, 8, 38, 12}, ":-----", /*bold=*/true);
    Label1 = Add<TLabel>(TBounds{8, 8, 71, 12}, "Delete Priters");
    lstDList = Add<TListBox>(TBounds{8, 24, 257, 89}, 12);
    Animate1 = Add<TAnimate>(TBounds{96, 50, 304, 60});
    Button1 = Add<TButton>(TBounds{272, 24, 129, 25}, "Driver UnInstall");
    ProgressBar1 = Add<TProgressBar>(TBounds{10, 120, 391, 25}, 0, 100, 1, /*smooth=*/true);
    memWK = Add<TMemo>(TBounds{216, 24, 41, 33}, "memWK", /*visible=*/false);
    lstPList = Add<TListBox>(TBounds{8, 24, 257, 89}, 12);
    ApplyTabOrder({Button1, memWK, lstPList, lstDList});

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
}

bool IsFamilyDriver(const std::string& driverName) {
    return Sysutils::AnsiPos("QAL ", driverName) > 0 || Sysutils::AnsiPos("QEM ", driverName) > 0;
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    TPrinter* printer = Printer();
    printer->Refresh();
    // The count is read again for each index; the list does not change within a run.
    for (int i = 0; i <= static_cast<int>(printer->Printers().size()) - 1; ++i) {
        const std::string printerName = printer->Printers()[static_cast<size_t>(i)];
        try {
            std::string driverName;
            if (GetPrinterDriverName(printerName, driverName) != 0) continue;
            if (!IsFamilyDriver(driverName)) continue;
            const int added = lstPList->Items.Add(printerName);
            try {
                lstDList->Items.Add(driverName);
            } catch (...) {
                // Keep the two lists parallel: entry i of each is about one printer.
                lstPList->Items.Delete(added);
                throw;
            }
            lstPList->SetItemIndex(0);
        } catch (const Exception& e) {
            lblSt->SetCaption("Initialize" ":Run Time Error<" + e.Message() + ">");
        }
    }
}

void TForm1::Button1Click(TObject* /*Sender*/) {
    if (removalRunning_) return;
    RunGuard guard(removalRunning_);
    RemovalLock lock;
    if (!lock.Held()) {
        ShowMessage(kAnotherRemovalRunning);
        return;
    }

    // The selected printer is taken once: clicks on the list during the run
    // do not change what it works on.
    RemovalRequest request;
    const int selected = lstPList->ItemIndex();
    if (selected != -1) request.printers.push_back({lstPList->Items[selected], lstDList->Items[selected]});
    request.listedCount = lstPList->Items.Count();

    FormReporter reporter(*this);
    MemoTextBuffer textBuffer(*memWK);
    RunRemoval(request, reporter, textBuffer);
}

std::vector<FamilyPrinter> ListFamilyPrinters() {
    std::vector<FamilyPrinter> family;
    TPrinter* printer = Printer();
    printer->Refresh();
    for (const std::string& printerName : printer->Printers()) {
        std::string driverName;
        if (GetPrinterDriverName(printerName, driverName) == 0 && IsFamilyDriver(driverName))
            family.push_back({printerName, driverName});
    }
    return family;
}

int GetPrinterDriverName(const std::string& printerName, std::string& driverName) {
    try {
        PRINTER_DEFAULTSA defaults{};
        UniquePrinterHandle printer;
        if (!OpenPrinterA(const_cast<LPSTR>(printerName.c_str()), printer.put(), &defaults)) return -9;

        DWORD size = 0;
        GetPrinterA(printer.get(), 2, nullptr, 0, &size);

        UniqueGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
        if (!block) return -6;
        GlobalLockGuard lock(block.get());
        if (!lock.data()) return -1;

        if (!GetPrinterA(printer.get(), 2, static_cast<LPBYTE>(lock.data()), size, &size)) {
            // A record that was only partly filled for lack of room still
            // carries whatever pointers it holds.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return -6;
        }
        // A block smaller than the record cannot hold its driver-name pointer.
        if (GlobalSize(block.get()) < sizeof(PRINTER_INFO_2A)) return -1;
        const auto* info = static_cast<const PRINTER_INFO_2A*>(lock.data());
        if (!info->pDriverName) return -1;
        driverName = info->pDriverName;
        return 0;
    } catch (...) {
        return -1;
    }
}
