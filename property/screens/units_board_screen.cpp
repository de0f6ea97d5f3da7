/*
 * Draws the board of units as coloured tiles under a row of figures and filter chips, and opens a
 * card of actions for the tile that is clicked. Showing the screen or changing a filter starts a
 * load with a copy of the current filter; its answer replaces the stored data and the whole column
 * is rebuilt from it. The tiles and the card read that stored data, not the database. An action
 * from the card closes it first and then opens a dialog or runs directly, and a saved change leads
 * back to a new load.
 */
#include "property/screens/units_board_screen.h"

#include <QShowEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "core/format/text_helpers.h"
#include "property/records/property_codes.h"
#include "property/screens/rent_screens.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Builds one figure with its caption. The caption is the Arabic source text, translated here for
// both the label and the accessible name, while the value is shown as given.
QWidget* figureCard(const std::string& value, const std::string& caption, const QColor& color) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("figure"));
    card->setAccessibleName(qs(tesvar::tr("property", caption)));
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would draw
    // the border and background around both labels inside as well.
    card->setStyleSheet(QStringLiteral("QFrame#figure { border: 1px solid %1; border-radius: 8px; background: %2; }")
                            .arg(color.name(), themedTint(card, color, 0.08).name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 8);
    auto* number = new QLabel(qs(value));
    number->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700; border: none;").arg(color.name()));
    auto* label = new QLabel(qs(tesvar::tr("property", caption)));
    label->setStyleSheet(QStringLiteral("border: none;"));
    setTextTone(label, Tone::muted);
    col->addWidget(number);
    col->addWidget(label);
    card->setMinimumWidth(120);
    return card;
}

// A button without a text of its own: its content is a layout of labels placed on top of it. Plain
// labels ignore mouse presses, which then reach the button, so a click anywhere on the tile
// counts.
class UnitTileButton : public QPushButton {
public:
    UnitTileButton(const UnitTile& tile, std::function<void()> onTap) {
        setObjectName(QStringLiteral("unit-%1").arg(tile.unitId));
        setFixedSize(kTileSize);
        const QColor color(qs(tile.color));
        // Arrears win over a lease ending soon. A tile with both gets the red border, not the
        // orange one, although its band carries both marks. With neither, the border is a thin,
        // half-transparent line in the tile's own colour.
        const QString border = tile.arrears ? QStringLiteral("2px solid #D32F2F")
                               : tile.endingSoon ? QStringLiteral("2px solid #FF9800")
                                                 : QStringLiteral("1px solid rgba(%1,%2,%3,140)").arg(color.red()).arg(color.green()).arg(color.blue());
        setStyleSheet(QStringLiteral("QPushButton { border: %1; border-radius: 8px; background: %2; text-align: start; padding: 0; }")
                          .arg(border, themedTint(this, color, isDarkTheme(this) ? 0.16 : 0.06).name()));
        auto* col = new QVBoxLayout(this);
        // No margin at the top and sides, so the coloured band reaches the tile's edge; the rows
        // below bring their own side margins of 8. The band's corners use 7 px, which is the
        // tile's 8 px radius less its 1 px border.
        col->setContentsMargins(0, 0, 0, 6);
        col->setSpacing(3);
        auto* band = new QWidget;
        band->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 7px; border-top-right-radius: 7px;").arg(color.name()));
        auto* bandRow = new QHBoxLayout(band);
        bandRow->setContentsMargins(8, 4, 8, 4);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(tile.kindIcon, QColor(Qt::white)).pixmap(16, 16));
        bandRow->addWidget(icon);
        std::string marks = tile.unitNo;
        if (tile.arrears) marks += "  ⚠";
        if (tile.endingSoon) marks += "  ⏱";
        auto* number = new QLabel(qs(marks));
        number->setStyleSheet(QStringLiteral("color: white; font-weight: 700; background: transparent;"));
        bandRow->addWidget(number, 1);
        col->addWidget(band);
        auto* building = new QLabel(qs(tile.buildingName));
        building->setContentsMargins(8, 0, 8, 0);
        setTextTone(building, Tone::muted);
        col->addWidget(building);
        auto* who = new QWidget;
        auto* whoRow = new QHBoxLayout(who);
        whoRow->setContentsMargins(8, 0, 8, 0);
        auto* whoIcon = new QLabel;
        whoIcon->setPixmap(kitIcon(tile.statusIcon, color).pixmap(14, 14));
        whoRow->addWidget(whoIcon);
        // Without a tenant the line shows the translated status in the status colour. A tenant's
        // name is shown as stored, without translation.
        auto* whoText = new QLabel(tile.tenant.empty() ? trq(tile.statusLabel) : qs(tile.tenant));
        if (tile.tenant.empty()) whoText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        whoRow->addWidget(whoText, 1);
        col->addWidget(who);
        // The bottom line holds one thing: the overdue amount if there are arrears, otherwise the
        // lease's end if there is one. For a unit in arrears the end date is therefore not shown,
        // even when it is near. With neither, the label stays empty.
        QString last;
        QString style;
        if (tile.arrears) {
            last = trq("متأخر ") + qs(formatAmount(tile.overdue));
            style = QStringLiteral("color: #D32F2F; font-weight: 700;");
        } else if (!tile.leaseEnd.empty()) {
            last = trq("حتى ") + qs(isolateLeftToRight(tile.leaseEnd));
            if (tile.endingSoon) style = QStringLiteral("color: #EF6C00;");
        }
        auto* bottom = new QLabel(last);
        bottom->setContentsMargins(8, 0, 8, 0);
        bottom->setStyleSheet(style);
        col->addWidget(bottom);
        col->addStretch();
        // With no handler the tile is drawn but does nothing when clicked. `onTap` is moved away
        // here, so it must not be used after this line.
        if (onTap) connect(this, &QPushButton::clicked, this, std::move(onTap));
    }
    // The card keeps its size under the program's style sheet: a button's sheet sets its own minimum height,
    // and the board's flow then laid the cards out at a text button's height (about 30 pixels).
    QSize sizeHint() const override { return kTileSize; }
    QSize minimumSizeHint() const override { return kTileSize; }

