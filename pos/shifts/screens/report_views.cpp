/*
 * Builds the two printable forms of a report as widgets and turns widgets into pictures.
 * ReportThermalLayout stacks the rows of buildSummaryRows on a 300-wide receipt, and
 * ReportA4Layout places the summary on a 900-wide page; both set their width first and end with
 * fitHeightToWidth, so the content decides the height. captureView draws such a widget at a given
 * pixel ratio for preview, PDF or printer, and viewCaptureOf packs that drawing as a callback for
 * the direct printer. Both layouts share the small label and rule helpers; PaperChoiceButton and
 * FigureTag stand apart as small controls.
 */
#include "pos/shifts/screens/report_views.h"

#include <algorithm>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "printing/print/direct_print.h"
#include "printing/render/page_images.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// The size ends up in pixels, rounded to the nearest whole one: 16.5 becomes 17 and 15 stays 15.
// The lower bound of 1 is there because Qt refuses a pixel size of 0.
QFont reportFont(double points, int weight) {
    QFont f(QString::fromLatin1(kReportFontFamily));
    f.setFamilies({kReportFontFamily, "SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Arial"});
    // The layouts' sizes are in the view's own logical pixels (the receipt is 300 wide), whatever the screen.
    f.setPixelSize(std::max(1, static_cast<int>(points + 0.5)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// The side is worked out once from the parent's layout direction, so the direction must be set on
// the parent, or on a widget above it, before its labels are made; a later change would not move
// them.
QLabel* text(const std::string& s, double points, int weight, Qt::Alignment align, QWidget* parent,
             QColor colour = Qt::black) {
    auto* l = new QLabel(QString::fromStdString(s), parent);
    l->setFont(reportFont(points, weight));
    l->setWordWrap(true);
    // Leading and trailing are the paper's sides, whatever the script of the text: a label would take them
    // from its text, and an Arabic group name on the English paper or a figure on the Arabic one would leave
    // its column's edge.
    l->setAlignment(QStyle::visualAlignment(parent->layoutDirection(), align) | Qt::AlignAbsolute | Qt::AlignVCenter);
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    return l;
}

// A table cell of a given width. text() leaves a label's width to the layout (Ignored), which a row with a
// stretching first cell reads as "nothing needed": the cell would get no room and sit on its neighbour or past
// the paper's edge. A column's cell keeps its width.
void fixColumnWidth(QLabel* l, int width) {
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    l->setFixedWidth(width);
}

// A text that takes its own width up to `most` and wraps only past it.
void keepNaturalWidth(QLabel* l, int most) {
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The width is measured from the label's present font and text, so both must be set before the
    // call. With most at 170, a text of 150 gets a minimum of 154, and one of 168 gets 170 rather
    // than 172.
    l->setMinimumWidth(std::min(QFontMetrics(l->font()).horizontalAdvance(l->text()) + 4, most));
}

// A Latin code (a device code: letters, digits, signs) that a wrapped label may break between any two of its
// characters, with a zero-width space between them; any other text as it is, since a break inside an Arabic
// word would cut its joined letters apart.
QString breakableAnywhere(const QString& text) {
    // Text with a space is also returned as it is, since a label can already wrap there.
    for (QChar c : text)
        if (c.unicode() > 0x7E || c.isSpace()) return text;
    QString out;
    // The break goes before each character but the first, so "AB1" becomes five characters: three
    // visible and two zero-width spaces between them.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) out += QChar(0x200B);
        out += text[i];
    }
    return out;
}

QFrame* rule(int thickness, QWidget* parent, QColor colour = Qt::black) {
    auto* r = new QFrame(parent);
    r->setFixedHeight(thickness);
    r->setStyleSheet(QString("background: %1;").arg(colour.name()));
    return r;
}

// name() writes only red, green and blue, so the alpha is dropped: 0xFF1D5FA8 becomes "#1d5fa8".
QString argb(std::uint32_t c) { return QColor::fromRgba(c).name(); }

// Wrapped texts make the height depend on the width: the view is exactly as tall as its fixed width needs.
void fitHeightToWidth(QWidget* view) {
    // The view's width must be final before this runs, since the height is worked out for it.
    // Polishing first applies the styles, whose paddings and borders count in the height. A view
    // without a layout keeps its size.
    view->ensurePolished();
    if (auto* l = view->layout()) {
        l->activate();
        const int h = l->hasHeightForWidth() ? l->heightForWidth(view->width()) : l->sizeHint().height();
        view->setFixedHeight(h);
    }
}

}  // namespace

// The time given to buildSummaryRows is taken when the view is built, so printing the same view
// again later repeats it.
ReportThermalLayout::ReportThermalLayout(const ReportInput& input, QWidget* parent)
    : QWidget(parent), rows_(buildSummaryRows(input, formatDateTimeMinutes(localNow()))) {
    setObjectName("report-thermal");
    setFixedWidth(300);
    // Paints the receipt white whatever the theme's window colour, on screen as well as in
    // captures.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Set before any row is made, because text() reads the direction as each label is created.
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 16);
    column->setSpacing(0);
    const auto spaced = [&](QWidget* w, int above, int below) {
        column->addSpacing(above);
        column->addWidget(w);
        column->addSpacing(below);
    };
    const auto pairRow = [&](const std::string& label, const std::string& value, double points, int weight, bool red) {
        auto* row = new QWidget(this);
        const QColor colour = red ? QColor(0x9A, 0x3B, 0x2E) : QColor(Qt::black);
        auto* l = text(label, points, weight, Qt::AlignLeading, row, colour);
        auto* v = text(value, points, weight, Qt::AlignTrailing, row, colour);
        // The margins leave 300 - 16 = 284; a value of 170 and the gap of 8 still leave 106 for
        // the label, which wraps within it.
        constexpr int kValueMost = 170;
        if (QFontMetrics(v->font()).horizontalAdvance(v->text()) <= kValueMost) {
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            h->setSpacing(8);
            v->setMaximumWidth(kValueMost);
            keepNaturalWidth(v, kValueMost);
            h->addWidget(l, 1);
            h->addWidget(v, 0);
        } else {
            // A value wider than its column (a device code has no space to wrap at) goes whole on a line of its
            // own under its label, and may break between any two characters there.
            auto* c = new QVBoxLayout(row);
            c->setContentsMargins(0, 2, 0, 2);
            c->setSpacing(0);
            v->setText(breakableAnywhere(v->text()));
            c->addWidget(l);
            c->addWidget(v);
        }
        column->addWidget(row);
    };
    // The three-column rows (sales by group: heading, groups, total) share their columns: the quantity and the
    // value columns are each as wide as their widest cell, so every figure stands whole under its heading.
    const auto threeColumnStyle = [](ReceiptRowKind kind) {  // size, weight
        return kind == ReceiptRowKind::groupTotal ? std::pair<double, int>{16, 900} : std::pair<double, int>{15, 700};
    };
    int quantityWidth = 50, valueWidth = 92;
    // Runs over all the rows before one is drawn, because each row has a layout of its own and
    // only equal fixed widths line the columns up. It measures with the font threeRow uses, taken
    // from the same threeColumnStyle. A quantity 60 wide gives max(50, 60 + 6) = 66. At the
    // minimum widths the name column keeps 284 - 50 - 92 - 12 = 130.
    for (const ReceiptRow& r : rows_) {
        if (r.kind != ReceiptRowKind::groupHeader && r.kind != ReceiptRowKind::group && r.kind != ReceiptRowKind::groupTotal)
            continue;
        const auto [points, weight] = threeColumnStyle(r.kind);
        const QFontMetrics metrics(reportFont(points, weight));
        quantityWidth = std::max(quantityWidth, metrics.horizontalAdvance(QString::fromStdString(r.value)) + 6);
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(QString::fromStdString(r.third)) + 6);
    }
    const auto threeRow = [&](const ReceiptRow& r) {
        const auto [points, weight] = threeColumnStyle(r.kind);
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(6);
        auto* q = text(r.value, points, weight, Qt::AlignHCenter, row);
        fixColumnWidth(q, quantityWidth);
        auto* v = text(r.third, points, weight, Qt::AlignTrailing, row);
        fixColumnWidth(v, valueWidth);
        h->addWidget(text(r.label, points, weight, Qt::AlignLeading, row), 1);
        h->addWidget(q);
        h->addWidget(v);
        column->addWidget(row);
    };
    // Rows come out in the order of rows_; the kind decides only the look, so the order and the
    // wording belong to buildSummaryRows.
    for (const ReceiptRow& r : rows_) {
        switch (r.kind) {
            case ReceiptRowKind::caption: column->addWidget(text(r.label, 15, 800, Qt::AlignHCenter, this)); break;
            case ReceiptRowKind::title: column->addWidget(text(r.label, 20, 900, Qt::AlignHCenter, this)); break;
            case ReceiptRowKind::subtitle: column->addWidget(text(r.label, 15, 700, Qt::AlignHCenter, this)); break;
            case ReceiptRowKind::gap: column->addSpacing(4); break;
            case ReceiptRowKind::pair: pairRow(r.label, r.value, 15, 700, false); break;
            case ReceiptRowKind::sectionTitle:
                column->addSpacing(8);
                spaced(rule(2, this), 3, 3);
                column->addWidget(text(r.label, 16.5, 900, Qt::AlignHCenter, this));
                spaced(rule(1, this), 3, 3);
                break;
            case ReceiptRowKind::item: pairRow(r.label, r.value, 15, 700, false); break;
            case ReceiptRowKind::rule: spaced(rule(r.thickness, this), 3, 3); break;
            case ReceiptRowKind::total: pairRow(r.label, r.value, 16, 900, false); break;
            case ReceiptRowKind::groupHeader:
            case ReceiptRowKind::group:
            case ReceiptRowKind::groupTotal: threeRow(r); break;
            case ReceiptRowKind::noGroups: column->addWidget(text(r.label, 15, 700, Qt::AlignHCenter, this)); break;
            case ReceiptRowKind::printedAt: column->addWidget(text(r.label, 12, 700, Qt::AlignHCenter, this)); break;
        }
    }
    // After the last row, since a row added later would not be counted in the fixed height.
    fitHeightToWidth(this);
}

