#include "health/lab/screens/radiology_screen.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/lab/screens/lab_printouts.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kRadiologyAccent(0x2E, 0x6F, 0x95);

QPlainTextEdit* radTextArea(const std::string& placeholder, int lines, const std::string& text, bool readOnly) {
    auto* edit = new QPlainTextEdit(QString::fromStdString(text));
    edit->setPlaceholderText(trq(placeholder));
    edit->setAccessibleName(trq(placeholder));
    edit->setReadOnly(readOnly);
    // Findings and impressions are written in English, left to right.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    return edit;
}

}  // namespace

RadiologyReportDialog::RadiologyReportDialog(HealthContext context, DatabaseLocation location, RadReportView view, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), location_(std::move(location)), view_(std::move(view)),
      verified_(view_.report.status == "verified") {
    pickFile = [this]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, trq("إرفاق صورة"), {},
                                                          QStringLiteral("images (*.jpg *.jpeg *.png *.bmp *.dcm *.pdf)"));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    showFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    setWindowTitle(qs(tesvar::tr("تقرير ") + view_.row.serviceName + " — " + view_.row.patientName));
    setMinimumWidth(640);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    if (!verified_ && !view_.templates.empty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq("من قالب")));
        templates_ = new QComboBox;
        templates_->addItem(QString());
        for (const RadTemplate& t : view_.templates) templates_->addItem(QString::fromStdString(t.name));
        connect(templates_, &QComboBox::activated, this, [this](int index) {
            if (index > 0) applyTemplate(static_cast<std::size_t>(index - 1));
        });
        row->addWidget(templates_, 1);
        column->addLayout(row);
    }
    findings_ = radTextArea("الوصف", 8, view_.report.findings, verified_);
    impression_ = radTextArea("الخلاصة", 3, view_.report.impression, verified_);
    column->addWidget(new QLabel(trq("الوصف")));
    column->addWidget(findings_);
    column->addWidget(new QLabel(trq("الخلاصة")));
    column->addWidget(impression_);
    auto* imagesRow = new QHBoxLayout;
    auto* caption = new QLabel(trq("الصور"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    imagesRow->addWidget(caption);
    imagesRow->addStretch();
    if (!verified_) {
        auto* attachButton = new QPushButton(kitIcon("file-plus"), trq("إرفاق صورة"));
        attachButton->setFlat(true);
        connect(attachButton, &QPushButton::clicked, this, &RadiologyReportDialog::attach);
        imagesRow->addWidget(attachButton);
    }
    column->addLayout(imagesRow);
    auto* chipsBox = new QWidget;
    chips_ = new QHBoxLayout(chipsBox);
    chips_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chipsBox);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto addButton = [&](const char* text, bool filled, auto slot) {
        auto* b = new QPushButton(trq(text));
        b->setProperty("arabic", QString::fromUtf8(text));
        if (filled) b->setStyleSheet(filledButtonStyle(kRadiologyAccent));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        buttons_.push_back(b);
    };
    addButton("إغلاق", false, [this] { reject(); });
    if (verified_) {
        addButton("طباعة", true, [this] { print(); });
    } else {
        addButton("حفظ", false, [this] { save(); });
        if (mayVerify()) addButton("حفظ واعتماد", true, [this] { saveAndVerify(); });
    }
    outer->addLayout(buttons);
    drawImages();
}

QPushButton* RadiologyReportDialog::button(const std::string& arabic) const {
    for (QPushButton* b : buttons_)
        if (b->property("arabic").toString().toStdString() == arabic) return b;
    return nullptr;
}

void RadiologyReportDialog::applyTemplate(std::size_t index) {
    if (verified_ || index >= view_.templates.size()) return;
    findings_->setPlainText(QString::fromStdString(view_.templates[index].findings));
    impression_->setPlainText(QString::fromStdString(view_.templates[index].impression));
}

void RadiologyReportDialog::save() {
    ++running_;
    runWithFeedback(
        this,
        [context = context_, id = view_.report.id, f = findings_->toPlainText().toStdString(), i = impression_->toPlainText().toStdString()] {
            RadiologyService(context).saveRadReport(id, f, i, context.userId);
        },
        tesvar::tr("حُفظ التقرير"), std::function<void(bool)>([this](bool) { --running_; }));
}

void RadiologyReportDialog::saveAndVerify() {
    ++running_;
    runWithFeedback(
        this,
        [context = context_, id = view_.report.id, f = findings_->toPlainText().toStdString(), i = impression_->toPlainText().toStdString()] {
            RadiologyService service(context);
            service.saveRadReport(id, f, i, context.userId);
            service.verifyRadReport(id, context.userId);
        },
        tesvar::tr("اعتُمد التقرير"), std::function<void(bool)>([this](bool ok) {
            --running_;
            if (ok) accept();
        }));
}

