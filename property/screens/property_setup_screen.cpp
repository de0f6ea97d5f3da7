/*
 * Shows one snapshot of the property lists as three tabs of tables and refreshes it after each
 * change. Showing the screen or finishing a dialog leads to reload, which reads the lists in the
 * background and stores the newest answer in data_; redraw then empties the three pages and fills
 * them again from it. The fill methods only append, so they rely on that clearing. Handlers that
 * can run after a dialog or a background action hold a QPointer to the screen, because it may be
 * closed by then.
 */
#include "property/screens/property_setup_screen.h"

#include "property/boards/property_dialogs_state.h"

#include <algorithm>

#include <QShowEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/records/property_codes.h"
#include "property/screens/owners_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
// Arabic words a count differently for one, two, a few and many, so the toast after a bulk
// addition needs each form beside the English pair.
constexpr CountNoun kUnitsNoun{"وحدة واحدة", "وحدتان", "وحدات", "وحدة", "وحدة", "unit", "units"};
}  // namespace

namespace {

// A table of text cells with a last column of row actions; "لا بيانات بعد" when it has no row.
QWidget* setupTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& cells,
                    const std::function<QWidget*(std::size_t row)>& actions) {
    // A label stands in for the table, so the caller gets a widget it can add either way, and the
    // actions callback is not run.
    if (cells.empty()) {
        auto* none = new QLabel(trq("لا بيانات بعد"));
        none->setAlignment(Qt::AlignCenter);
        setTextTone(none, Tone::muted);
        return none;
    }
    // One column more than the captions: the eight building captions give nine columns, with the
    // buttons at index 8.
    auto* table = new QTableWidget(static_cast<int>(cells.size()), static_cast<int>(headers.size()) + 1);
    QStringList captions;
    for (const std::string& h : headers) captions << qs(tesvar::tr("property", h));
    captions << QString();
    table->setHorizontalHeaderLabels(captions);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    int actionsWidth = 0;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        // A row may hold at most as many texts as there are headers; one more would land in the
        // column kept for the buttons.
        for (std::size_t c = 0; c < cells[r].size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(qs(cells[r][c])));
        QWidget* buttons = actions(r);
        // The widest row decides the column: button rows of 120, 180 and 150 pixels give a column
        // of 188 with the margin added below.
        actionsWidth = std::max(actionsWidth, buttons->sizeHint().width());
        table->setCellWidget(static_cast<int>(r), static_cast<int>(headers.size()), buttons);
    }
    // The actions keep their whole width; the second column (the name) takes what is left.
    table->horizontalHeader()->setMinimumSectionSize(48);
    // Must come before the explicit width of the actions column, which it would otherwise
    // overwrite.
    table->resizeColumnsToContents();
    table->setColumnWidth(static_cast<int>(headers.size()), actionsWidth + 8);
    table->horizontalHeader()->setStretchLastSection(false);
    // With a single header, section 1 would be the actions column, so nothing is stretched then.
    if (headers.size() > 1) table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(40);
    return table;
}

// The layout hands the buttons over to the returned box, and the trailing stretch keeps them
// together at the leading edge when the column is wider than they are.
QWidget* actionRow(std::vector<QPushButton*> buttons) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return box;
}

}  // namespace

// Builds empty pages only; the first load waits for the first show event. The page layouts live as
// long as the screen, and their order here must match the indexes redraw uses.
PropertySetupScreen::PropertySetupScreen(PropertyContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("BuildingsSetupScreen"));
    auto* col = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    const char* titles[3] = {"المباني والوحدات", "الملاك", "الفنيون"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        pages_[i] = new QVBoxLayout(page);
        tabs_->addTab(page, qs(tesvar::tr("property", titles[i])));
    }
    col->addWidget(tabs_);
}

// The first show loads whatever its kind, since shownOnce_ is still false. Later, only shows that
// come from the program itself load again.
void PropertySetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reload();
}

