#include "printing/templates_manager/screens/print_templates_screen.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "printing/blocks/header_block.h"
#include "printing/freeform/canvas_painters.h"
#include "printing/freeform/designer/free_designer_state.h"
#include "printing/freeform/designer/screens/free_designer_dialog.h"
#include "printing/freeform/page_spec.h"
#include "printing/labels/label_drawing.h"
#include "printing/labels/label_pdf.h"
#include "printing/labels/label_print_state.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/overlay/book_image.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/overlay/screens/positions_import_errors_dialog.h"
#include "printing/overlay/screens/pre_printed_section.h"
#include "printing/screens/option_controls.h"
#include "printing/screens/print_outputs.h"
#include "printing/templates/template_presets.h"
#include "printing/templates_manager/calibration_sheet.h"
#include "printing/templates_manager/option_form.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString printTemplatesQ(const std::string& s) { return QString::fromStdString(s); }
QString printTemplatesQtr(const std::string& arabic) { return printTemplatesQ(tr(arabic)); }
QString shownName(const std::string& arabic) { return printTemplatesQ(uiLanguage() == "en" ? translateToEnglish(arabic) : arabic); }

// The white page of the document preview: the element tree of the sample sale inside the page margin.
class DocumentPreviewPage : public QWidget {
public:
    DocumentPreviewPage(Element content, double width, double margin, std::optional<double> contentHeight)
        : content_(std::move(content)), margin_(margin) {
        const double height = std::max(contentHeight.value_or(0), content_.rect.height()) + 2 * margin;
        setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
        setObjectName("preview-page");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.translate(margin_, margin_);
        paintElement(p, content_);
    }

private:
    Element content_;
    double margin_;
};

// The pre-printed sheet: the blank book's picture at 45 % under the printed values, or the calibration grid.
class PrePrintedSheet : public QWidget {
public:
    PrePrintedSheet(std::optional<Element> content, QImage book, const PrintTemplate& t, bool grid)
        : content_(std::move(content)), book_(std::move(book)), grid_(grid) {
        widthMm_ = paperWidthMm(t);
        heightMm_ = paperHeightMm(t);
        const double w = previewWidthPx(t);
        setFixedSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(w * heightMm_ / widthMm_)));
        setObjectName(grid ? "calibration-sheet" : "pre-printed-sheet");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(rect());
        p.fillRect(rect(), Qt::white);
        if (grid_) {
            CalibrationGridPainter painter;
            painter.scale = width() / widthMm_;
            painter.paperWidthMm = widthMm_;
            painter.paperHeightMm = heightMm_;
            painter.paint(p, QSizeF(size()));
            return;
        }
        if (!book_.isNull()) {
            p.setOpacity(0.45);
            p.drawImage(QRectF(rect()), book_);
            p.setOpacity(1);
        }
        if (content_) paintElement(p, *content_);
    }

private:
    std::optional<Element> content_;
    QImage book_;
    bool grid_;
    double widthMm_ = 210, heightMm_ = 297;
};

// The label sheet: the sample labels in rows of the template's columns, drawn as they print.
class PrintTemplatesLabelSheetView : public QWidget {
public:
    PrintTemplatesLabelSheetView(std::vector<LabelRun> runs, int columns) : runs_(std::move(runs)), columns_(std::max(1, columns)) {
        setObjectName("label-sheet");
        if (runs_.empty()) return;
        const QSizeF label = runs_.front().label->sizePx();
        const int rows = (labelCount(runs_) + columns_ - 1) / columns_;
        setFixedSize(static_cast<int>(columns_ * (label.width() + kGap) + kGap),
                     static_cast<int>(rows * (label.height() + kGap) + kGap));
    }
    int labels() const { return labelCount(runs_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        int index = 0;
        for (const LabelRun& run : runs_)
            for (int c = 0; c < run.copies; ++c, ++index) {
                const QSizeF s = run.label->sizePx();
                const int col = index % columns_, row = index / columns_;
                // Labels run from the reading start, like the sheet that prints them.
                const double x = layoutDirection() == Qt::RightToLeft ? width() - kGap - (col + 1) * (s.width() + kGap) + kGap
                                                                      : kGap + col * (s.width() + kGap);
                p.save();
                p.translate(x, kGap + row * (s.height() + kGap));
                p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.5, Qt::DashLine));
                p.drawRect(QRectF(QPointF(0, 0), s));
                run.label->paint(p);
                p.restore();
            }
    }

private:
    static constexpr double kGap = 6;
    std::vector<LabelRun> runs_;
    int columns_;
};

QWidget* emptyNote(const std::string& text, const char* icon) {
    auto* view = new EmptyStateView(text, "clipboard-list");
    if (auto* label = view->findChild<QLabel*>()) label->setPixmap(kitIcon(icon, QColor(0x9A, 0xA3, 0xAD)).pixmap(40, 40));
    return view;
}

QIcon upIcon() {
    const QPixmap down = kitIcon("chevron-down").pixmap(16, 16);
    return QIcon(down.transformed(QTransform().rotate(180)));
}

}  // namespace