private:
    static constexpr QSize kTileSize{170, 112};
};

}  // namespace

// Sets up only the frame and an empty column. Nothing is read until the screen is first shown, and
// the column is filled by redraw().
UnitsBoardScreen::UnitsBoardScreen(PropertyContextSource contextFor, std::function<bool()> hotelModuleOn, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), hotelModuleOn_(std::move(hotelModuleOn)) {
    setObjectName(QStringLiteral("UnitsBoardScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    // The layout is put on the content before setWidget(), as QScrollArea requires. Because the
    // area resizes its widget, the content follows the window's width and the tiles can wrap
    // again.
    column_ = new QVBoxLayout(content_);
    scroll->setWidget(content_);
    outer->addWidget(scroll);
}

void UnitsBoardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // The first show always gets here, even a spontaneous one, so the board never stays without a
    // load. After that, only shows that come from the program itself read again.
    shownOnce_ = true;
    reload();
}

// Takes a ticket for each load so that only the newest answer is used. If a building and then a
// status are chosen quickly, two loads run, and the first answer is dropped even if it arrives
// last.
void UnitsBoardScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    // Context and filter are copied into the task when it starts, so a filter changed while it
    // runs does not affect it.
    runWithFeedback(this, [context = contextFor_(), filter = state_.filter] { return UnitsBoardState::load(context, filter); }, {},
                    std::function<void(std::optional<UnitsBoardData>)>([this, ticket](std::optional<UnitsBoardData> data) {
                        if (!loads_.isLatest(ticket)) return;  // a later load answers
                        // A load that brought no data leaves the earlier data in place, and the
                        // board is redrawn from that.
                        if (data) {
                            data_ = std::move(*data);
                            loaded_ = true;
                        }
                        // Counts answers that were shown, with or without data, but not the ones
                        // dropped as outdated. Callers that wait for the first answer depend on a
                        // failed load being counted too.
                        ++loadsShown_;
                        redraw();
                    }));
}

// No value means all buildings. Status and search text keep their values, so the filters apply
// together; the same holds for the two setters below.
void UnitsBoardScreen::chooseBuilding(std::optional<std::int64_t> building) {
    state_.filter.building = building;
    reload();
}

void UnitsBoardScreen::chooseStatus(std::optional<std::string> status) {
    state_.filter.status = std::move(status);
    reload();
}

void UnitsBoardScreen::search(const std::string& text) {
    state_.filter.search = text;
    reload();
}

