// The printer object: the list of printer names that the spooler reports,
// built on first read and kept until the next Refresh.
#pragma once

#include <string>
#include <vector>

class TPrinter {
public:
    TPrinter() = default;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Drops the list: the next read enumerates the spooler again.
    void Refresh();

    // Local printers and printer connections (EnumPrintersA, flags 6,
    // level 4) in the spooler's order; empty when the enumeration fails.
    const std::vector<std::string>& Printers();

private:
    std::vector<std::string> printers_;
    bool built_ = false;
};

TPrinter* Printer();
