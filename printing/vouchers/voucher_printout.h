#pragma once
// The printed receipt voucher ("سند قبض") or payment voucher ("سند صرف") of the general ledger, and the
// pieces it shares with the grouped vouchers' printout: the framed title, label and value lines, the
// signature captions and the created-by footer. It follows the interface language through the frame's text().

#include <string>
#include <vector>

#include "printing/report/report_frame.h"

namespace tesvar {

struct CashVoucherPrint {
    bool isReceipt = true;
    std::string number;  // empty: not saved yet
    std::string date;
    double amount = 0;
    std::string partyAccount;  // "code - name"
    std::string cashAccount;
    std::string description;
    double cashDiscount = 0;
    std::string commercialReg;
    std::string createdBy;
};

// The translated title, bold 13, in a box with a 0.9 border, 34 at the sides and 5 above and below, centred.
Element printoutTitle(const ReportFrameContext& context, const std::string& title, double width);
// The translated label and ":" in a column of the label width, then the value; 3 below.
Element labelValueLine(const ReportFrameContext& context, const std::string& label, const std::string& value,
                       double width, double labelWidth = 92, bool boldValue = true);
// A line of the voucher: a 150 wide label column, the value bold and underlined, 9 below.
Element voucherLine(const ReportFrameContext& context, const std::string& label, const std::string& value, double width);
// The captions side by side, bold 11, underlined; 34 above.
Element signatureCaptionsRow(const ReportFrameContext& context, const std::vector<std::string>& captions, double width);
// "أنشأه: name" at the start (left out without a name) and "طُبع في yyyy-MM-dd" at the end, 9 grey; 14 above.
Element printedByFooter(const ReportFrameContext& context, const std::string& userName, double width);

// The whole voucher, top to bottom.
Element voucherPrintout(const ReportFrameContext& context, const CashVoucherPrint& voucher, double width);
// The frame around it: one A4 page of 620, the voucher as its content.
ReportPageLayout voucherPrintoutLayout(const CashVoucherPrint& voucher);
// "سند قبض" or "سند صرف", a blank and the number, trimmed.
std::string voucherPrintTitle(const CashVoucherPrint& voucher);

}  // namespace tesvar
