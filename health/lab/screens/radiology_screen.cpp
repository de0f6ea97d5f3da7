/*
 * Builds the radiology report dialog and the worklist screen that opens it. The widgets hold only
 * what is being typed; saving, the image list, file lookups and print content come from state_,
 * which hands back work that runs with a callback. running_ goes up before such work starts and
 * down first thing in its callback. Image changes pass through reloadImages, which fetches the
 * list anew before drawImages rebuilds the chips. The worklist creates a dialog only after its
 * report has loaded, and reloads itself when that dialog finishes.
 */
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

// Computed once at program start from the radiology worklist's configuration, so the dialog's
// filled buttons and image icons take the same accent as that configuration.
const QColor kRadiologyAccent = QColor::fromRgba(orderWorklistConfig(OrderWorklistKind::radiology).accent);

// The placeholder is an Arabic text used as translation key; its translation also becomes the
// accessible name, because the visible caption is a separate label that is not tied to the field.
QPlainTextEdit* radTextArea(const std::string& placeholder, int lines, const std::string& text, bool readOnly) {
    auto* edit = new QPlainTextEdit(QString::fromStdString(text));
    edit->setPlaceholderText(trq(placeholder));
    edit->setAccessibleName(trq(placeholder));
    edit->setReadOnly(readOnly);
    // Findings and impressions are written in English, left to right.
    edit->setLayoutDirection(Qt::LeftToRight);
    // The height is fixed from the font, so longer text scrolls inside the field. With a line
    // spacing of 17 pixels, 8 lines give 8 * 17 + 16 = 152 pixels.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    return edit;
}

}  // namespace

// A dialog built for a verified report gets read-only fields, no template box, no attach button,
// and a print button in place of the save buttons. pickFile and showFile get their desktop
// defaults here, so a replacement has to be assigned after construction.
RadiologyReportDialog::RadiologyReportDialog(RadReportState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    // Read through the member: the state parameter has already been moved from by the time the
    // body runs.
    const RadReportView& view = state_.view();
    const bool locked = state_.verified();
    pickFile = [this]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, trq("إرفاق صورة"), {},
                                                          QStringLiteral("images (*.jpg *.jpeg *.png *.bmp *.dcm *.pdf)"));
        // Qt returns an empty name when the user cancels, which attach takes as nothing to do.
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    showFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    setWindowTitle(qs(tesvar::tr("تقرير ") + view.row.serviceName + " — " + view.row.patientName));
    setMinimumWidth(640);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Without templates, or on a verified report, the box is not created and templateBox() returns
    // null.
    if (!locked && !state_.templates().empty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq("من قالب")));
        templates_ = new QComboBox;
        // The empty first entry means no template, so box positions run one ahead of template
        // indexes: position 1 is template 0.
        templates_->addItem(QString());
        for (const RadTemplate& t : state_.templates()) templates_->addItem(QString::fromStdString(t.name));
        // activated fires on a user's choice, even of the entry already shown, so a template can
        // be applied again after the text was edited. Setting the index from code does not trigger
        // it.
        connect(templates_, &QComboBox::activated, this, [this](int index) {
            if (index > 0) applyTemplate(static_cast<std::size_t>(index - 1));
        });
        row->addWidget(templates_, 1);
        column->addLayout(row);
    }
    findings_ = radTextArea("الوصف", 8, view.report.findings, locked);
    impression_ = radTextArea("الخلاصة", 3, view.report.impression, locked);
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
    if (!locked) {
        auto* attachButton = new QPushButton(kitIcon("file-plus"), trq("إرفاق صورة"));
        attachButton->setFlat(true);
        connect(attachButton, &QPushButton::clicked, this, &RadiologyReportDialog::attach);
        imagesRow->addWidget(attachButton);
    }
    column->addLayout(imagesRow);
    auto* chipsBox = new QWidget;
    // The chips have a layout of their own, so drawImages can empty it without touching the
    // caption row or the text fields.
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
        // Keeps the untranslated text on the button, because button() must find it whatever
        // language the label is shown in.
        b->setProperty("arabic", QString::fromUtf8(text));
        if (filled) b->setStyleSheet(filledButtonStyle(kRadiologyAccent));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        buttons_.push_back(b);
    };
    addButton("إغلاق", false, [this] { reject(); });
    if (locked) {
        addButton("طباعة", true, [this] { print(); });
    } else {
        addButton("حفظ", false, [this] { save(); });
        if (mayVerify()) addButton("حفظ واعتماد", true, [this] { saveAndVerify(); });
    }
    outer->addLayout(buttons);
    drawImages();
}