// Loads may overlap, and the one begun last wins. If A starts, then B, and B is shown first, A
// finds its ticket outdated when it ends and leaves data_ and the tabs alone.
void PropertySetupScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    // The context is built here in the capture, before the background work starts, so that work
    // uses its own copy and does not touch the screen.
    runWithFeedback(this, [context = contextFor_()] { return loadPropertySetup(context); }, {},
                    std::function<void(std::optional<PropertySetupData>)>([this, ticket](std::optional<PropertySetupData> data) {
                        if (!loads_.isLatest(ticket)) return;
                        // Without a result the former lists stay, but the counter still rises and
                        // the tabs are still redrawn.
                        if (data) data_ = std::move(*data);
                        ++loadsShown_;
                        redraw();
                    }));
}

void PropertySetupScreen::redraw() {
    for (QVBoxLayout* page : pages_) clearLayout(page);
    fillBuildings(pages_[0]);
    fillOwners(pages_[1]);
    fillTechnicians(pages_[2]);
}

void PropertySetupScreen::fillBuildings(QVBoxLayout* page) {
    QPointer<PropertySetupScreen> self(this);
    // A dialog that reports no id leaves the lists as they are.
    auto reloadOnId = [self](std::optional<std::int64_t> id) {
        if (id && self) self->reload();
    };
    auto* buttons = new QHBoxLayout;
    // An empty record opens the dialog for a new building; the row's edit button passes the
    // existing one.
    buttons->addWidget(kitButton("مبنى", [this, reloadOnId] { showBuildingDialog(this, contextFor_, std::nullopt, reloadOnId); }));
    buttons->addWidget(kitButton("وحدة", [this, reloadOnId] { showUnitDialog(this, contextFor_, std::nullopt, reloadOnId); }));
    buttons->addStretch();
    page->addLayout(buttons);
    std::vector<std::vector<std::string>> cells;
    // The order of these values must follow the captions given to setupTable below. The
    // association column stays blank unless the flag is exactly 1.
    for (const Row& b : data_.buildings)
        cells.push_back({b.text("code"), b.text("name"), tesvar::tr(codeLabel(buildingKinds(), b.text("kind"))), b.text("city"),
                         b.text("district"), b.text("units"), b.text("leased"),
                         b.integer("has_association") == 1 ? tesvar::tr("نعم") : std::string()});
    page->addWidget(setupTable({"الرمز", "المبنى", "النوع", "المدينة", "الحي", "الوحدات", "المؤجرة", "جمعية"}, cells,
                               [this, reloadOnId, self](std::size_t r) {
                                   // Copied, because the click handlers run later, when a reload
                                   // may have replaced data_ and index r could mean another
                                   // building.
                                   const Row building = data_.buildings[r];
                                   const std::int64_t id = building.integer("id");
                                   QPushButton* owner = kitButton("مالك كل الوحدات", {});
                                   // The button is made the menu's parent because setMenu does not
                                   // take ownership; the menu goes when a redraw removes the
                                   // button.
                                   auto* menu = new QMenu(owner);
                                   for (const Row& o : data_.owners) {
                                       const std::int64_t ownerId = o.integer("id");
                                       menu->addAction(qs(o.text("name")), owner, [self, id, ownerId] {
                                           if (self) self->assignOwner(id, ownerId);
                                       });
                                   }
                                   owner->setMenu(menu);
                                   // Without owners the menu would open empty.
                                   owner->setEnabled(!data_.owners.empty());
                                   return actionRow(
                                       {kitButton("تعديل", [this, building, reloadOnId] { showBuildingDialog(this, contextFor_, building, reloadOnId); }),
                                        kitButton("وحدات دفعة واحدة",
                                                       [this, id, self] {
                                                           // Unlike the single-record dialogs, this one reloads
                                                           // even when no count comes back; the count only
                                                           // decides whether the toast appears.
                                                           showBulkUnitsDialog(this, contextFor_, id, [self](std::optional<std::int64_t> count) {
                                                               if (!self) return;
                                                               if (count) showToast(self, tesvar::tr("أُضيفت ") + countText(*count, kUnitsNoun));
                                                               self->reload();
                                                           });
                                                       }),
                                        owner});
                               }),
                    1);
}

