/*
 * Enumerates the spooler's printers once and keeps the names until Refresh drops them; Printer
 * hands out one shared object.
 */
#include "vcl/Printers.h"

#include <vector>

#include <windows.h>
#include <winspool.h>

void TPrinter::Refresh() {
    printers_.clear();
    built_ = false;
}

const std::vector<std::string>& TPrinter::Printers() {
    if (built_) return printers_;
    // Set before enumerating, so a failed enumeration is kept as an empty list until Refresh.
    built_ = true;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // This first call passes no buffer and only learns the size needed.
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0) return printers_;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &returned)) return printers_;
    const auto* records = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        printers_.emplace_back(records[i].pPrinterName ? records[i].pPrinterName : "");
    return printers_;
}

TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
