// The removal run, one routine for the window and the console program. They
// differ only in how they show what happens (RemovalReporter) and where the
// setup information files are read into (InfTextBuffer).
#pragma once

#include <string>
#include <vector>

#include "removal/InfCleanup.h"
#include "removal/RemovalPlan.h"

struct FamilyPrinter {
    std::string name;    // as the spooler lists it
    std::string driver;  // its driver, a family driver
};

// How a run shows what happens. Every call comes from the run's thread.
class RemovalReporter {
public:
    virtual ~RemovalReporter() = default;
    virtual void Progress(int position) = 0;  // 0 to 100
    virtual void Status(const std::string& text) = 0;
    virtual void Animation(bool playing) = 0;
    // A text the user must see; the run goes on when this returns.
    virtual void Message(const std::string& text) = 0;
    // The printers changed: whatever lists them must list them again.
    virtual void PrintersChanged() = 0;
};

struct RemovalRequest {
    // The printers to remove, in order; none means nothing was selected.
    std::vector<FamilyPrinter> printers;
    // The family printers there were when the run began, those to remove
    // included. The driver and the family's files go only when it equals
    // the number of printers removed.
    int listedCount = 0;
};

// Where a run ended, one entry per row of its table of ends.
enum class RemovalEnd {
    NotSelected,             // "Error:Not selected"; nothing changed
    SetupApiNotLoaded,       // nothing changed
    SetupApiEntryMissing,    // nothing changed
    PrinterDeletionRefused,  // "Error:Delete Printer->": that printer stays
    OtherPrintersRemain,     // the printers and their data went; the driver stays
    DriverDeletionRefused,   // "Error:Delete PrinterDriver": nothing swept
    SpoolerNotStopped,       // "Spooler Stop Error(2)": nothing swept
    Complete,
};

// A message of a run that went on after it.
struct RemovalWarning {
    std::string message;  // as the user was shown it
    std::string subject;  // the setup information file it is about, or ""
};

struct RemovalOutcome {
    RemovalEnd end = RemovalEnd::NotSelected;
    std::vector<RemovalWarning> warnings;  // spooler commands that failed, refused uninstalls
};

// Runs a removal. An error of the class library raised on the way (a setup
// information file that cannot be read) ends it there and travels on to the
// caller; the closing steps do not run then.
RemovalOutcome RunRemoval(const RemovalRequest& request, RemovalReporter& reporter,
                          InfTextBuffer& textBuffer);

// What RunRemoval would delete now, in its order, without changing anything:
// the printers, each one's registry branch and data folder, and when no
// family printer would remain, the drivers, the installed files and the
// family's setup information files ("setup-information", by name; a file
// that cannot be read shows as "unreadable").
RemovalPlan PlanRemoval(const RemovalRequest& request, InfTextBuffer& textBuffer);