PrintTemplatesScreen::PrintTemplatesScreen(TemplatesManagerEnv env, TemplatesScreenDialogs dialogs, QWidget* parent)
    : QWidget(parent), state_(std::move(env)), dialogs_(std::move(dialogs)) {
    setObjectName("PrintTemplatesScreen");
    stack_ = new QStackedLayout(this);
    waiting_ = new PageSkeleton;
    stack_->addWidget(waiting_);

    failed_ = new QWidget;
    auto* failedLay = new QVBoxLayout(failed_);
    failedLay->addStretch();
    failedText_ = new QLabel;
    failedText_->setWordWrap(true);
    failedText_->setAlignment(Qt::AlignCenter);
    setTextTone(failedText_, Tone::danger, true);
    auto* retry = new QPushButton(kitIcon("refresh"), printTemplatesQtr("إعادة المحاولة"));
    retry->setObjectName("retry");
    connect(retry, &QPushButton::clicked, this, [this] { startLoad(); });
    retry_ = retry;
    failedLay->addWidget(failedText_);
    auto* retryRow = new QHBoxLayout;
    retryRow->addStretch();
    retryRow->addWidget(retry);
    retryRow->addStretch();
    failedLay->addLayout(retryRow);
    failedLay->addStretch();
    stack_->addWidget(failed_);

    page_ = new QWidget;
    stack_->addWidget(page_);
    buildPage();
    stack_->setCurrentWidget(waiting_);
    startLoad();
}

PrintTemplatesScreen::~PrintTemplatesScreen() = default;

void PrintTemplatesScreen::startLoad() {
    state_.retryStarted();
    stack_->setCurrentWidget(state_.loading() ? waiting_ : page_);
    std::shared_ptr<PrintTemplateStore> store;
    try {
        store = state_.sharedStore();  // built here: without a database this fails at once, with its reason
    } catch (const std::exception& e) {
        state_.loadFailed(e.what());
        failedText_->setText(printTemplatesQtr(e.what()));
        stack_->setCurrentWidget(failed_);
        return;
    }
    const bool withSample = state_.needsSample();
    // The work holds its own store and environment: the page may close before it ends.
    runInBackground<TemplatesLoad>(
        this, [store, env = state_.env(), withSample] { return TemplatesManagerState::fetchWith(store, env, withSample); },
        [this](ActionOutcome<TemplatesLoad> outcome) {
            if (!outcome.ok()) {
                const std::string reason = outcome.failure ? outcome.failure->text : std::string();
                if (state_.loading()) {
                    state_.loadFailed(reason);
                    failedText_->setText(printTemplatesQ(reason));
                    stack_->setCurrentWidget(failed_);
                } else {
                    showToast(this, reason, true);
                }
                return;
            }
            state_.applyLoad(std::move(*outcome.value));
            stack_->setCurrentWidget(page_);
            redraw();
        });
}

bool PrintTemplatesScreen::askToDrop() {
    if (!state_.hasUnsavedChanges()) return true;
    const std::string question(kTemplateLeaveQuestion);
    if (dialogs_.confirm) return dialogs_.confirm(question);
    return confirmLeaveWork(this, question, "اتركها");
}

bool PrintTemplatesScreen::confirmLeave() { return askToDrop(); }

void PrintTemplatesScreen::buildPage() {
    auto* root = new QVBoxLayout(page_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildToolbar();
    auto* bar = new ActionBar;
    for (auto& [label, button] : buttons_) bar->addWidget(button);
    bar->addStretch();
    auto* promise = new QLabel(printTemplatesQtr("المعاينة تعكس القالب تماماً كما سيُطبع"));
    QFont pf = promise->font();
    pf.setPointSizeF(11.5 * 0.75);
    promise->setFont(pf);
    setTextTone(promise, Tone::muted);
    bar->addWidget(promise);
    root->addWidget(bar);

    auto* panels = new QHBoxLayout;
    panels->setContentsMargins(8, 8, 8, 8);
    panels->setSpacing(8);

    listBody_ = new QWidget;
    listBody_layout_ = new QVBoxLayout(listBody_);
    listBody_layout_->setContentsMargins(0, 0, 0, 0);
    auto* listScroll = new QScrollArea;
    listScroll->setWidgetResizable(true);
    listScroll->setWidget(listBody_);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listCard = new SectionCard("القوالب", listScroll);
    listCard->setFixedWidth(250);
    panels->addWidget(listCard);

    optionsBody_ = new QWidget;
    optionsLayout_ = new QVBoxLayout(optionsBody_);
    optionsLayout_->setContentsMargins(0, 0, 6, 0);
    optionsLayout_->setSpacing(4);
    auto* optionsScroll = new QScrollArea;
    optionsScroll->setWidgetResizable(true);
    optionsScroll->setWidget(optionsBody_);
    optionsScroll->setFrameShape(QFrame::NoFrame);
    optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* optionsCard = new SectionCard("خيارات القالب", optionsScroll);
    optionsCard->setFixedWidth(380);
    // The form never grows wider than its column: long captions and hints wrap instead of running out of sight.
    optionsBody_->setMaximumWidth(380 - 2 * 12 - optionsScroll->verticalScrollBar()->sizeHint().width() - 4);
    panels->addWidget(optionsCard);

    previewHolder_ = new QWidget;
    previewHolder_->setObjectName("preview-panel");
    previewHolder_->setAutoFillBackground(true);
    QPalette pal = previewHolder_->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEE, 0xF1));
    previewHolder_->setPalette(pal);
    previewLayout_ = new QVBoxLayout(previewHolder_);
    previewLayout_->setContentsMargins(16, 16, 16, 16);
    auto* previewScroll = new QScrollArea;
    previewScroll->setWidgetResizable(true);
    previewScroll->setWidget(previewHolder_);
    previewScroll->setFrameShape(QFrame::NoFrame);
    panels->addWidget(previewScroll, 1);
    root->addLayout(panels, 1);
}

