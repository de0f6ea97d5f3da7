#pragma once
// The shift's dialogs: the open-shift question, the shift close, the shift details and the day report.
// Each reads through ShiftService; the summaries load on a worker after the first frame (a day of a large
// file takes a while) and a failed load shows its error and a retry.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QDialog>

#include "pos/shifts/shift_service.h"
#include "pos/shifts/screens/report_dialog_frame.h"

class QLineEdit;
class QLabel;
class QPushButton;

namespace tesvar {

// The day report covers the company's whole day, every desk's invoices; the till's button and the report say so.
inline constexpr std::string_view kCompanyDayReportTitle = "تقرير يومية المنشأة";
inline constexpr std::string_view kCompanyDayButton = "يومية المنشأة";

class FigureTag;

class OpenShiftDialog : public QDialog {
    Q_OBJECT
public:
    OpenShiftDialog(QColor colour, const std::optional<PosShift>& last, const std::string& terminal,
                    const std::string& cashier, const std::string& nowText, QWidget* parent = nullptr);
    QLineEdit* cashField() const { return field_; }
    QLabel* hint() const { return hint_; }
    // The cash typed (commas and Arabic-Indic digits allowed), 0 when it is no number.
    double cash() const;

private:
    QLineEdit* field_ = nullptr;
    QLabel* hint_ = nullptr;
};

// Shows the open-shift dialog and yields its cash.
std::optional<double> showOpenShiftDialog(QWidget* context, QColor colour, const std::optional<PosShift>& last,
                                          const std::string& terminal, const std::string& cashier);
// The same question over a till's screen, window-modal and not waited for (the screen's events go on and
// nothing nests an event loop): `done` gets the cash of «بدء الوردية», or none for «لاحقاً», Escape or a
// closed dialog, which open no shift. Nothing is asked, and `done` is dropped, once the screen is gone.
void askOpeningCashOver(QWidget* screen, QColor colour, const std::optional<PosShift>& last, const std::string& terminal,
                        const std::string& cashier, std::function<void(std::optional<double>)> done);

class ShiftCloseDialog : public ReportDialogFrame {
    Q_OBJECT
public:
    ShiftCloseDialog(ShiftService& service, PosShift shift, ReportFrameSetup setup, QWidget* parent = nullptr);

    // Loads the summary (the dialog opens busy); errors show with the retry.
    void loadSummary();
    // The confirm button: refuses a counted cash that is no number, closes the shift, reports an error.
    void confirmShiftClose();
    bool closedShift() const { return closed_; }
    bool closing() const { return closing_; }
    const PosShift& shift() const { return shift_; }
    QLineEdit* countedField() const { return counted_; }
    QLineEdit* noteField() const { return note_; }
    QPushButton* confirmButton() const { return confirm_; }
    FigureTag* differenceTag() const { return difference_; }
    double expectedCash() const { return expectedCashOf(shift_, summary_); }

private:
    void refresh();
    ReportInput reportInput() const;

    ShiftService& service_;
    PosShift shift_;
    std::optional<ShiftSummary> summary_;
    bool loadingSummary_ = true;
    bool summaryRequested_ = false;
    bool closing_ = false;
    bool closed_ = false;
    QWidget* strip_ = nullptr;
    FigureTag* expected_ = nullptr;
    FigureTag* difference_ = nullptr;
    QLineEdit* counted_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

class ShiftDetailsDialog : public ReportDialogFrame {
    Q_OBJECT
public:
    ShiftDetailsDialog(ShiftService& service, PosShift shift, ReportFrameSetup setup, QWidget* parent = nullptr);
    void loadSummary();

private:
    ShiftService& service_;
    PosShift shift_;
};

class DailySalesReportDialog : public ReportDialogFrame {
    Q_OBJECT
public:
    DailySalesReportDialog(ShiftService& service, ReportFrameSetup setup, std::string today, QWidget* parent = nullptr);
    const std::string& date() const { return date_; }
    void setDate(const std::string& date);
    void reloadDailySalesReport();
    void pickDailyReportDate();

private:
    ShiftService& service_;
    std::string date_;
    QPushButton* dateButton_ = nullptr;
};

}  // namespace tesvar