// Empties the column and builds everything again from the stored data and the current filter.
// Widgets in it do not survive a redraw, so anything to be kept between two of them must live in
// the members.
void UnitsBoardScreen::redraw() {
    clearLayout(column_);
    const PropertyContext context = contextFor_();
    // Until a load has succeeded there are no figures to show, and zeros would look like real
    // counts. The chips below are drawn regardless, so another load can still be started.
    if (loaded_) {
        const UnitBoardFigures& f = data_.figures;
        auto* figures = new QHBoxLayout;
        figures->addWidget(figureCard(std::to_string(f.total), "الوحدات", QColor(qs(moduleColorText(AppModule::property)))));
        figures->addWidget(figureCard(std::to_string(f.leased), "مؤجرة", QColor(qs(std::string(unitStatusColor("leased"))))));
        figures->addWidget(figureCard(std::to_string(f.vacant), "شاغرة", QColor(qs(std::string(unitStatusColor("vacant"))))));
        figures->addWidget(figureCard(std::to_string(f.hotel), "مفروشة (فندق)", QColor(qs(std::string(unitStatusColor("hotel"))))));
        figures->addWidget(figureCard(std::to_string(f.maintenance), "صيانة", QColor(qs(std::string(unitStatusColor("maintenance"))))));
        figures->addWidget(figureCard(formatAmount(f.arrears), "متأخرات", QColor(QStringLiteral("#F44336"))));
        figures->addWidget(figureCard(std::to_string(f.endingSoon), "تنتهي خلال ٦٠ يوماً", QColor(QStringLiteral("#FF9800"))));
        figures->addStretch();
        column_->addLayout(figures);
    }

    auto* chipsBox = new QWidget;
    auto* chips = new FlowLayout(chipsBox, 6, 6);
    chips->addWidget(choiceChip("كل المباني", !state_.filter.building, [this] { chooseBuilding(std::nullopt); }));
    for (const Row& b : data_.buildings) {
        // The id is copied for the handler, because the row belongs to the data that the next load
        // replaces.
        const std::int64_t id = b.integer("id");
        chips->addWidget(choiceChip(b.text("name"), state_.filter.building == id, [this, id] { chooseBuilding(id); }, false));
    }
    for (const auto& [code, label] : UnitsBoardState::statusChips()) {
        // An empty code stands for the chip of all statuses. It is marked when no status is set,
        // and choosing it clears the filter instead of searching for an empty status.
        const bool chosen = code.empty() ? !state_.filter.status : state_.filter.status == code;
        chips->addWidget(choiceChip(label, chosen, [this, code] {
            chooseStatus(code.empty() ? std::nullopt : std::optional<std::string>(code));
        }));
    }
    // The search runs when the text is submitted, not on each key.
    auto* searchBox = new AppTextField(AppTextFieldOptions{.hint = "بحث برقم الوحدة", .onSubmitted = [this](const QString& text) {
                                                               search(text.toStdString());
                                                           }});
    searchBox->setObjectName(QStringLiteral("search"));
    // The box is new after each redraw, so the text is put back from the filter. Text typed but
    // not submitted is lost when a load answers.
    searchBox->setText(qs(state_.filter.search));
    searchBox->setFixedWidth(200);
    chips->addWidget(searchBox);
    // The button exists only for a user who holds this permission. No unit is preset here, unlike
    // from a unit's card, and a dialog closed without saving gives no id and causes no load.
    if (context.allowed("property.leases")) {
        chips->addWidget(kitButton("عقد جديد", [this] {
            showNewLeaseDialog(this, contextFor_, std::nullopt, [this](std::optional<std::int64_t> id) {
                if (id) reload();
            });
        }, true));
    }
    column_->addWidget(chipsBox);

    // Also reached when the filters match no unit, or before a load has succeeded.
    if (data_.units.empty()) {
        auto* empty = new QLabel(trq("لا وحدات — أضف المباني والوحدات من «إعداد الأبنية»"));
        empty->setObjectName(QStringLiteral("empty"));
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, Tone::muted);
        column_->addWidget(empty);
    } else {
        auto* tilesBox = new QWidget;
        auto* tiles = new FlowLayout(tilesBox, 10, 10);
        // Today's date comes from the context's clock, not directly from the system, so a clock
        // set in the context also governs the tiles.
        for (const UnitTile& tile : UnitsBoardState::tiles(data_.units, context.clock.todayDate())) {
            const std::int64_t id = tile.unitId;
            tiles->addWidget(new UnitTileButton(tile, [this, id] { openUnitCard(id); }));
        }
        column_->addWidget(tilesBox);
    }
    column_->addStretch();
}