ReportA4Layout::ReportA4Layout(const ReportInput& input, QWidget* parent) : QWidget(parent) {
    setObjectName("report-a4");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    const bool english = uiLanguage() == "en";
    setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    // Used for labels and group names that come with the report; the values beside them are
    // written as they are.
    const auto en = [english](const std::string& s) { return english ? translateToEnglish(s) : s; };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    column->addWidget(text(tesvar::tr(input.caption), 13, 500, Qt::AlignHCenter, this, QColor(0x44, 0x44, 0x44)));
    auto* heading = new QHBoxLayout;
    // The stretches on both sides keep title and subtitle together in the middle. Their limits fit
    // the page: 500 + 340 + 10 makes 850, within the 900 - 48 = 852 between the margins.
    heading->setSpacing(10);
    heading->addStretch(1);
    auto* title = text(tesvar::tr(input.title), 15, 700, Qt::AlignHCenter, this);
    keepNaturalWidth(title, 500);
    auto* subtitle = text(tesvar::tr(input.subtitle), 13, 400, Qt::AlignHCenter, this, Qt::gray);
    keepNaturalWidth(subtitle, 340);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    heading->addStretch(1);
    column->addLayout(heading);
    column->addSpacing(8);
    column->addWidget(rule(2, this, QColor(0x55, 0x55, 0x55)));
    column->addSpacing(8);

    if (!input.pairs.empty()) {
        auto* pairs = new QLabel(this);
        QStringList parts;
        // The line is rich text, so labels and values are escaped: a "<" or "&" in a name is shown
        // and not read as markup. Passing both texts to one arg() call keeps a "%2" inside a label
        // from being replaced.
        for (const auto& [label, value] : input.pairs)
            parts << QString("<span style='color:#777'>%1: </span><b>%2</b>")
                         .arg(QString::fromStdString(en(label)).toHtmlEscaped(), QString::fromStdString(value).toHtmlEscaped());
        pairs->setText(parts.join("&nbsp;&nbsp;&nbsp;&nbsp;"));
        pairs->setFont(reportFont(13, 400));
        pairs->setWordWrap(true);
        column->addWidget(pairs);
    }
    column->addSpacing(10);

    const auto card = [&](const SummarySection& s) {
        auto* box = new QFrame(this);
        box->setObjectName("summary-card");
        box->setStyleSheet("#summary-card { border: 1px solid #dddddd; border-radius: 4px; background: white; }");
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* head = text(tesvar::tr(s.title), 13, 700, Qt::AlignLeading, box, Qt::white);
        // setStyleSheet replaces the sheet text() had set, so the white text colour has to be
        // given again.
        head->setStyleSheet(QString("background: %1; color: white; padding: 6px;").arg(argb(s.colour)));
        v->addWidget(head);
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const SummaryItem& item = s.items[i];
            auto* row = new QWidget(box);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 8, 4);
            const QColor red(0x9A, 0x3B, 0x2E);
            h->addWidget(text(tesvar::tr(item.label), 12, 400, Qt::AlignLeading, row, item.negative ? red : QColor(0x66, 0x66, 0x66)), 1);
            auto* value = text(a4ItemValueText(item), 12, 600, Qt::AlignTrailing, row, item.negative ? red : QColor(0x22, 0x22, 0x22));
            keepNaturalWidth(value, 200);
            h->addWidget(value);
            v->addWidget(row);
            // Drawn between items and not after the last: three items get two lines, and the
            // total's thicker rule can follow directly.
            if (i + 1 < s.items.size()) v->addWidget(rule(1, box, QColor(0xee, 0xee, 0xee)));
        }
        if (s.totalLabel) {
            v->addWidget(rule(2, box, QColor(0xdd, 0xdd, 0xdd)));
            auto* band = new QWidget(box);
            band->setStyleSheet("background: #f7f7f7;");
            auto* h = new QHBoxLayout(band);
            h->setContentsMargins(8, 5, 8, 5);
            // A section with a total label but no total shows zero. Zero counts as positive here
            // and is green; only a negative total is red.
            const double total = s.total.value_or(0);
            h->addWidget(text(tesvar::tr(*s.totalLabel), 12, 700, Qt::AlignLeading, band), 1);
            auto* value = text(formatAmount(total), 12, 700, Qt::AlignTrailing, band,
                               total >= 0 ? QColor(0x1B, 0x6E, 0x4B) : QColor(0x9A, 0x3B, 0x2E));
            keepNaturalWidth(value, 200);
            h->addWidget(value);
            v->addWidget(band);
        }
        return box;
    };

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    // Each entry lists the section indexes for one column. The columns share the width equally,
    // and the stretch at the bottom keeps the cards of a shorter column at the top.
    for (const auto& indexes : a4SectionColumns(input.summary.sections.size())) {
        auto* c = new QVBoxLayout;
        c->setSpacing(10);
        for (std::size_t i : indexes) c->addWidget(card(input.summary.sections[i]));
        c->addStretch(1);
        columns->addLayout(c, 1);
    }
    column->addLayout(columns);

    // Sales by group.
    auto* groups = new QFrame(this);
    groups->setObjectName("group-card");
    groups->setStyleSheet("#group-card { border: 1px solid #dddddd; border-radius: 4px; }");
    auto* gv = new QVBoxLayout(groups);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->setSpacing(0);
    auto* gh = text(tesvar::tr("المبيعات حسب المجموعة"), 13, 700, Qt::AlignLeading, groups, Qt::white);
    gh->setStyleSheet("background: #1D5FA8; color: white; padding: 6px;");
    gv->addWidget(gh);
    // Each row has its own layout, so the fixed 110 and 150 are what keep the heading and the
    // figures under each other; the group name takes the rest and wraps.
    const auto groupRow = [&](const std::string& a, const std::string& b, const std::string& c, int weight) {
        auto* row = new QWidget(groups);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        h->addWidget(text(a, 12, weight, Qt::AlignLeading, row), 1);
        auto* q = text(b, 12, weight, Qt::AlignHCenter, row);
        fixColumnWidth(q, 110);
        auto* v = text(c, 12, weight, Qt::AlignTrailing, row);
        fixColumnWidth(v, 150);
        h->addWidget(q);
        h->addWidget(v);
        gv->addWidget(row);
    };
    groupRow(tesvar::tr("المجموعة"), tesvar::tr("العدد"), tesvar::tr("القيمة"), 700);
    // With no groups the card still appears, with its column headings and one line in place of the
    // rows.
    if (input.summary.groupSales.empty()) gv->addWidget(text(tesvar::tr("لا مبيعات"), 12, 400, Qt::AlignHCenter, groups));
    for (const GroupSales& g : input.summary.groupSales) {
        gv->addWidget(rule(1, groups, QColor(0xee, 0xee, 0xee)));
        groupRow(en(g.name), formatNumberTrimmed(g.quantity), formatAmount(g.value), 600);
    }
    column->addWidget(groups);
    column->addSpacing(10);

    // The day's totals.
    auto* table = new QWidget(this);
    auto* grid = new QGridLayout(table);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // The style is set anew after text(), which would otherwise leave only its own colour and a
    // transparent background, so the colour is added to it again.
    const auto cell = [&](int r, int c, const std::string& s, const QString& style, QColor colour, int weight) {
        auto* l = text(s, 12, weight, Qt::AlignHCenter, table, colour);
        l->setStyleSheet(style + QString(" color: %1; border: 1px solid #dddddd; padding: 5px;").arg(colour.name()));
        grid->addWidget(l, r, c);
    };
    const QString band = "background: #1F3A5F;";
    cell(0, 0, en("ملخص اليوم الإجمالي"), band, Qt::white, 700);
    // The title stands in the first cell alone; the four empty cells carry the dark band across
    // the other columns.
    for (int c = 1; c < 5; ++c) cell(0, c, "", band, Qt::white, 400);
    // The three arrays go together by position: column 4 takes the last heading, cashBalance and
    // the last colour. Another figure needs an entry in each of them and a higher bound in both
    // loops.
    const char* heads[] = {"صافي المبيعات", "المقبوضات الكلية", "سندات القبض", "المصروفات الكلية", "رصيد الصندوق"};
    const double values[] = {input.summary.netSales, input.summary.netReceipts, input.summary.netVouchers,
                             input.summary.totalExpenses, input.summary.cashBalance};
    const QColor colours[] = {Qt::black, QColor(0x1B, 0x6E, 0x4B), QColor(0x1B, 0x6E, 0x4B), QColor(0x9A, 0x3B, 0x2E),
                              QColor(0x1B, 0x6E, 0x4B)};
    for (int c = 0; c < 5; ++c) {
        cell(1, c, en(heads[c]), "background: #f0f0f0;", Qt::black, 600);
        cell(2, c, formatAmount(values[c]), "background: white;", colours[c], 700);
    }
    column->addWidget(table);
    // Before the height is fitted, because the wrapped texts need the final width to know their
    // lines.
    setFixedWidth(900);
    fitHeightToWidth(this);
}