void RadiologyReportDialog::attach() {
    if (verified_) return;
    const auto picked = pickFile ? pickFile() : std::nullopt;
    if (!picked) return;
    ++running_;
    runWithFeedback(
        this,
        [context = context_, location = location_, id = view_.report.id, file = *picked] {
            return RadiologyService(context, location).attachRadImage(id, file, pickedFileName(file.string()));
        },
        {}, std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> added) {
            --running_;
            if (added) reloadImages();
        }));
}

void RadiologyReportDialog::removeImage(std::size_t index) {
    if (verified_ || index >= view_.images.size()) return;
    ++running_;
    runWithFeedback(
        this, [context = context_, id = view_.images[index].id] { RadiologyService(context).deleteRadImage(id); }, {},
        std::function<void(bool)>([this](bool) {
            --running_;
            reloadImages();
        }));
}

void RadiologyReportDialog::openImage(std::size_t index) {
    if (index >= view_.images.size()) return;
    ++running_;
    std::function<std::optional<std::filesystem::path>()> work = [context = context_, location = location_, image = view_.images[index]] {
        return RadiologyService(context, location).radImageLocalPath(image);
    };
    runInBackground<std::optional<std::filesystem::path>>(
        this, std::move(work), [this](ActionOutcome<std::optional<std::filesystem::path>> outcome) {
            --running_;
            if (outcome.failure || !*outcome.value) {
                showToast(this, tesvar::tr(std::string(kFileUnavailable)), true);
                return;
            }
            if (showFile) showFile(**outcome.value);
        });
}

void RadiologyReportDialog::reloadImages() {
    ++running_;
    std::function<std::vector<RadImage>()> work = [context = context_, id = view_.report.id] {
        return RadiologyService(context).listRadImages(id);
    };
    runInBackground<std::vector<RadImage>>(this, std::move(work), [this](ActionOutcome<std::vector<RadImage>> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        view_.images = std::move(*outcome.value);
        drawImages();
    });
}

void RadiologyReportDialog::print() {
    ++running_;
    std::function<RadReportContent()> work = [context = context_, location = location_, view = view_] {
        RadiologyService service(context, location);
        RadReportContent content;
        content.companyName = labCompanyName(*context.settings);
        content.row = view.row;
        if (const auto report = service.radReportById(view.report.id)) {
            content.findings = report->findings;
            content.impression = report->impression;
        }
        content.images = service.printableRadImages(view.report.id);
        return content;
    };
    runInBackground<RadReportContent>(this, std::move(work), [this](ActionOutcome<RadReportContent> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        print_ = printRadReport(this, *outcome.value);
    });
}

void RadiologyReportDialog::drawImages() {
    clearLayout(chips_);
    for (std::size_t i = 0; i < view_.images.size(); ++i) {
        auto* chip = new QFrame;
        chip->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(6, 2, 6, 2);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("file-description", kRadiologyAccent).pixmap(16, 16));
        line->addWidget(icon);
        auto* title = new QToolButton;
        title->setText(QString::fromStdString(view_.images[i].title));
        title->setAutoRaise(true);
        title->setObjectName(QStringLiteral("openImage"));
        connect(title, &QToolButton::clicked, this, [this, i] { openImage(i); });
        line->addWidget(title);
        if (!verified_) {
            auto* remove = new QToolButton;
            remove->setIcon(kitIcon("x"));
            remove->setToolTip(trq("إزالة"));
            remove->setObjectName(QStringLiteral("removeImage"));
            connect(remove, &QToolButton::clicked, this, [this, i] { removeImage(i); });
            line->addWidget(remove);
        }
        chips_->addWidget(chip);
    }
    chips_->addStretch();
}

// ---------------------------------------------------------------------------------------------------------

RadiologyScreen::RadiologyScreen(HealthContext context, DatabaseLocation location, QWidget* parent)
    : OrderWorklistScreen(std::move(context), OrderWorklistKind::radiology, parent), location_(std::move(location)) {}

void RadiologyScreen::openOrder(std::size_t index) {
    if (index >= rows().size()) return;
    const OrderWorkRow row = rows()[index];
    ++running_;
    runWithFeedback(
        this,
        [context = context(), row] {
            RadiologyService service(context);
            RadReportView view;
            view.row = row;
            const std::int64_t id = service.ensureRadReport(row.orderId);
            if (auto report = service.radReportById(id)) view.report = *report;
            view.templates = service.listRadReportTemplates(row.serviceId);
            view.images = service.listRadImages(id);
            return view;
        },
        {}, std::function<void(std::optional<RadReportView>)>([this](std::optional<RadReportView> view) {
            --running_;
            if (!view) return;
            dialog_ = new RadiologyReportDialog(context(), location_, std::move(*view), this);
            dialog_->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog_, &QDialog::finished, this, [this] { reload(); });
            dialog_->open();
        }));
}

void RadiologyScreen::addRowButtons(QHBoxLayout* line, std::size_t i) {
    auto* open = new QPushButton(trq("التقرير"));
    open->setObjectName(QStringLiteral("openReport"));
    connect(open, &QPushButton::clicked, this, [this, i] { openOrder(i); });
    line->addWidget(open);
}

}  // namespace tesvar