void PrintTemplatesScreen::buildToolbar() {
    const struct {
        const char* label;
        const char* icon;
        std::function<void()> run;
        QColor colour;
    } specs[] = {
        {"قالب جديد", "file-plus", [this] { newTemplate(); }, QColor(0x4A, 0x4A, 0x4A)},
        {"تصميم جاهز", "layout-dashboard", [this] { chooseStyle(); }, QColor(0x4A, 0x4A, 0x4A)},
        {"حفظ", "device-floppy", [this] { save(); }, QColor(0x1F, 0x3A, 0x5F)},
        {"نسخة", "files", [this] { copy(); }, QColor(0x4A, 0x4A, 0x4A)},
        {"حذف", "trash", [this] { remove(); }, QColor(0xC6, 0x28, 0x28)},
    };
    for (const auto& s : specs) {
        auto* button = new ActionBarButton(kitIcon(s.icon, s.colour), s.label, s.run, s.colour);
        button->setObjectName(printTemplatesQ(std::string("toolbar:") + s.label));
        buttons_.emplace_back(s.label, button);
    }
}

ActionBarButton* PrintTemplatesScreen::toolbarButton(const std::string& label) const {
    for (const auto& [l, b] : buttons_)
        if (l == label) return b;
    return nullptr;
}

void PrintTemplatesScreen::refreshToolbar() {
    const TemplatesToolbar bar = state_.toolbar();
    const ToolbarButtonRule* rules[] = {&bar.create, &bar.style, &bar.save, &bar.copy, &bar.remove};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // The command itself refuses as well; the button only shows what would happen.
        buttons_[i].second->setEnabled(rules[i]->enabled);
        buttons_[i].second->setToolTip(rules[i]->tooltip.empty() ? QString() : printTemplatesQtr(rules[i]->tooltip));
    }
}

void PrintTemplatesScreen::redraw() {
    refreshToolbar();
    buildList();
    buildOptions();
    buildPreview();
}

void PrintTemplatesScreen::buildList() {
    clearLayout(listBody_layout_);
    for (const TemplateGroup& group : state_.groups()) {
        auto* caption = new QLabel(printTemplatesQtr(group.caption));
        QFont f = caption->font();
        f.setBold(true);
        f.setPointSizeF(12.5 * 0.75);
        caption->setFont(f);
        caption->setContentsMargins(4, 10, 4, 2);
        listBody_layout_->addWidget(caption);
        for (const PrintTemplate* t : group.templates) {
            auto* rowButton = new QToolButton;
            rowButton->setObjectName(printTemplatesQ("template-row:" + std::to_string(t->id.value_or(0))));
            rowButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            rowButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            rowButton->setCheckable(true);
            rowButton->setChecked(state_.isSelected(*t));
            rowButton->setAutoRaise(true);
            const QString title = shownName(t->name);
            const QString subtitle = printTemplatesQtr(paperSizeLabel(t->paper));
            const QFontMetrics metrics(rowButton->font());
            rowButton->setText(metrics.elidedText(title, Qt::ElideRight, 196) + "\n" + subtitle);
            rowButton->setToolTip(title);
            if (t->is_default) {
                rowButton->setIcon(kitIcon("check", QColor(0xE9, 0xA8, 0x1C)));
                rowButton->setIconSize(QSize(16, 16));
            }
            rowButton->setStyleSheet(QStringLiteral(
                "QToolButton{text-align:right;padding:4px 6px;border-radius:6px;}"
                "QToolButton:checked{background:#DDE7F3;}"));
            const std::int64_t id = t->id.value_or(0);
            connect(rowButton, &QToolButton::clicked, this, [this, id] { chooseTemplate(id); });
            listBody_layout_->addWidget(rowButton);
        }
    }
    listBody_layout_->addStretch();
}

std::string PrintTemplatesScreen::formSignature() const {
    const PrintTemplate* t = state_.working();
    if (!t) return "none";
    std::string sig = std::to_string(t->id.value_or(0)) + "|";
    const auto rows = t->kind == "label" ? labelTemplateRows(*t) : templateOptionRows(*t);
    for (const OptionRow& r : rows) sig += std::to_string(static_cast<int>(r.kind)) + r.key + r.caption + ";";
    // Rows whose captions follow the option (the logo button, the default flag) are rebuilt too.
    sig += t->getOptionText("logo_path").empty() ? "0" : "1";
    sig += t->getOptionText("block_order");
    return sig;
}