PaperChoiceButton::PaperChoiceButton(const QString& label, QColor accent, QWidget* parent)
    : QPushButton(label, parent), accent_(accent) {
    setCheckable(true);
    // Also gives the button its first style sheet, which nothing else in the constructor sets.
    setSelected(false);
}

// A click on a checkable button flips its checked state by itself, so clicking the paper already
// chosen would uncheck it. The frame calls this for both buttons after each choice, which puts the
// state and the colours back in step.
void PaperChoiceButton::setSelected(bool selected) {
    setChecked(selected);
    setStyleSheet(selected ? QString("QPushButton { background: white; color: %1; border: 1px solid rgba(255,255,255,178); "
                                     "border-radius: 4px; padding: 4px 10px; }")
                                 .arg(accent_.name())
                           : QString("QPushButton { background: transparent; color: white; border: 1px solid "
                                     "rgba(255,255,255,178); border-radius: 4px; padding: 4px 10px; }"));
}

FigureTag::FigureTag(const std::string& label, const std::string& value, QColor colour, QWidget* parent)
    : QFrame(parent) {
    setObjectName("figure-tag");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 4, 8, 4);
    text_ = new QLabel(this);
    h->addWidget(text_);
    // After text_ is made, because setFigure writes into it.
    setFigure(label, value, colour);
}

