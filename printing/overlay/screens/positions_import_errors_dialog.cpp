#include "printing/overlay/screens/positions_import_errors_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "printing/overlay/positions_workbook.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

PositionsImportErrorsDialog::PositionsImportErrorsDialog(const std::vector<std::string>& errors, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq("لم يُستورد شيء"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(trq("لم يُستورد شيء"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    root->addWidget(title);
    auto* intro = new QLabel(trq("في الملف أخطاء، والاستيراد كله أو لا شيء — صحّحها في إكسل ثم أعد الاستيراد:"));
    intro->setWordWrap(true);
    intro->setFixedWidth(520);
    root->addWidget(intro);

    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFixedWidth(540);
    area->setMaximumHeight(420);
    area->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    for (const std::string& line : importErrorLines(errors)) {
        auto* label = new QLabel(trq(line));
        label->setWordWrap(true);
        label->setFixedWidth(520);
        label->setStyleSheet("color: #9A3B2E;");
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addWidget(label);
        lines_.push_back(label);
    }
    list->addStretch();
    area->setWidget(body);
    root->addWidget(area);

    ok_ = new QPushButton(trq("حسناً"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    root->addLayout(buttons);
}

void showImportErrors(QWidget* context, const std::vector<std::string>& errors) {
    PositionsImportErrorsDialog dialog(errors, context ? context->window() : nullptr);
    dialog.exec();
}

}  // namespace tesvar