// Returns null for a button this dialog did not create, such as the save button on a verified
// report.
QPushButton* RadiologyReportDialog::button(const std::string& arabic) const {
    for (QPushButton* b : buttons_)
        if (b->property("arabic").toString().toStdString() == arabic) return b;
    return nullptr;
}

// Replaces both fields whole, including anything already typed, and stores nothing until a save.
// An index without a template leaves the fields alone.
void RadiologyReportDialog::applyTemplate(std::size_t index) {
    const RadTemplate* chosen = state_.templateAt(index);
    if (!chosen) return;
    findings_->setPlainText(QString::fromStdString(chosen->findings));
    impression_->setPlainText(QString::fromStdString(chosen->impression));
}

// The texts are taken from the fields when the work is created, so typing on while it runs does
// not change what is saved. The dialog stays open whatever the result.
void RadiologyReportDialog::save() {
    ++running_;
    runWithFeedback(this, state_.save(findings_->toPlainText().toStdString(), impression_->toPlainText().toStdString()),
                    tesvar::tr("حُفظ التقرير"), std::function<void(bool)>([this](bool) { --running_; }));
}

void RadiologyReportDialog::saveAndVerify() {
    ++running_;
    runWithFeedback(
        this, state_.saveAndVerify(findings_->toPlainText().toStdString(), impression_->toPlainText().toStdString()),
        tesvar::tr("اعتُمد التقرير"), std::function<void(bool)>([this](bool ok) {
            --running_;
            // Closes only on success, so after a failure the typed text is still there to try
            // again. Closing emits finished, which makes the worklist reload.
            if (ok) accept();
        }));
}

void RadiologyReportDialog::attach() {
    // The button is absent on a verified report, but this method is public and can be called
    // without it.
    if (state_.verified()) return;
    const auto picked = pickFile ? pickFile() : std::nullopt;
    if (!picked) return;
    ++running_;
    runWithFeedback(this, state_.attach(*picked), {},
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> added) {
                        --running_;
                        // No id means nothing was attached, so the chips already match the list.
                        if (added) reloadImages();
                    }));
}

void RadiologyReportDialog::removeImage(std::size_t index) {
    OrderWork<void> work = state_.removeImage(index);
    // Empty work means the state has nothing to run for this index, and the counter must not be
    // raised for it.
    if (!work) return;
    ++running_;
    runWithFeedback(this, std::move(work), {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        // Reloads after a failure too, unlike attach, so the chips show what is
                        // really stored rather than what the user asked for.
                        reloadImages();
                    }));
}

void RadiologyReportDialog::openImage(std::size_t index) {
    OrderWork<std::optional<std::filesystem::path>> work = state_.localFile(index);
    if (!work) return;
    ++running_;
    runInBackground<std::optional<std::filesystem::path>>(
        this, std::move(work), [this](ActionOutcome<std::optional<std::filesystem::path>> outcome) {
            --running_;
            // A failed lookup and a lookup that found no path end in the same message. The failure
            // is tested first because the value is read only when there is none.
            if (outcome.failure || !*outcome.value) {
                showToast(this, tesvar::tr(std::string(kFileUnavailable)), true);
                return;
            }
            if (showFile) showFile(**outcome.value);
        });
}

