// The main window: the family printer list, the button that removes the
// selected printer, and the controls that report a removal.
#pragma once

#include <string>
#include <vector>

#include "removal/RemovalRun.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

class TForm1 : public TForm {
public:
    TForm1();

    // Controls, declared in the order of the form description.
    TLabel* lblSt;             // status text
    TButton* Button1;          // starts a removal
    TLabel* Label1;
    TProgressBar* ProgressBar1;
    TMemo* memWK;              // hidden text buffer for reading setup information files
    TAnimate* Animate1;
    TListBox* lstPList;        // family printers; the list the user sees
    TListBox* lstDList;        // their driver names, entry for entry; never visible

    // OnCreate: appends every family printer of the spooler to the lists.
    void FormCreate(TObject* Sender);
    // OnClick of Button1: removes the selected printer (and, for the last
    // family printer, the driver and the family's files).
    void Button1Click(TObject* Sender);

private:
    bool removalRunning_ = false;  // a press during a run starts nothing
};

extern TForm1* Form1;

// The driver name of a printer: 0 and `driverName` set, or -9 (the printer
// cannot be opened), -6 (no memory for its record, or reading it failed),
// -1 (any other failure, or no driver name); `driverName` is untouched then.
int GetPrinterDriverName(const std::string& printerName, std::string& driverName);

// True when the driver name holds a family token ("QAL ", then "QEM ").
bool IsFamilyDriver(const std::string& driverName);

// Every printer of the spooler whose driver is a family driver, in the
// spooler's order: what discovery lists, for callers without the window.
std::vector<FamilyPrinter> ListFamilyPrinters();
