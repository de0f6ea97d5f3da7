#pragma once
// The print preview of a printout already cut into pages (a report, a statement, a voucher): the pages one
// under the other, and the actions print, WhatsApp (when the module is on) and export PDF. The PDF is the
// pages' own element trees painted on the PDF writer, so its text is real text.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "printing/layout/elements.h"
#include "printing/render/pdf_output.h"
#include "printing/report/report_frame.h"
#include "printing/screens/print_outputs.h"
#include "printing/vouchers/voucher_printout.h"
#include "printing/vouchers/voucher_sheet.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tesvar {

// A widget that paints one page's element tree, scaled down to its width.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(Element page, QWidget* parent = nullptr);
    const Element& page() const { return page_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Element page_;
};

class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    PrintPreviewDialog(std::string title, std::vector<Element> pages, bool landscape, PaperSize paper,
                       std::shared_ptr<const LedgerSettings> settings, std::shared_ptr<PrintOutputs> outputs,
                       QWidget* parent = nullptr);

    // The PDF of the pages for the paper, turned with landscape.
    QByteArray buildPreviewPdf() const;
    void exportPdf();
    void sendByWhatsApp();
    void print();

    bool busy() const { return busy_; }
    const std::vector<Element>& pages() const { return pages_; }
    std::vector<PageView*> pageViews() const { return views_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* whatsappButton() const { return whatsapp_; }  // null when the module is off
    QPushButton* exportButton() const { return export_; }
    QLabel* paperLabel() const { return paper_; }
    QLabel* titleLabel() const { return title_; }
    // What the last action showed, for tests and the status line.
    const std::string& lastToast() const { return lastToast_; }

private:
    void setBusy(bool busy);
    void toast(const std::string& text, bool error);

    std::string titleText_;
    std::vector<Element> pages_;
    bool landscape_;
    PaperSize paperSize_;
    std::shared_ptr<const LedgerSettings> settings_;
    std::shared_ptr<PrintOutputs> outputs_;
    bool busy_ = false;
    std::string lastToast_;
    std::vector<PageView*> views_;
    QLabel* title_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* whatsapp_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* paper_ = nullptr;
};

// "A4", "A5", "حراري 80 مم", "حراري 58 مم", "ملصق", "مقاس مخصص".
std::string paperLabelText(PaperSize paper);

// What the report printouts read: the company settings, the logo file, today's date and the outputs.
struct ReportPrintEnv {
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    std::function<std::optional<std::string>()> logoPath;  // none: no logo
    std::function<std::string()> today;                    // none: todayIsoDate
    std::shared_ptr<PrintOutputs> outputs;                 // none: printOutputs()
};

// The paper a layout prints on: the given one, else the report paper setting; a narrow layout keeps a
// receipt roll and turns anything else into 80 mm; a layout that is not narrow turns rolls into A4.
PaperSize reportPrintPaper(const ReportPageLayout& layout, std::optional<PaperSize> paper, const LedgerSettings& settings);
// The frame context of the env: settings, today, the logo decoded once, the interface language.
ReportFrameContext reportFrameContext(const ReportPrintEnv& env);

// Cuts the layout into pages and opens the preview on them (not modal; deleted when closed). None when the
// screen went away meanwhile.
PrintPreviewDialog* openReportPrintDialog(QWidget* context, const ReportPageLayout& layout, const std::string& title,
                                          std::optional<PaperSize> paper, const ReportPrintEnv& env);
PrintPreviewDialog* printReport(QWidget* context, const PrintableReport& report, const ReportPrintEnv& env);
// A voucher on A4 under its title ("سند قبض" or "سند صرف" and the number).
PrintPreviewDialog* printCashVoucher(QWidget* context, const CashVoucherPrint& voucher, const ReportPrintEnv& env);
// A journal as a voucher sheet on the report paper (never a receipt roll).
PrintPreviewDialog* printVoucherSheet(QWidget* context, const VoucherSheet& sheet, const ReportPrintEnv& env);

}  // namespace tesvar

#include "ui/widgets/state/dataset_view.h"

namespace tesvar {
// The dataset report viewer's printout in the report frame: its title, period, columns, rows and totals row.
PrintableReport printableReportOf(const TabularReportPrintout& printout);
// What fills the viewer's printReport service.
PrintPreviewDialog* printTabularReport(QWidget* context, const TabularReportPrintout& printout, const ReportPrintEnv& env);
}  // namespace tesvar
