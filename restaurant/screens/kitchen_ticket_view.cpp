/*
 * Builds one kitchen ticket as a column of centred black labels, boxes and thin rules on white.
 * The constructor does all the work in one pass: it reads the KitchenTicket, skips the parts that
 * are empty and adds the rest from top to bottom, so a changed ticket needs a new view. The small
 * helpers give the texts and rules their fonts and shades, and shownTexts reads the finished
 * labels back instead of keeping a list.
 */
#include "restaurant/screens/kitchen_ticket_view.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

QFont ticketFontOf(double points, int weight) {
    QFont f;
    f.setFamilies({"SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Arial"});
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* ticketLabelOf(const std::string& text, double points, int weight, QWidget* parent, double opacity = 1) {
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setFont(ticketFontOf(points, weight));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    // Colours by palette, not style sheet: a ticket has hundreds of labels and is drawn at three times size.
    QPalette p = l->palette();
    // The opacity becomes an alpha out of 255, so black fades to grey on the white ground: 0.54
    // gives int(137.7) = 137.
    p.setColor(QPalette::WindowText, QColor(0, 0, 0, int(opacity * 255)));
    l->setPalette(p);
    return l;
}

QLabel* ticketBoxedOf(const std::string& text, double points, QWidget* parent) {
    auto* l = ticketLabelOf(text, points, 700, parent);
    l->setStyleSheet("color: black; background: transparent; border: 1.5px solid black; padding: 4px 6px;");
    return l;
}

QFrame* ticketRuleOf(double thickness, QWidget* parent, double opacity = 1) {
    auto* r = new QFrame(parent);
    // A fixed height takes whole pixels: 1.5 rounds to 2, and the floor of 1 keeps a rule thinner
    // than half a pixel from vanishing.
    r->setFixedHeight(std::max(1, int(std::lround(thickness))));
    r->setAutoFillBackground(true);
    QPalette p = r->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, int(opacity * 255)));
    r->setPalette(p);
    return r;
}

std::string ticketTrimmedOf(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

std::string kitchenSectionCaption(const std::string& section) {
    if (section.starts_with("قسم")) return section;
    return tesvar::tr("قسم") + " " + section;
}

double kitchenTicketPieces(const KitchenTicket& ticket) {
    double pieces = 0;
    for (const auto& e : ticket.entries) pieces += e.line.qty;
    return pieces;
}

KitchenTicketView::KitchenTicketView(const KitchenTicket& ticket, QWidget* parent) : QWidget(parent) {
    setObjectName("kitchen-ticket");
    setFixedWidth(300);
    // A plain child widget paints no background of its own, so without this the white set below
    // would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(0);

    const KitchenTicketHeader& h = ticket.header;
    auto* numberBox = new QFrame(this);
    numberBox->setObjectName("kitchen-ticket-number");
    numberBox->setStyleSheet("#kitchen-ticket-number { border: 3px solid black; }");
    auto* nb = new QVBoxLayout(numberBox);
    nb->setContentsMargins(4, 4, 4, 4);
    nb->addWidget(ticketLabelOf(tesvar::tr(h.isInvoice ? "رقم الفاتورة" : "رقم الطلب"), 14, 700, numberBox));
    auto* number = ticketLabelOf(h.number, 44, 900, numberBox);
    number->setWordWrap(false);
    // Scaled down to fit the box's width.
    QFont nf = number->font();
    // 262 pixels are free for the number: 300 less the two outer margins of 12, less 14 for the
    // box's border of 3 and inner margin of 4 on both sides. The size drops from 44 in steps of 2
    // and goes no lower than 12.
    while (nf.pointSizeF() > 12 && QFontMetrics(nf).horizontalAdvance(number->text()) > 300 - 24 - 14)
        nf.setPointSizeF(nf.pointSizeF() - 2);
    number->setFont(nf);
    nb->addWidget(number);
    v->addWidget(numberBox);
    v->addSpacing(6);
    v->addWidget(ticketLabelOf(h.title, 16, 700, this));
    v->addWidget(ticketLabelOf(tesvar::tr("الوقت: ") + isolateLeftToRight(formatDateTimeMinutes(h.time)), 13, 400, this));
    if (!h.note.empty()) {
        v->addSpacing(4);
        v->addWidget(ticketBoxedOf(tesvar::tr("ملاحظة: ") + h.note, 14, this));
    }
    v->addSpacing(4);
    v->addWidget(ticketRuleOf(1.5, this));
    const bool english = uiLanguage() == "en";
    for (const KitchenTicketEntry& e : ticket.entries) {
        v->addSpacing(6);
        v->addWidget(ticketLabelOf(formatNumberTrimmed(e.line.qty) + " ×", 30, 900, this));
        v->addWidget(ticketLabelOf(english ? translateToEnglish(e.line.item_name) : e.line.item_name, 17, 700, this));
        if (!e.section.empty()) v->addWidget(ticketLabelOf(kitchenSectionCaption(e.section), 13.5, 600, this));
        const std::string unit = ticketTrimmedOf(e.line.unit_name);
        if (!unit.empty()) v->addWidget(ticketLabelOf(unit, 16, 700, this));
        // A missing note and one of blanks alone both end up empty here, so neither draws a box.
        const std::string note = e.line.note ? ticketTrimmedOf(*e.line.note) : std::string();
        if (!note.empty()) {
            v->addSpacing(3);
            v->addWidget(ticketBoxedOf(note, 14.5, this));
        }
        std::string serials;
        // The serials come as one comma-separated text. Blank parts are dropped: "A1, ,B2" is
        // shown as "A1 · B2".
        for (const QString& part : QString::fromStdString(e.line.serial).split(',')) {
            const QString s = part.trimmed();
            if (s.isEmpty()) continue;
            if (!serials.empty()) serials += " · ";
            serials += s.toStdString();
        }
        if (!serials.empty()) v->addWidget(ticketLabelOf(serials, 12, 400, this));
        v->addSpacing(6);
        v->addWidget(ticketRuleOf(1, this, 0.26));
    }
    v->addSpacing(4);
    v->addWidget(ticketLabelOf(tesvar::tr("إجمالي القطع: ") + formatNumberTrimmed(kitchenTicketPieces(ticket)), 14, 700, this));
    v->addWidget(ticketRuleOf(1, this, 0.26));
    v->addWidget(ticketLabelOf(tesvar::tr("المستخدم: ") + ticket.user, 11, 400, this, 0.54));
}

QStringList KitchenTicketView::shownTexts() const {
    QStringList out;
    // findChildren walks the object tree in the order the labels were made, which the constructor
    // keeps the same as the order on the ticket. A label created out of turn would be listed out
    // of turn.
    for (QLabel* l : findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

}  // namespace tesvar