// Opens the card of a unit from the loaded data and returns it while it is still open. Returns
// null if the unit is not among the loaded ones, for example because the filter leaves it out.
QDialog* UnitsBoardScreen::openUnitCard(std::int64_t unitId) {
    const Row* found = nullptr;
    for (const Row& unit : data_.units)
        if (unit.integer("id") == unitId) found = &unit;
    if (!found) return nullptr;
    // A copy, because the pointer leads into the stored data. A load that answers while the card
    // is open replaces that data, but the buttons still need the row.
    const Row unit = *found;
    auto* sheet = new QDialog(this);
    // The card deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("unit-card"));
    sheet->setWindowTitle(qs(UnitsBoardState::cardTitle(unit)));
    auto* col = new QVBoxLayout(sheet);
    auto* title = new QLabel(qs(unit.text("building_name")) + trq(" — وحدة ") + qs(unit.text("unit_no")));
    setTextRole(title, TextRole::title);
    col->addWidget(title);
    auto* subtitle = new QLabel(qs(UnitsBoardState::cardSubtitle(unit)));
    setTextTone(subtitle, Tone::muted);
    col->addWidget(subtitle);
    // With no function given, the hotel module counts as off.
    const bool hotelOn = hotelModuleOn_ && hotelModuleOn_();
    for (const UnitCardEntry& entry : UnitsBoardState::cardActions(unit, contextFor_(), hotelOn)) {
        // Closing only schedules the deletion, which waits for the event loop. The button and the
        // values captured here therefore stay valid while run() starts the action.
        QPushButton* button = kitButton(entry.label, [this, sheet, action = entry.action, unit] {
            sheet->close();  // every action first closes the card
            run(action, unit);
        });
        button->setEnabled(entry.enabled);
        col->addWidget(button);
    }
    // The card rises from the bottom of the board.
    sheet->resize(std::min(width(), 520), sheet->sizeHint().height());
    // Uses the size set just before, so the order matters. On a board of 1280 × 900 a card 300
    // high is 520 wide and goes to x = (1280 − 520) / 2 = 380 and y = 900 − 300 = 600, turned into
    // screen coordinates because a dialog is a window of its own.
    const QPoint bottom = mapToGlobal(QPoint((width() - sheet->width()) / 2, height() - sheet->height()));
    sheet->move(bottom);
    // open() returns at once and leaves the card modal to its window, so the pointer can be handed
    // back.
    sheet->open();
    return sheet;
}

// Starts the chosen action; the dialogs report back later through their callbacks. Where a
// callback gets an id, an empty one means nothing was saved and no load is started.
void UnitsBoardScreen::run(UnitCardAction action, const Row& unit) {
    const std::int64_t unitId = unit.integer("id");
    // The screen may be gone by the time a dialog reports back. The guarded pointer is then null
    // and the callback does nothing, where a plain `this` would dangle.
    QPointer<UnitsBoardScreen> self(this);
    switch (action) {
    case UnitCardAction::newLease:
        showNewLeaseDialog(this, contextFor_, unitId, [self](std::optional<std::int64_t> id) {
            if (id && self) self->reload();
        });
        break;
    case UnitCardAction::hotelLink:
        showHotelLinkDialog(this, contextFor_, unitId, [self] {
            if (self) self->reload();
        });
        break;
    case UnitCardAction::hotelUnlink:
        // The only action without a form. The context and the id are copied into the task, which
        // then needs nothing from the screen.
        runAndReload(this, [context = contextFor_(), unitId] { UnitsBoardState::unlinkHotelRoom(context, unitId); },
                     "فُك الربط", [self] { self->reload(); });
        break;
    case UnitCardAction::editUnit:
        // The unit's form holds its owners and their shares.
        showUnitDialog(this, contextFor_, unit, [self](std::optional<std::int64_t> id) {
            if (id && self) self->reload();
        });
        break;
    case UnitCardAction::leaseFile:
        // The lease id comes from the unit's loaded row, so it is the lease known at the last
        // load.
        showLeaseCard(this, contextFor_, unit.integer("lease_id"), [self] {
            if (self) self->reload();
        });
        break;
    case UnitCardAction::maintenanceRequest:
        showMaintenanceRequestDialog(this, contextFor_, unitId, [self](std::optional<std::int64_t> id) {
            if (id && self) self->reload();
        });
        break;
    }
}

}  // namespace tesvar