void PrintTemplatesScreen::buildOptions() {
    clearLayout(optionsLayout_);
    syncers_.clear();
    prePrinted_ = nullptr;
    if (rows_) rows_->deleteLater();
    rows_ = nullptr;
    builtSignature_ = formSignature();
    PrintTemplate* t = state_.working();
    if (!t) {
        optionsLayout_->addWidget(emptyNote("اختر قالباً أو أنشئ قالباً جديداً", "folder-open"));
        optionsLayout_->addStretch();
        return;
    }
    builtFor_ = t->id.value_or(0);
    // The working copy lives in the state for as long as the page, so the rows may hold on to it.
    rows_ = new OptionRows(*t, this);
    rows_->changed = [this] { edited(); };
    syncers_.push_back([this] {
        if (rows_) rows_->syncRows();
    });
    const auto rows = t->kind == "label" ? labelTemplateRows(*t) : templateOptionRows(*t);
    for (const OptionRow& r : rows) addOptionRow(optionsLayout_, r);
    optionsLayout_->addStretch();
    // The column is 380 pixels wide: long captions wrap and lists take the width they are given.
    for (QComboBox* combo : optionsBody_->findChildren<QComboBox*>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
    }
    for (LabeledCheckbox* box : optionsBody_->findChildren<LabeledCheckbox*>())
        for (QLabel* label : box->findChildren<QLabel*>()) label->setWordWrap(true);
}

