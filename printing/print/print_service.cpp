/*
 * Keeps one DirectPrinter for the whole process, built over CUPS on first use and replaceable at
 * run time. A mutex guards the stored pointer.
 */
#include "printing/print/print_service.h"

#include <mutex>

#include "access/audit/audit_log.h"
#include "printing/print/cups_backend.h"

namespace tesvar {

namespace {

std::mutex serviceMutex;
std::shared_ptr<DirectPrinter>& current() {
    static std::shared_ptr<DirectPrinter> printer;
    return printer;
}

}  // namespace

std::shared_ptr<DirectPrinter> sharedDirectPrinter() {
    std::lock_guard lock(serviceMutex);
    if (!current())
        current() = std::make_shared<DirectPrinter>(std::make_shared<CupsBackend>(), [](std::string_view action, std::string_view details) {
            writeAuditLog(action, AuditFields{.details = std::string(details)});
        });
    return current();
}

// The reference holds no share of ownership: it stays valid only while the stored pointer, or
// another owner, keeps this printer.
DirectPrinter& directPrinter() { return *sharedDirectPrinter(); }

void setDirectPrinter(std::shared_ptr<DirectPrinter> printer) {
    std::lock_guard lock(serviceMutex);
    current() = std::move(printer);
}

}  // namespace tesvar
