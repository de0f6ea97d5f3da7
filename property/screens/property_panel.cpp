/*
 * Draws the property summary: a title, a strip of six figure cards and two lists of leases, one
 * for arrears and one for leases about to end. The constructor builds all of it from one set of
 * figures and reads them only while it runs. It keeps pointers to the cards, the rows and the
 * layout of the lists; cardValues reads the shown figures back from the cards, and resizeEvent
 * turns the lists between side by side and stacked. A click on a row leaves the panel through
 * openLease with the lease id.
 */
#include "property/screens/property_panel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "access/modules/module_catalogue.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
// Arabic changes the noun with the count: one, two, 3 to 10, 11 to 99 and whole hundreds each take
// their own form, followed here by the English singular and plural. The forms are told apart by
// position, so their order must stay.
constexpr CountNoun kLeasesNoun{"عقد واحد", "عقدان", "عقود", "عقداً", "عقد", "lease", "leases"};
}  // namespace

namespace {

// The label is translated here, while value and note are shown as given, so a caller passes a note
// already translated. The card has no parent until it is added to a layout.
QWidget* panelStatCard(const std::string& label, const std::string& value, const QColor& colour, const std::string& note) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("property-stat"));
    card->setFixedSize(190, 92);
    // The selector names this one frame because QLabel is itself a QFrame: a rule for plain QFrame
    // would draw the border around each label inside too.
    card->setStyleSheet(QStringLiteral("QFrame#property-stat { border: 1px solid %1; border-radius: 10px; }").arg(cssColor(withOpacity(colour, 0.4))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(2);
    auto* caption = new QLabel(trq(label));
    setTextTone(caption, Tone::muted);
    auto* figure = new QLabel(qs(value));
    // cardValues finds the figure by this name, so the two must change together.
    figure->setObjectName(QStringLiteral("value"));
    figure->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(colour.name()));
    col->addWidget(caption);
    col->addWidget(figure);
    if (!note.empty()) {
        auto* small = new QLabel(qs(note));
        small->setObjectName(QStringLiteral("note"));
        setTextTone(small, Tone::muted);
        col->addWidget(small);
    }
    col->addStretch();
    return card;
}

// Left-to-right text kept whole inside right-to-left text (a date).
QString isolatedLeftToRight(const std::string& text) { return QChar(0x2066) + qs(text) + QChar(0x2069); }

}  // namespace