void PrintTemplatesScreen::addOptionRow(QVBoxLayout* into, const OptionRow& r) {
    EditedTemplate access = [this] { return state_.working(); };
    OptionChanged changed = [this] { edited(); };
    PrintTemplate& t = *state_.working();
    switch (r.kind) {
        case OptionRowKind::nameBox: {
            auto* box = new AppTextField;
            box->setObjectName("template-name");
            box->setText(printTemplatesQ(state_.nameText));
            connect(box, &QLineEdit::textEdited, this, [this](const QString& text) {
                state_.nameText = text.toStdString();
                refreshToolbar();
            });
            into->addWidget(new LabeledField(r.caption, box, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::designPreset: {
            std::vector<DropdownField::Item> items;
            for (const LayoutPreset* p : layoutPresetsForKind(t.kind))
                items.push_back({printTemplatesQ(p->key), shownName(p->title + " · " + paperSizeLabel(p->paper))});
            const std::string design = t.getOptionText("design");
            std::optional<QVariant> current;
            if (findLayoutPreset(design)) current = QVariant(printTemplatesQ(design));
            auto* dropdown = new DropdownField(items, current, [this](std::optional<QVariant> v) {
                if (!v || !state_.working()) return;
                if (const LayoutPreset* p = findLayoutPreset(v->toString().toStdString())) {
                    applyLayoutPreset(*p, *state_.working());
                    edited();
                }
            });
            dropdown->setObjectName("option-design");
            into->addWidget(new LabeledField(r.caption, dropdown, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::paperChoice: {
            std::vector<DropdownField::Item> items;
            for (PaperSize p : {PaperSize::a4, PaperSize::a5, PaperSize::thermal80, PaperSize::thermal58, PaperSize::custom})
                items.push_back({printTemplatesQ(std::string(paperSizeName(p))), printTemplatesQtr(paperSizeLabel(p))});
            auto* dropdown = new DropdownField(items, QVariant(printTemplatesQ(std::string(paperSizeName(t.paper)))),
                                               [this](std::optional<QVariant> v) {
                                                   if (!state_.working()) return;
                                                   const auto paper = v ? parsePaperSize(v->toString().toStdString())
                                                                        : std::optional<PaperSize>(PaperSize::a4);
                                                   state_.working()->paper = paper.value_or(PaperSize::a4);
                                                   edited();
                                               });
            dropdown->setObjectName("option-paper");
            syncers_.push_back([this, dropdown] {
                if (state_.working()) dropdown->setValue(QVariant(printTemplatesQ(std::string(paperSizeName(state_.working()->paper)))));
            });
            into->addWidget(new LabeledField(r.caption, dropdown, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::paperPreset: {
            std::vector<DropdownField::Item> items;
            for (const PaperPreset& p : paperPresets()) items.push_back({printTemplatesQ(p.name), shownName(p.name)});
            const auto current = paperPresetName(t);
            auto* dropdown = new DropdownField(
                items, current ? std::optional<QVariant>(printTemplatesQ(*current)) : std::nullopt,
                [this](std::optional<QVariant> v) {
                    if (!v || !state_.working()) return;
                    applyPaperPreset(v->toString().toStdString(), *state_.working());
                    edited();
                },
                "اختر مقاساً — أو اكتب الطول والعرض");
            dropdown->setObjectName("option-paper-preset");
            syncers_.push_back([this, dropdown] {
                if (!state_.working()) return;
                const auto name = paperPresetName(*state_.working());
                dropdown->setValue(name ? std::optional<QVariant>(printTemplatesQ(*name)) : std::nullopt);
            });
            into->addWidget(new LabeledField(r.caption, dropdown, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::defaultFlag: {
            auto* box = new LabeledCheckbox(t.is_default, r.caption, [this](bool on) {
                if (!state_.working()) return;
                state_.working()->is_default = on;
                edited();
            });
            box->setObjectName("option-default");
            syncers_.push_back([this, box] {
                if (state_.working()) box->setValue(state_.working()->is_default);
            });
            into->addWidget(box);
            break;
        }
        case OptionRowKind::check: into->addWidget(optionSwitchRow(*rows_, r.key, r.caption)); break;
        case OptionRowKind::freeDesignSwitch: {
            QPointer<PrintTemplatesScreen> self(this);
            into->addWidget(optionSwitchRow(*rows_, "free_design", r.caption, {.afterToggle = [self](bool on) {
                                                if (self) self->state_.setFreeDesignMode(on);
                                            }}));
            break;
        }
        case OptionRowKind::number: into->addWidget(optionNumberRow(*rows_, r.key, r.caption, {.boxWidth = 96})); break;
        case OptionRowKind::scale:
            into->addWidget(optionNumberRow(*rows_, r.key, r.caption, {.stepper = true, .fallback = 1, .boxWidth = 96}));
            break;
        case OptionRowKind::text: {
            auto* box = new OptionTextBox(access, r.key, r.lines, changed);
            syncers_.push_back([box] { box->sync(); });
            into->addWidget(optionTextRow(r.caption, box));
            break;
        }
        case OptionRowKind::choice: {
            auto* box = new OptionChoiceBox(access, r.key, r.choices, changed);
            syncers_.push_back([box] { box->sync(); });
            into->addWidget(optionChoiceRow(r.caption, box));
            break;
        }
        case OptionRowKind::slider: {
            auto* slider = new OptionSlider(access, r.key, r.minimum, r.maximum, changed);
            syncers_.push_back([slider] { slider->sync(); });
            into->addWidget(optionSliderRow(r.caption, slider));
            break;
        }
        case OptionRowKind::heading: into->addWidget(optionSectionHeading(r.caption)); break;
        case OptionRowKind::hint: into->addWidget(optionHint(r.caption, r.indented)); break;
        case OptionRowKind::warning: into->addWidget(optionWarning(r.caption)); break;
        case OptionRowKind::logo: {
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            auto* lay = new QHBoxLayout;
            column->addLayout(lay);
            auto* thumb = new QLabel;
            thumb->setFixedSize(40, 40);
            thumb->setObjectName("logo-thumbnail");
            const std::string stored = t.getOptionText("logo_path");
            std::optional<std::string> file;
            if (!stored.empty() && isMediaStoreName(stored) && state_.env().mediaPath) file = state_.env().mediaPath(stored);
            const auto image = file ? loadLogoImage(*file) : nullptr;
            if (image)
                thumb->setPixmap(QPixmap::fromImage(image->scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            else
                thumb->setPixmap(kitIcon("file-description", QColor(0x9A, 0xA3, 0xAD)).pixmap(28, 28));
            lay->addWidget(thumb);
            auto* pick = new QPushButton(kitIcon("cloud-upload"), printTemplatesQtr(stored.empty() ? "اختيار صورة" : "تغيير"));
            pick->setObjectName("logo-pick");
            pick->setEnabled(state_.mayStore());
            pick->setMinimumWidth(pick->sizeHint().width());
            connect(pick, &QPushButton::clicked, this, [this] { pickLogo(); });
            lay->addWidget(pick);
            if (!stored.empty()) {
                auto* removeButton = new QPushButton(printTemplatesQtr("إزالة"));
                removeButton->setFlat(true);
                removeButton->setObjectName("logo-remove");
                removeButton->setMinimumWidth(removeButton->sizeHint().width());
                connect(removeButton, &QPushButton::clicked, this, [this] {
                    state_.removeTemplateLogo();
                    edited();
                });
                lay->addWidget(removeButton);
            }
            lay->addStretch();
            if (stored.empty()) {
                auto* note = new QLabel(printTemplatesQtr("وإلّا فشعارُ المنشأة من الإعدادات"));
                setTextTone(note, Tone::muted);
                note->setWordWrap(true);
                column->addWidget(note);
            }
            into->addWidget(new LabeledField(r.caption, holder, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::accentColour: {
            auto* holder = new QWidget;
            auto* lay = new QHBoxLayout(holder);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(6);
            const std::string current = t.getOptionText("accent_color");
            for (const std::string& colour : accentColorChoices()) {
                auto* swatch = new QToolButton;
                swatch->setFixedSize(26, 26);
                swatch->setObjectName(printTemplatesQ("swatch:" + colour));
                swatch->setCheckable(true);
                swatch->setChecked(current == colour);
                swatch->setStyleSheet(printTemplatesQ("QToolButton{background:#" + colour + ";border-radius:4px;border:2px solid " +
                                        (current == colour ? std::string("black") : std::string("transparent")) + ";}"));
                connect(swatch, &QToolButton::clicked, this, [this, colour] {
                    if (!state_.working()) return;
                    state_.working()->setOption("accent_color", colour);
                    redraw();
                });
                lay->addWidget(swatch);
            }
            lay->addStretch();
            into->addWidget(new LabeledField(r.caption, holder, kOptionCaptionWidth));
            break;
        }
        case OptionRowKind::fontPicker: {
            std::vector<DropdownField::Item> items;
            for (const auto& [value, caption] : fontChoices()) items.push_back({printTemplatesQ(value), shownName(caption)});
            auto* dropdown = new DropdownField(items, QVariant(printTemplatesQ(fontChoices()[fontChoiceIndex(t)].first)),
                                               [this](std::optional<QVariant> v) {
                                                   if (!state_.working()) return;
                                                   state_.working()->setOption("font_family",
                                                                               v ? v->toString().toStdString() : std::string());
                                                   edited();
                                               });
            dropdown->setObjectName("option-font");
            syncers_.push_back([this, dropdown] {
                if (state_.working()) dropdown->setValue(QVariant(printTemplatesQ(fontChoices()[fontChoiceIndex(*state_.working())].first)));
            });
            into->addWidget(new LabeledField("الخط", dropdown, kOptionCaptionWidth));
            auto* typed = new OptionTextBox(access, "font_family", 1, changed);
            syncers_.push_back([typed] { typed->sync(); });
            into->addWidget(optionTextRow("أو اكتب اسم الخط", typed));
            into->addWidget(optionWarning("الخطّ يجب أن يكون مثبّتاً على جهاز الطباعة — وإلا طُبع بخطّ النظام بلا تنبيه.", true));
            break;
        }
        case OptionRowKind::blockOrder: {
            const std::vector<std::string> order = parseBlockOrder(t.getOptionText("block_order"));
            for (std::size_t i = 0; i < order.size(); ++i) {
                auto* line = new QWidget;
                auto* lay = new QHBoxLayout(line);
                lay->setContentsMargins(0, 0, 0, 0);
                auto* number = new QLabel(QString::number(i + 1));
                number->setFixedWidth(22);
                setTextTone(number, Tone::muted);
                lay->addWidget(number);
                lay->addWidget(new QLabel(shownName(blockTitle(order[i]))), 1);
                for (const auto& [step, tip] : {std::pair<int, const char*>{-1, "أعلى"}, {1, "أسفل"}}) {
                    auto* b = new QToolButton;
                    b->setIcon(step < 0 ? upIcon() : kitIcon("chevron-down"));
                    b->setToolTip(printTemplatesQtr(tip));
                    b->setObjectName(printTemplatesQ("block:" + order[i] + (step < 0 ? ":up" : ":down")));
                    b->setEnabled(step < 0 ? i > 0 : i + 1 < order.size());
                    const int position = static_cast<int>(i), st = step;
                    connect(b, &QToolButton::clicked, this, [this, position, st] {
                        if (state_.working() && moveBlock(*state_.working(), position, st)) edited();
                    });
                    lay->addWidget(b);
                }
                into->addWidget(line);
            }
            auto* note = new QLabel(printTemplatesQtr("الكتلة المُطفأة من الخيارات أعلاه لا تُطبع مهما كان ترتيبها."));
            note->setWordWrap(true);
            setTextTone(note, Tone::muted);
            into->addWidget(note);
            break;
        }
        case OptionRowKind::openFreeDesigner: {
            auto* b = new QPushButton(kitIcon("layout-grid"), printTemplatesQtr(r.caption));
            b->setObjectName("open-free-designer");
            connect(b, &QPushButton::clicked, this, [this] { openFreeDesigner(); });
            into->addWidget(b);
            break;
        }
        case OptionRowKind::prePrintedSection: {
            // The section runs its own flows (messages, all-or-nothing import); the manager gives it the company's
            // media store, the name being typed, its picture picker and the calibration print of the template.
            PrePrintedSectionHooks hooks;
            hooks.gateway = state_.env().gateway;
            hooks.templateName = [this] { return state_.nameText; };
            if (dialogs_.pickPicture) hooks.chooseBookImageFile = [this](QWidget*) { return dialogs_.pickPicture(); };
            hooks.printCalibrationSheet = [this](const PrintTemplate&) { printCalibrationSheet(); };
            auto* section = new PrePrintedSection(*rows_, std::move(hooks), optionsBody_);
            section->showGrid = state_.gridFlag;
            section->rebuild();
            section->changed = [this, section] {
                state_.gridFlag = section->showGrid;
                edited();
            };
            prePrinted_ = section;
            syncers_.push_back([section] { section->syncBoxes(); });
            into->addWidget(section);
            break;
        }
        case OptionRowKind::gap: into->addSpacing(10); break;
    }
}

void PrintTemplatesScreen::syncControls() {
    for (const auto& sync : syncers_) sync();
}

void PrintTemplatesScreen::edited() {
    refreshToolbar();
    if (formSignature() != builtSignature_) {
        // Rows appear or go: the form is built again on the next turn of the event loop, since the control
        // that reported the edit may still be running its handler.
        QPointer<PrintTemplatesScreen> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->formSignature() != self->builtSignature_) self->buildOptions();
            },
            Qt::QueuedConnection);
    } else {
        syncControls();
    }
    buildPreview();
}

PrintTemplate PrintTemplatesScreen::previewTemplate() const {
    PrintTemplate t = copyPrintTemplate(*state_.working());
    // The preview shows a stored logo from this device's copy of the media; only media names are followed.
    const std::string logo = t.getOptionText("logo_path");
    if (!logo.empty()) {
        std::optional<std::string> file;
        if (isMediaStoreName(logo) && state_.env().mediaPath) file = state_.env().mediaPath(logo);
        t.setOption("logo_path", file.value_or(""));
    }
    return t;
}

void PrintTemplatesScreen::buildPreview() {
    clearLayout(previewLayout_);
    previewBoundary_ = nullptr;
    previewPage_ = nullptr;
    const PrintTemplate* working = state_.working();
    if (!working) {
        previewLayout_->addWidget(emptyNote("لا يوجد قالب للمعاينة", "folder-open"));
        return;
    }
    const PrintTemplate t = previewTemplate();
    QWidget* page = nullptr;
    if (t.kind == "label") {
        LabelContext context;
        if (state_.sample() && !state_.sample()->setting("company.name").empty())
            context.companyName = state_.sample()->setting("company.name");
        page = new PrintTemplatesLabelSheetView(labelSheetPreview(t, context), std::clamp<int>(static_cast<int>(t.getOptionInt("label_columns", 3)), 1, 6));
    } else if (t.getOptionBool("pre_printed") && !t.getOptionBool("free_design")) {
        std::optional<Element> content;
        QImage book;
        if (!state_.gridFlag) {
            if (state_.sample()) content = layOutDocument(DocumentLayout{*state_.sample(), t});
            const std::string bg = t.getOptionText("ovl_bg_path");
            if (!bg.empty() && isMediaStoreName(bg) && state_.env().mediaPath)
                if (const auto file = state_.env().mediaPath(bg))
                    if (const auto image = loadLogoImage(*file)) book = *image;
        }
        page = new PrePrintedSheet(std::move(content), std::move(book), t, state_.gridFlag);
    } else if (state_.sample()) {
        const double width = previewWidthPx(t);
        const double margin = previewContentMarginPx(t);
        std::optional<double> contentHeight;
        if (!isThermalPaper(t.paper) && !isPositionedLayout(t))
            contentHeight = width * paperHeightMm(t) / paperWidthMm(t) - 2 * margin;
        Element content = layOutDocument(DocumentLayout{*state_.sample(), t, contentHeight});
        page = new DocumentPreviewPage(std::move(content), width, margin, contentHeight);
    }
    if (!page) return;
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("preview-page") : page->objectName());
    // The boundary is exactly the sheet, so the calibration print renders this and nothing around it.
    auto* boundary = new QWidget;
    boundary->setObjectName("preview-boundary");
    auto* boundaryLay = new QVBoxLayout(boundary);
    boundaryLay->setContentsMargins(0, 0, 0, 0);
    boundaryLay->addWidget(page);
    boundary->setFixedSize(page->size());
    // One holder widget, so the next redraw hides and drops the whole preview at once.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(boundary);
    row->addStretch();
    previewLayout_->addWidget(holder);
    previewLayout_->addStretch();
    previewBoundary_ = boundary;
    previewPage_ = page;
}

void PrintTemplatesScreen::showOutcome(const TemplateCommandOutcome& outcome) {
    if (!outcome.toast.empty()) showToast(this, outcome.toast, outcome.error);
}

void PrintTemplatesScreen::runCommandWithBarOff(const std::function<TemplateCommandOutcome()>& command) {
    if (commandRunning_) return;
    commandRunning_ = true;
    for (auto& [label, button] : buttons_) button->setEnabled(false);
    QPointer<PrintTemplatesScreen> self(this);
    const TemplateCommandOutcome outcome = command();
    if (!self) return;
    commandRunning_ = false;
    showOutcome(outcome);
    redraw();
}

void PrintTemplatesScreen::chooseTemplate(std::int64_t id) {
    if (state_.working() && state_.working()->id == id) return;
    if (!askToDrop()) {
        buildList();  // the tapped row is not left marked
        return;
    }
    state_.selectTemplate(id);
    redraw();
}

void PrintTemplatesScreen::newTemplate() {
    if (!state_.toolbar().create.enabled) return;
    std::optional<std::string> kind;
    if (dialogs_.chooseKind) {
        kind = dialogs_.chooseKind();
    } else {
        QMenu menu(this);
        for (const char* k : {"invoice", "quote", "label"}) {
            QAction* a = menu.addAction(printTemplatesQtr("قالب " + templateKindTitle(k)));
            a->setData(QString::fromLatin1(k));
        }
        ActionBarButton* anchor = toolbarButton("قالب جديد");
        QAction* chosen = menu.exec(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
        if (chosen) kind = chosen->data().toString().toStdString();
    }
    if (!kind) return;
    createOfKind(*kind);
}

void PrintTemplatesScreen::createOfKind(const std::string& kind) {
    if (!askToDrop()) return;
    runCommandWithBarOff([this, kind] { return state_.createTemplateOfKind(kind); });
}

void PrintTemplatesScreen::save() {
    if (!state_.toolbar().save.enabled) return;
    runCommandWithBarOff([this] { return state_.saveEditedTemplate(); });
}

void PrintTemplatesScreen::copy() {
    if (!state_.toolbar().copy.enabled) return;
    runCommandWithBarOff([this] { return state_.copySelectedTemplate(); });
}

void PrintTemplatesScreen::remove() {
    if (!state_.toolbar().remove.enabled) return;
    const std::string question = state_.deleteQuestion();
    const bool yes = dialogs_.confirm ? dialogs_.confirm(question)
                                      : confirmDialog(this, question, "تأكيد", "حذف", ButtonRole::destructive);
    if (!yes) return;
    runCommandWithBarOff([this] { return state_.deleteSelectedTemplate(); });
}

QDialog* makeStyleChooserDialog(QWidget* parent, const std::string& templateName, const std::vector<StylePreset>& styles,
                                std::optional<std::string>& chosen) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("style-chooser"));
    dialog->setWindowTitle(printTemplatesQtr("تصميم جاهز لـ«") + printTemplatesQ(templateName) + "»");
    auto* lay = new QVBoxLayout(dialog);
    // A button sizes itself by its own caption, not by the labels laid inside it: left to itself the dialog
    // opened as narrow as an empty button. The cards share one width that holds the longest title with room
    // for a description of a few lines, and each card is as tall as its labels need at that width.
    const QFontMetrics metrics(dialog->font());
    int width = metrics.horizontalAdvance(QLatin1Char('M')) * 34;
    std::vector<std::pair<QPushButton*, QVBoxLayout*>> cards;
    for (const StylePreset& s : styles) {
        auto* b = new QPushButton;
        b->setObjectName(printTemplatesQ("style:" + s.key));
        auto* inner = new QVBoxLayout(b);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->setSpacing(2);
        auto* title = new QLabel(shownName(s.title));
        QFont tf = title->font();
        tf.setBold(true);
        tf.setPointSizeF(14 * 0.75);
        title->setFont(tf);
        auto* description = new QLabel(shownName(s.description));
        QFont df = description->font();
        df.setPointSizeF(12 * 0.75);
        description->setFont(df);
        setTextTone(description, Tone::muted);
        description->setWordWrap(true);
        inner->addWidget(title);
        inner->addWidget(description);
        width = std::max(width, QFontMetrics(tf).horizontalAdvance(title->text()) + 24 + 16);
        const std::string k = s.key;
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, &chosen, k] {
            chosen = k;
            dialog->accept();
        });
        lay->addWidget(b);
        cards.emplace_back(b, inner);
    }
    for (auto& [button, inner] : cards) {
        button->setMinimumWidth(width);
        button->setMinimumHeight(std::max(58, inner->totalHeightForWidth(width)));
    }
    return dialog;
}

void PrintTemplatesScreen::chooseStyle() {
    PrintTemplate* t = state_.working();
    if (!t || !state_.toolbar().style.enabled) return;
    const std::vector<StylePreset> styles = stylePresetsForKind(t->kind);
    if (styles.empty()) {
        showOutcome(state_.applyStyle(""));
        return;
    }
    std::optional<std::string> key;
    if (dialogs_.chooseStyle) {
        std::vector<std::string> keys;
        for (const StylePreset& s : styles) keys.push_back(s.key);
        key = dialogs_.chooseStyle(keys);
    } else {
        const QPointer<QDialog> dialog = makeStyleChooserDialog(this, t->name, styles, key);
        QPointer<PrintTemplatesScreen> self(this);
        dialog->exec();
        if (!self) return;  // the dialog went with the page
        delete dialog;
    }
    if (!key || !state_.working()) return;
    showOutcome(state_.applyStyle(*key));
    redraw();
}

void PrintTemplatesScreen::pickLogo() {
    if (!state_.working()) return;
    std::optional<std::string> picked;
    if (dialogs_.pickPicture) {
        picked = dialogs_.pickPicture();
    } else {
        QPointer<PrintTemplatesScreen> self(this);
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                       printTemplatesQtr("صور") + " (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
        if (!self) return;
        if (!f.isEmpty()) picked = f.toStdString();
    }
    if (!picked) return;
    showOutcome(state_.pickTemplateLogo(*picked));
    redraw();
}

void PrintTemplatesScreen::openFreeDesigner() {
    PrintTemplate* t = state_.working();
    if (!t || !state_.sample()) return;
    const PrintTemplate before = copyPrintTemplate(*t);
    int result = static_cast<int>(FreeDesignerResult::cancelled);
    QPointer<PrintTemplatesScreen> self(this);
    if (dialogs_.openFreeDesigner) {
        result = dialogs_.openFreeDesigner(*t);
    } else {
        // The designer draws the sample sale as this template prints it.
        PrintTemplate layoutTemplate = copyPrintTemplate(*t);
        layoutTemplate.setOption("free_design", true);
        std::unique_ptr<FreeDesignView> view;
        FreeDataSource source;
        if (t->kind == "label") {
            LabelContext context;
            source = labelFieldSource(labelSampleSubject(), context, templateFontFamily(*t), false);
        } else {
            view = buildDocumentPageSpec(DocumentLayout{*state_.sample(), layoutTemplate});
            source = view->data();
        }
        FreeDesignerDialog dialog(*t, source, window());
        dialog.exec();
        result = static_cast<int>(dialog.result());
    }
    if (!self) return;
    if (result == static_cast<int>(FreeDesignerResult::cancelled)) {
        redraw();
        return;
    }
    runCommandWithBarOff([this, result, &before] { return state_.afterFreeDesigner(result, before); });
}

std::optional<QByteArray> PrintTemplatesScreen::calibrationSheet() {
    if (!state_.working()) return std::nullopt;
    if (!state_.gridFlag) {
        state_.gridFlag = true;
        if (prePrinted_) prePrinted_->showGrid = true;
        redraw();
    }
    if (!previewPage_ || previewPage_->objectName() != "calibration-sheet") return std::nullopt;
    // Drawn straight into the picture, at three device pixels a preview pixel.
    QImage image(previewPage_->size() * 3, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(3);
    image.fill(Qt::transparent);
    previewPage_->render(&image);
    return calibrationSheetPdf(image, *state_.working());
}

void PrintTemplatesScreen::printCalibrationSheet() {
    QPointer<PrintTemplatesScreen> self(this);
    const auto pdf = calibrationSheet();
    if (!self) return;
    if (!pdf) {
        showToast(this, "تعذّر التقاط ورقة المعايرة", true);
        return;
    }
    const auto outputs = dialogs_.outputs ? dialogs_.outputs : printOutputs();
    try {
        outputs->printPdf(this, *pdf, "Document");
    } catch (const std::exception& e) {
        if (self) showToast(this, e.what(), true);
    }
}

}  // namespace tesvar