void RadiologyReportDialog::reloadImages() {
    ++running_;
    // The ticket ties the result to this load. When finishImagesLoad does not accept it, the chips
    // stay as they are.
    RadReportState::ImagesLoad load = state_.beginImagesLoad();
    runInBackground<std::vector<RadImage>>(
        this, std::move(load.work), [this, ticket = load.ticket](ActionOutcome<std::vector<RadImage>> outcome) {
            --running_;
            if (outcome.failure) {
                showToast(this, outcome.failure->text, true);
                return;
            }
            if (state_.finishImagesLoad(ticket, std::move(*outcome.value))) drawImages();
        });
}

void RadiologyReportDialog::print() {
    ++running_;
    runInBackground<RadReportContent>(this, state_.printout(), [this](ActionOutcome<RadReportContent> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        // print_ is a QPointer, so lastPrint() turns null by itself once the print dialog is
        // destroyed.
        print_ = printRadReport(this, *outcome.value);
    });
}

// Each chip's buttons capture its position in images() at drawing time. The chips must therefore
// be redrawn whenever the list changes, or a click would act on a different image.
void RadiologyReportDialog::drawImages() {
    clearLayout(chips_);
    const std::vector<RadImage>& images = state_.images();
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto* chip = new QFrame;
        chip->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(6, 2, 6, 2);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("file-description", kRadiologyAccent).pixmap(16, 16));
        line->addWidget(icon);
        auto* title = new QToolButton;
        title->setText(QString::fromStdString(images[i].title));
        title->setAutoRaise(true);
        title->setObjectName(QStringLiteral("openImage"));
        connect(title, &QToolButton::clicked, this, [this, i] { openImage(i); });
        line->addWidget(title);
        if (!state_.verified()) {
            auto* remove = new QToolButton;
            remove->setIcon(kitIcon("x"));
            remove->setToolTip(trq("إزالة"));
            remove->setObjectName(QStringLiteral("removeImage"));
            connect(remove, &QToolButton::clicked, this, [this, i] { removeImage(i); });
            line->addWidget(remove);
        }
        chips_->addWidget(chip);
    }
    // Goes in last on every redraw, so the free space falls after the chips and they stay packed
    // together.
    chips_->addStretch();
}

// ---------------------------------------------------------------------------------------------------------

RadiologyScreen::RadiologyScreen(HealthContext context, DatabaseLocation location, QWidget* parent)
    : OrderWorklistScreen(std::move(context), OrderWorklistKind::radiology, std::move(location), parent) {}

// The dialog appears only once the report has arrived; no report means no dialog. It deletes
// itself on close, and dialog_, a QPointer, then turns null.
void RadiologyScreen::openOrder(std::size_t index) {
    OrderWork<RadReportView> work = state_.openReport(index);
    if (!work) return;
    ++running_;
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<RadReportView>)>([this](std::optional<RadReportView> view) {
                        --running_;
                        if (!view) return;
                        dialog_ = new RadiologyReportDialog(
                            RadReportState(context(), state_.location(), std::move(*view)), this);
                        dialog_->setAttribute(Qt::WA_DeleteOnClose);
                        // finished is emitted for the close button as well as for verifying. A
                        // plain save keeps the dialog open, so this is where the worklist catches
                        // up with it.
                        connect(dialog_, &QDialog::finished, this, [this] { reload(); });
                        dialog_->open();
                    }));
}

void RadiologyScreen::addRowButtons(QHBoxLayout* line, std::size_t i) {
    auto* open = new QPushButton(trq("التقرير"));
    open->setObjectName(QStringLiteral("openReport"));
    // Captures the row's position at drawing time, which openOrder passes on as the index into the
    // worklist's state.
    connect(open, &QPushButton::clicked, this, [this, i] { openOrder(i); });
    line->addWidget(open);
}

}  // namespace tesvar