void FigureTag::setFigure(const std::string& label, const std::string& value, QColor colour) {
    // The border and the fill are the same colour at two strengths: 0.08 gives an alpha of 20 and
    // 0.4 gives 102, out of 255. In the sheet below %1 to %3 stand twice, and each arg() fills
    // both places.
    QColor fill = colour, border = colour;
    fill.setAlphaF(0.08);
    border.setAlphaF(0.4);
    setStyleSheet(QString("#figure-tag { background: rgba(%1,%2,%3,%4); border: 1px solid rgba(%1,%2,%3,%5); border-radius: 4px; }")
                      .arg(colour.red())
                      .arg(colour.green())
                      .arg(colour.blue())
                      .arg(fill.alpha())
                      .arg(border.alpha()));
    text_->setText(QString("<span style='color:%1'>%2: <b>%3</b></span>")
                       .arg(colour.name(), trq(label).toHtmlEscaped(), trq(value).toHtmlEscaped()));
}

QString FigureTag::shownText() const {
    QString plain = text_->text();
    // The label and value were escaped when set, so the tags found here are the ones setFigure
    // wrote: its markup around "Cash" and "5" comes back as "Cash: 5".
    plain.remove(QRegularExpression("<[^>]*>"));
    return plain;
}

QImage captureView(QWidget* view, double pixelRatio) {
    // A null view or an empty size gives a null image, which callers test with isNull() before
    // they print or send.
    if (!view) return {};
    fitHeightToWidth(view);
    const QSize size = view->size();
    if (size.isEmpty()) return {};
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    // With the ratio set, the view is drawn at the higher resolution and not enlarged afterwards,
    // so text stays sharp: a 300-wide receipt at ratio 3 fills 900 pixels. The ratio goes back to
    // 1 at the end, so callers get plain pixels and set their own ratio, as the preview does.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    image.setDevicePixelRatio(1);
    return image;
}

ViewCapture viewCaptureOf(QWidget* view) {
    ViewCapture c;
    // Fitted first, so the logical size read below agrees with the pictures render makes later.
    // Unlike captureView, this needs a view that is not null.
    fitHeightToWidth(view);
    c.logicalWidth = view->width();
    c.logicalHeight = view->height();
    // The callback keeps only the bare pointer and draws the view anew on each call, at the ratio
    // asked for, so the view must live as long as the capture is in use.
    c.render = [view](double ratio, bool mono) { return captureImagePixels(captureView(view, ratio), mono); };
    return c;
}

}  // namespace tesvar
