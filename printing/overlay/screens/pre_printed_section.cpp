#include "printing/overlay/screens/pre_printed_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "printing/overlay/overlay_page.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/overlay/screens/overlay_designer_dialog.h"
#include "printing/templates/overlay_positions.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

QLabel* heading(const std::string& text) {
    auto* l = new QLabel(trq(text));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

PrePrintedSection::PrePrintedSection(PrintTemplate& t, QWidget* parent)
    : QWidget(parent), rows_(new OptionRows(t, this)), template_(t) {
    rows_->changed = [this] { notify(); };
    build();
}

PrePrintedSection::PrePrintedSection(OptionRows& rows, QWidget* parent)
    : QWidget(parent), rows_(&rows), template_(rows.optionTemplate()) {
    build();
}

void PrePrintedSection::build() {
    openDesigner = [this] {
        OverlayDesignerDialog dialog(template_, window());
        dialog.exec();
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(heading("الورق المطبوع مسبقاً"));
    QPointer<PrePrintedSection> self(this);
    root->addWidget(optionSwitchRow(*rows_, "pre_printed", "الدفتر مطبوع مسبقاً — يُطبع ما يُكتب فقط",
                                    {.afterToggle = [self](bool on) {
                                        if (!self) return;
                                        if (on) seedOverlayPositions(self->template_);  // off keeps every position
                                        self->rebuild();
                                    }}));
    body_ = new QWidget;
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(body_);
    rebuild();
}

void PrePrintedSection::notify() {
    const auto handler = changed;
    if (handler) handler();
}

OptionNumberBox* PrePrintedSection::numberBox(const std::string& key, double fallback) {
    // The rows keep every box of an option in step (the code's width and side); the typing box keeps its text.
    auto* box = new OptionNumberBox(*rows_, key, fallback);
    box->setFixedWidth(74);
    return box;
}

void PrePrintedSection::addFieldRow(QVBoxLayout* into, const std::string& key, const std::string& label, double x, double y,
                                    double width, bool withY) {
    const bool qr = key == "qr";
    auto* row = new QHBoxLayout;
    auto* printed = new QCheckBox;
    const OverlayField* field = nullptr;
    for (const auto* list : {&overlayHeaderFields(), &overlayRowColumns()})
        for (const OverlayField& f : *list)
            if (f.key == key) field = &f;
    const std::string printedKey = qr ? std::string("ovl_qr") : "ovl_on_" + key;
    printed->setChecked(template_.getOptionBool(printedKey, qr ? false : (field ? field->onByDefault : true)));
    printed_[key] = printed;
    auto* name = new QLabel(trq(label));
    name->setFixedWidth(108);
    if (!printed->isChecked()) name->setStyleSheet("color: #5B6672;");
    connect(printed, &QCheckBox::clicked, this, [this, printedKey, qr](bool on) {
        template_.setOption(printedKey, on);
        if (qr) QTimer::singleShot(0, this, [this] { rebuild(); });  // hides the code's rows (not from inside their own click)
        else rebuild();
        notify();
    });
    row->addWidget(printed);
    row->addWidget(name);
    row->addWidget(new QLabel(trq("س")));
    row->addWidget(numberBox(qr ? "ovl_x_qr" : "ovl_x_" + key, x));
    if (withY) {
        row->addWidget(new QLabel(trq("ص")));
        row->addWidget(numberBox(qr ? "ovl_y_qr" : "ovl_y_" + key, y));
    }
    row->addWidget(new QLabel(trq("عرض")));
    row->addWidget(numberBox(qr ? "ovl_qr_mm" : "ovl_w_" + key, width));
    row->addStretch();
    into->addLayout(row);
}

void PrePrintedSection::rebuild() {
    QWidget* old = body_;
    body_ = new QWidget;
    auto* lay = new QVBoxLayout(body_);
    lay->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout*>(layout())->replaceWidget(old, body_);
    rows_->forgetWithin(old);
    old->hide();
    old->deleteLater();
    printed_.clear();
    bookText_ = nullptr;
    bookChoose_ = nullptr;
    bookRemove_ = nullptr;
    design_ = nullptr;
    if (auto* sw = prePrintedSwitch()) sw->setValue(template_.getOptionBool("pre_printed"));
    if (!template_.getOptionBool("pre_printed")) return;
    QPointer<PrePrintedSection> self(this);

    auto* note = new QLabel(trq("دفترُ العميل مطبوعٌ في مطبعة: الإطارُ والشعارُ وأسماءُ الأعمدة على الورقة قبل أن تصل الطابعة. "
                                "فلا يُرسم منها شيء، ويُوضع كلُّ حقلٍ بموضعه بالمليمتر من الحافّة اليسرى ومن أعلى الورقة. "
                                "اضبط المقاسَ أوّلاً، ثمّ اطبع ورقةَ المعايرة على دفترٍ فارغ واقرأ منها أرقامَ كلِّ خانة."));
    note->setWordWrap(true);
    lay->addWidget(note);
    auto* design = new QPushButton(trq("صمّم على الشبكة — كورقة إكسل"));
    design_ = design;
    connect(design, &QPushButton::clicked, this, [this] {
        if (openDesigner) openDesigner();
        rebuild();
        notify();
    });
    lay->addWidget(design);

    auto* calibration = new QHBoxLayout;
    auto* print = new QPushButton(trq("اطبع ورقة معايرة"));
    connect(print, &QPushButton::clicked, this, [this] {
        if (printCalibration) printCalibration();
    });
    auto* grid = new QCheckBox(trq("أظهر الشبكة في المعاينة"));
    grid->setChecked(showGrid);
    connect(grid, &QCheckBox::clicked, this, [this](bool on) {
        showGrid = on;
        notify();
    });
    calibration->addWidget(print);
    calibration->addWidget(grid);
    calibration->addStretch();
    lay->addLayout(calibration);

    auto* workbook = new QHBoxLayout;
    auto* exportButton = new QPushButton(trq("تصدير المواضع إلى إكسل"));
    auto* importButton = new QPushButton(trq("استيراد المواضع من إكسل"));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (exportPositions) exportPositions();
    });
    connect(importButton, &QPushButton::clicked, this, [this] {
        if (importPositions) importPositions();
        rebuild();
        notify();
    });
    workbook->addWidget(exportButton);
    workbook->addWidget(importButton);
    workbook->addStretch();
    lay->addLayout(workbook);

    const bool hasImage = !template_.getOptionText("ovl_bg_path").empty();
    auto* book = new QHBoxLayout;
    bookText_ = new QLabel(trq(hasImage ? "صورة الدفتر مضبوطة" : "صورة الدفتر الفارغ (للمعاينة فقط — لا تُطبع)"));
    bookChoose_ = new QPushButton(trq(hasImage ? "تغيير" : "اختيار"));
    connect(bookChoose_, &QPushButton::clicked, this, [this] {
        if (chooseBookImage) chooseBookImage();
        rebuild();
        notify();
    });
    book->addWidget(bookText_);
    book->addWidget(bookChoose_);
    if (hasImage) {
        bookRemove_ = new QPushButton(trq("إزالة"));
        connect(bookRemove_, &QPushButton::clicked, this, [this] {
            template_.setOption("ovl_bg_path", "");
            QTimer::singleShot(0, this, [this] { rebuild(); });
            notify();
        });
        book->addWidget(bookRemove_);
    }
    book->addStretch();
    lay->addLayout(book);

    auto numberRow = [&](const std::string& label, const std::string& key, double fallback) {
        lay->addWidget(optionNumberRow(*rows_, key, label, {.fallback = fallback, .boxWidth = 74}));
    };
    numberRow("ارتفاع الحرف (مم)", "ovl_font_mm", 3.2);
    lay->addWidget(heading("سطور الأصناف"));
    numberRow("أول سطر — من أعلى (مم)", "ovl_rows_y", 66);
    numberRow("ارتفاع الصف (مم)", "ovl_row_h", 6);
    numberRow("عدد السطور في الورقة", "ovl_rows_n", 7);
    for (const OverlayField& f : overlayRowColumns())
        addFieldRow(lay, std::string(f.key), std::string(f.label), f.x, 0, f.width, false);
    lay->addWidget(heading("حقول الورقة"));
    for (const OverlayField& f : overlayHeaderFields())
        addFieldRow(lay, std::string(f.key), std::string(f.label), f.x, f.y, f.width, true);

    lay->addWidget(optionSwitchRow(*rows_, "ovl_qr", "رمز الفوترة الإلكترونية على الورقة", {.afterToggle = [self](bool) {
                                       if (self) self->rebuild();  // the old rows are deleted from the event loop
                                   }}));
    if (template_.getOptionBool("ovl_qr")) {
        addFieldRow(lay, "qr", "موضع الرمز", 200, 100, 22, true);
        numberRow("ضلع الرمز (مم)", "ovl_qr_mm", 22);
    }
}

void PrePrintedSection::syncBoxes() {
    rows_->syncRows();
}

QCheckBox* PrePrintedSection::printedBox(const std::string& key) const {
    const auto it = printed_.find(key);
    return it == printed_.end() ? nullptr : it->second;
}

}  // namespace tesvar