PropertyPanel::PropertyPanel(const PropertyFigures& f, std::function<void(std::int64_t)> openLease, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("property-panel"));
    const QColor property(qs(moduleColorText(AppModule::property)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("building", property).pixmap(22, 22));
    header->addWidget(icon);
    auto* title = new QLabel(trq("الأبنية والأملاك"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    header->addWidget(title);
    header->addStretch();
    col->addLayout(header);
    col->addSpacing(8);

    auto* strip = new QWidget;
    auto* flow = new FlowLayout(strip, 10, 10);
    // With 3 units in maintenance the note ends in 3; with none it stays empty and the card gets
    // no note line.
    const std::string maintenanceNote =
        f.unitsMaintenance >= 1 ? tesvar::tr("وفي الصيانة ") + std::to_string(f.unitsMaintenance) : std::string();
    // This order is both the order on screen and the order of cardValues. The ending-soon card
    // counts the very rows listed below, whereas the arrears card has its own total and lease
    // count and does not depend on how many rows topArrears holds.
    cards_ = {panelStatCard("إشغال الوحدات", f.occupancyText(), property, f.occupancyNote()),
              panelStatCard("شاغرة", std::to_string(f.unitsVacant), QColor("#2E7D32"), maintenanceNote),
              panelStatCard("المتأخرات", formatAmount(f.arrearsTotal), QColor("#D32F2F"),
                            countText(f.arrearsLeases, kLeasesNoun)),
              panelStatCard("المحصل هذا الشهر", formatAmount(f.collectedThisMonth), QColor("#388E3C"), {}),
              panelStatCard("تنتهي خلال ٦٠ يوماً", std::to_string(f.endingSoon.size()), kSoonMarkColor, {}),
              panelStatCard("طلبات صيانة مفتوحة", std::to_string(f.openMaintenance), QColor("#6D4C41"), {})};
    for (QWidget* card : cards_) flow->addWidget(card);
    col->addWidget(strip);
    col->addSpacing(12);

    lists_ = new QBoxLayout(QBoxLayout::TopToBottom);
    lists_->setSpacing(12);
    // `rows` points into the caller's figures, so a LeaseList is good only while the constructor
    // runs and must not be captured by a click handler.
    struct LeaseList {
        const char* title;
        const char* icon;
        QColor colour;
        const Rows* rows;
        bool arrears;
    };
    const LeaseList lists[] = {{"أعلى المتأخرات", "alert-triangle", QColor("#D32F2F"), &f.topArrears, true},
                              {"عقود تنتهي قريباً", "calendar-due", kSoonMarkColor, &f.endingSoon, false}};
    for (const LeaseList& kind : lists) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("property-list"));
        card->setStyleSheet(QStringLiteral("QFrame#property-list { border: 1px solid palette(mid); border-radius: 10px; }"));
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(12, 10, 12, 10);
        auto* head = new QHBoxLayout;
        auto* mark = new QLabel;
        mark->setPixmap(kitIcon(kind.icon, kind.colour).pixmap(18, 18));
        head->addWidget(mark);
        head->addSpacing(6);
        auto* caption = new QLabel(trq(kind.title));
        caption->setStyleSheet(QStringLiteral("font-weight: 700;"));
        head->addWidget(caption);
        head->addStretch();
        list->addLayout(head);
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        list->addWidget(rule);
        if (kind.rows->empty()) {
            auto* none = new QLabel(trq("لا شيء"));
            none->setAlignment(Qt::AlignCenter);
            setTextTone(none, Tone::muted);
            list->addWidget(none);
        }
        for (const Row& r : *kind.rows) {
            // The two lists name the lease id differently: arrears rows carry it as lease_id,
            // ending leases as their own id.
            const std::int64_t leaseId = toIntOrZero(kind.arrears ? r["lease_id"] : r["id"]);
            auto* row = new QPushButton;
            row->setObjectName(QStringLiteral("lease-row"));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 2, 4, 2);
            auto* texts = new QVBoxLayout;
            auto* tenant = new QLabel(qs(r.text("tenant")));
            tenant->setStyleSheet(QStringLiteral("font-weight: 600;"));
            // Leaves mouse presses to the button beneath, so a click on the name opens the lease.
            tenant->setTextInteractionFlags(Qt::NoTextInteraction);
            auto* place = new QLabel(qs(r.text("building_name") + " · " + r.text("unit_no")));
            setTextTone(place, Tone::muted);
            texts->addWidget(tenant);
            texts->addWidget(place);
            line->addLayout(texts, 1);
            auto* trailing = new QLabel(kind.arrears ? qs(formatAmount(r.number("due"))) : isolatedLeftToRight(r.text("end_date")));
            trailing->setObjectName(QStringLiteral("trailing"));
            trailing->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(kind.colour.name()));
            line->addWidget(trailing);
            // QPushButton works out its size from its own text and icon, both empty here, and not
            // from the layout inside it. Without this minimum the two lines of text could be
            // squeezed.
            row->setMinimumHeight(48);
            // The handler copies the function and the id, so it needs neither the row nor the
            // figures later. With an empty openLease a click does nothing.
            connect(row, &QPushButton::clicked, this, [openLease, leaseId] {
                if (openLease) openLease(leaseId);
            });
            list->addWidget(row);
            rows_.push_back(row);
        }
        // Keeps the rows at the top when the list beside this one is taller.
        list->addStretch();
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        lists_->addWidget(card, 1);
    }
    col->addLayout(lists_);
}

QStringList PropertyPanel::cardValues() const {
    QStringList out;
    // The label is used without a null test, so every card in cards_ must contain a QLabel named
    // "value".
    for (QWidget* card : cards_) out << card->findChild<QLabel*>(QStringLiteral("value"))->text();
    return out;
}

void PropertyPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side with equal widths when there is room, else one under the other.
    const QBoxLayout::Direction wanted = event->size().width() > 800 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // A width of 801 puts the lists side by side, 800 stacks them. The direction is set only when
    // it changes, so the many events of one window drag do not each force a new layout.
    if (lists_->direction() != wanted) {
        lists_->setDirection(wanted);
        lists_->invalidate();
    }
}

}  // namespace tesvar
