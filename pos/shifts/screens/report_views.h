#pragma once
// The two views of a shift or day report (the 80 mm receipt and the A4 page), the paper choice buttons and
// the coloured figure tag of the shift close dialog. The receipt view is what the receipt printer prints,
// so both are drawn in Noto Sans Arabic, named explicitly, never left to the system's font choice.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "pos/shifts/shift_report.h"

class QLabel;

namespace tesvar {

inline constexpr const char* kReportFontFamily = "Noto Sans Arabic";

class ReportThermalLayout : public QWidget {
    Q_OBJECT
public:
    explicit ReportThermalLayout(const ReportInput& input, QWidget* parent = nullptr);
    const std::vector<ReceiptRow>& rows() const { return rows_; }

private:
    std::vector<ReceiptRow> rows_;
};

class ReportA4Layout : public QWidget {
    Q_OBJECT
public:
    explicit ReportA4Layout(const ReportInput& input, QWidget* parent = nullptr);
};

class PaperChoiceButton : public QPushButton {
    Q_OBJECT
public:
    PaperChoiceButton(const QString& label, QColor accent, QWidget* parent = nullptr);
    void setSelected(bool selected);

private:
    QColor accent_;
};

class FigureTag : public QFrame {
    Q_OBJECT
public:
    FigureTag(const std::string& label, const std::string& value, QColor colour, QWidget* parent = nullptr);
    void setFigure(const std::string& label, const std::string& value, QColor colour);
    QString shownText() const;

private:
    QLabel* text_ = nullptr;
};

// The view laid out at its own width and drawn at the pixel ratio, on white.
QImage captureView(QWidget* view, double pixelRatio = 3);
// The view as the direct printer captures it.
struct ViewCapture;
ViewCapture viewCaptureOf(QWidget* view);

}  // namespace tesvar
