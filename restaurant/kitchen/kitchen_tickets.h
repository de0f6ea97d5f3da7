#pragma once
// Kitchen tickets: where each order line is printed (the nearest item group up the tree that has a printer
// decides the printer and the section name), one ticket per printer, and the printing of each ticket through
// the process's direct printer: the drawn ticket straight to the printer, else the same picture as a 72 mm
// PDF to the printer, else (no printer for the section) the print dialog.
//
// A ticket counts only when the print system says it printed. The result names, per ticket, whether it
// printed and which of the given lines it carried, so the caller marks as sent only what the kitchen got.
// A printer id is only data handed to the print system; a stored id that is no destination is "missing".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "access/settings/settings_store.h"
#include "accounting/posting/trade_document.h"
#include "core/dates/dates.h"

namespace tesvar {

class DataGateway;
class DirectPrinter;
struct ViewCapture;

// "printer.group.7" and "printer.group.7.name".
std::string sectionPrinterKey(std::int64_t groupId);
std::string sectionPrinterNameKey(std::int64_t groupId);

// Each group's parent (none for a group at the top).
using KitchenGroupParents = std::map<std::int64_t, std::optional<std::int64_t>>;

struct KitchenSection {
    std::int64_t groupId = 0;
    std::string printer;  // empty: no group up the tree has one
    bool operator==(const KitchenSection&) const = default;
};
// Walks up from the group to the first one with a printer. A cycle ends the walk at the repeated group, a
// parent that is not a known group ends it too; without a printer the section is the starting group.
KitchenSection resolveKitchenSection(std::int64_t groupId, const KitchenGroupParents& parents,
                                     const SettingsMap& settings);

// A line as routed: its position in the lines given to the routing, and the line.
struct RoutedKitchenLine {
    std::size_t index = 0;
    DocumentLine line;
};
// Section name → lines, and printer → sections, both in the order of first appearance.
using KitchenSectionLines = std::vector<std::pair<std::string, std::vector<RoutedKitchenLine>>>;
using KitchenRouting = std::vector<std::pair<std::string, KitchenSectionLines>>;

KitchenRouting groupLinesByPrinter(const std::vector<DocumentLine>& lines,
                                   const std::map<std::int64_t, std::int64_t>& groupOfItem,
                                   const KitchenGroupParents& parents,
                                   const std::map<std::int64_t, std::string>& groupNames, const SettingsMap& settings);

struct KitchenTicketHeader {
    std::string number;
    bool isInvoice = false;  // a checkout of lines never sent: "رقم الفاتورة"
    std::string title;       // "صالة — طاولة 3"
    DateTime time;
    std::string note;
};
// "سفري", "توصيل" or "صالة" (in the interface language), then " — " and the table's name when there is one.
std::string kitchenTicketTitle(const std::string& orderType, const std::string& tableName);

struct KitchenTicketEntry {
    DocumentLine line;
    std::string section;
};
struct KitchenTicket {
    KitchenTicketHeader header;
    std::vector<KitchenTicketEntry> entries;
    std::string user;  // the signed-in user's full name, else the user name
};

// What became of one printer's ticket.
struct KitchenTicketResult {
    std::string printer;
    std::string sections;               // "مشروبات، حلويات"
    bool printed = false;
    bool skipped = false;               // no printer, and only tickets for printers were asked
    std::vector<std::size_t> lineIndexes;  // positions in the lines given to printKitchenTickets
};
struct KitchenPrintResult {
    std::vector<KitchenTicketResult> tickets;
    int printedCount() const;
    // The positions of the lines whose ticket printed, in order.
    std::vector<std::size_t> printedLineIndexes() const;
};

// What the order screen lends the printing: its ticket view, its print dialog and its toasts.
struct KitchenPrintHost {
    std::shared_ptr<DataGateway> gateway;
    std::function<SettingsSnapshot()> settings;
    DirectPrinter* printer = nullptr;  // none: the process's
    // Lays the ticket out off screen and gives its capture (the view stays until the next ticket or clear).
    std::function<ViewCapture(const KitchenTicket& ticket)> showTicket;
    std::function<void()> clearTicket;
    // The shown ticket drawn on white at a pixel ratio, for its PDF; none: the capture's own renderer.
    std::function<QImage(double pixelRatio)> drawTicket;
    // The print dialog for a ticket without a printer; true when it printed, false when cancelled.
    std::function<bool(const QByteArray& pdf, const std::string& jobName)> printThroughDialog;
    std::function<void(const std::string& text)> showError;
    std::string user;
};

// The messages of a ticket that did not print, for the sections of its printer.
std::string kitchenPrinterMissingText(const std::string& sections);
std::string kitchenPrinterFailedText(const std::string& sections);
std::string kitchenTicketBlankText(const std::string& sections);
std::string kitchenTicketErrorText(const std::string& sections, const std::string& error);

// Prints the lines (their unsent quantities) one ticket per printer, one after the other. Lines without an
// item still print, on the ticket without a printer. DbException "لا يوجد اتصال بقاعدة البيانات" without a
// database; every other failure is the ticket's toast, and the other tickets still print.
KitchenPrintResult printKitchenTickets(KitchenPrintHost& host, const KitchenTicketHeader& header,
                                       bool onlyWithPrinter, const std::vector<DocumentLine>& lines);

// The drawn ticket at pixel ratio 3 in black and white (white from luminance 0.72); up to 4 attempts, none
// when every attempt gave nothing or a blank picture.
std::optional<QImage> renderKitchenTicketImage(const ViewCapture& capture);
std::optional<QImage> renderKitchenTicketImage(const std::function<QImage(double pixelRatio)>& draw);
// A drawn picture in black and white (composited over white by its alpha, black under luminance 0.72) as
// one bit a pixel (black 0, white 1); none when no pixel is darker than luminance 0.94.
std::optional<QImage> kitchenMonoImage(const QImage& drawn);

}  // namespace tesvar