// The background action gets a context and two ids by value, nothing of the screen. The reload
// uses self untested because runAndReload calls it only after success and while the screen still
// exists.
void PropertySetupScreen::assignOwner(std::int64_t buildingId, std::int64_t ownerId) {
    QPointer<PropertySetupScreen> self(this);
    runAndReload(this, [context = contextFor_(), buildingId, ownerId] {
        PropertyDialogActions::assignOwnerToAllUnits(context, buildingId, ownerId);
    }, "رُبط المالك بكل الوحدات", [self] { self->reload(); });
}

void PropertySetupScreen::fillOwners(QVBoxLayout* page) {
    QPointer<PropertySetupScreen> self(this);
    auto reloadOnId = [self](std::optional<std::int64_t> id) {
        if (id && self) self->reload();
    };
    // The right is read again at each redraw, so a change to it shows after the next reload.
    // Without it the add button is greyed and the rows carry no edit button, while the list stays
    // readable.
    const bool mayEdit = contextFor_().allowed("property.owners");
    auto* buttons = new QHBoxLayout;
    QPushButton* add = kitButton("مالك", [this, reloadOnId] { showOwnerDialog(this, contextFor_, std::nullopt, reloadOnId); });
    add->setEnabled(mayEdit);
    buttons->addWidget(add);
    buttons->addStretch();
    page->addLayout(buttons);
    std::vector<std::vector<std::string>> cells;
    // The stored rate is shown as a percentage without scaling: 5 reads as 5%.
    for (const Row& o : data_.owners)
        cells.push_back({o.text("name"), o.text("id_no"), o.text("mobile"), o.text("iban"),
                         formatNumberTrimmed(o["mgmt_fee_rate"]) + "%", o.text("units")});
    page->addWidget(setupTable({"المالك", "الهوية / السجل", "الجوال", "الآيبان", "العمولة", "الوحدات"}, cells,
                               [this, reloadOnId, mayEdit](std::size_t r) -> QWidget* {
                                   // A blank widget rather than null, since setupTable asks each
                                   // result for its size hint.
                                   if (!mayEdit) return new QWidget;
                                   const Row owner = data_.owners[r];
                                   return actionRow({kitButton("تعديل", [this, owner, reloadOnId] {
                                       showOwnerDialog(this, contextFor_, owner, reloadOnId);
                                   })});
                               }),
                    1);
}

// With three captions the buttons sit at index 3, and the stretched column 1 is the mobile number.
void PropertySetupScreen::fillTechnicians(QVBoxLayout* page) {
    QPointer<PropertySetupScreen> self(this);
    auto reloadOnId = [self](std::optional<std::int64_t> id) {
        if (id && self) self->reload();
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(kitButton("فني", [this, reloadOnId] { showTechnicianDialog(this, contextFor_, std::nullopt, reloadOnId); }));
    buttons->addStretch();
    page->addLayout(buttons);
    std::vector<std::vector<std::string>> cells;
    for (const Row& t : data_.technicians) cells.push_back({t.text("name"), t.text("mobile"), t.text("specialty")});
    page->addWidget(setupTable({"الفني", "الجوال", "التخصص"}, cells,
                               [this, reloadOnId](std::size_t r) {
                                   // A copy again, so the edit dialog opens on the technician this
                                   // row showed.
                                   const Row technician = data_.technicians[r];
                                   return actionRow({kitButton("تعديل", [this, technician, reloadOnId] {
                                       showTechnicianDialog(this, contextFor_, technician, reloadOnId);
                                   })});
                               }),
                    1);
}

}  // namespace tesvar
