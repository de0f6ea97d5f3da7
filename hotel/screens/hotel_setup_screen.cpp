/*
 * Builds the four set-up tabs of the hotel, the edit dialogs behind them and the saving of the
 * policies. A reload fetches the records on a worker, puts them into state_ and redraws the tabs
 * from it; the dialogs edit a shared input copy and finish with another reload, so the tables
 * change through fresh data and not in place. Choosing a plan reloads, while choosing a season
 * only redraws. The policies go another way: they are read once from the settings store, edited
 * directly in policies_ and saved by their own button, with a fingerprint of the last saved values
 * deciding whether leaving asks first. contextFor_ is called as a job is put together, and the
 * worker holds the resulting context by value.
 */
#include "hotel/screens/hotel_setup_screen.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include <QPointer>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "hotel/records/hotel_codes.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Taken from the module catalogue, so the tables here follow the module's colour without a literal
// of their own.
QColor hotelSetupAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }

QLabel* hotelSetupMark(bool on) {
    auto* label = new QLabel(on ? QStringLiteral("✓") : QStringLiteral("✗"));
    setTextTone(label, on ? Tone::success : Tone::muted);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The code's catalogue item: linked, or still to be made.
QLabel* hotelSetupItemMark(bool linked) {
    auto* label = new QLabel;
    label->setPixmap(kitIcon(linked ? "plug-connected" : "hourglass").pixmap(18, 18));
    label->setToolTip(trq(linked ? "مربوط بصنف في تسفار" : "لم يُنشأ صنفه بعد"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Not primary unless asked; on this screen the policies' save button is the one that asks.
QPushButton* hotelSetupButton(const std::string& text, std::function<void()> onClick, bool primary = false) {
    return kitButton(text, std::move(onClick), primary);
}

// The check state belongs to the caller, not to the button: selected is fixed when the chip is
// made, and a new selection shows when the row is built again.
QPushButton* hotelSetupChip(const std::string& label, bool selected, std::function<void()> onChoose) {
    auto* chip = new QPushButton(literalButtonText(trq(label)));  // a plan's or season's name as typed
    // The object name keeps the label untranslated, so finding a chip by name does not depend on
    // the interface language.
    chip->setObjectName(qs(label));
    chip->setCheckable(true);
    chip->setChecked(selected);
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, selected, onChoose = std::move(onChoose)] {
        // Qt has already flipped a checkable button when clicked arrives, so the drawn state is
        // put back. Without this, pressing the selected chip would leave its row with nothing
        // highlighted until the next redraw.
        chip->setChecked(selected);  // the screen redraws the selection
        // Comes last, because choosing a season redraws at once and clears the layout that holds
        // this chip; nothing here touches the chip afterwards.
        if (onChoose) onChoose();
    });
    return chip;
}

// A dropdown over choices (code, label) bound to a code of the input record.
DropdownField* hotelSetupChoices(const std::vector<SetupChoice>& choices, std::string& target,
                                 const std::string& fallback) {
    std::vector<DropdownField::Item> items;
    for (const SetupChoice& choice : choices) items.push_back({QVariant(qs(choice.code)), trq(choice.label)});
    auto* dropdown = new DropdownField(items, QVariant(qs(target)), {});
    // The handler keeps a reference to target, so that string must outlive the dropdown: policies_
    // is a member, and the room dialogs hold their shared text in a second handler on the same
    // dropdown. The signal comes from a user's choice and not from setting the value in code, so
    // target stays as it was until something is picked.
    QObject::connect(dropdown, &QComboBox::activated, dropdown, [dropdown, &target, fallback](int index) {
        const QVariant value = dropdown->itemData(index);
        // The fallback serves a chosen item that carries no code; it is not applied when the
        // dropdown opens.
        target = value.isValid() ? value.toString().toStdString() : fallback;
    });
    return dropdown;
}


}  // namespace

HotelSetupScreen::HotelSetupScreen(std::function<HotelContext()> contextFor, SettingsStore& store, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), store_(store) {
    setObjectName(QStringLiteral("HotelSetupScreen"));
    auto* col = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // The position of a title is the index into pages_, and redraw fills those pages by number, so
    // a change of order here must be made there too. The pages stay empty until the first load has
    // answered.
    const char* titles[4] = {"الغرف وأنواعها", "الأسعار والمواسم", "أكواد العمليات", "السياسات"};
    for (int i = 0; i < 4; ++i) {
        auto* page = new QWidget;
        pages_[i] = new QVBoxLayout(page);
        tabs_->addTab(page, trq(titles[i]));
    }
    col->addWidget(tabs_);
}

void HotelSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the screen becomes visible again, for instance on coming
    // back to its tab. The flag limits the automatic load to the first one; later loads come from
    // a dialog, a button or a direct call.
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

void HotelSetupScreen::reload() {
    // Plan presses in quick succession start several loads that may answer in any order. With
    // tickets 1 and 2 out, the answer to 1 is dropped whether it comes before or after 2, and
    // loading_ stays true until 2 arrives.
    const LatestLoad::Ticket ticket = loads_.begin();
    loading_ = true;
    // The context is made and the selected plan copied here, before the work is handed over, so
    // the worker never reads state_ while the screen may be changing it.
    auto work = [context = contextFor_(), plan = state_.selectedPlan] { return reloadHotelSetup(context, plan); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<HotelSetupLoad>)>([this, ticket](std::optional<HotelSetupLoad> load) {
                        if (!loads_.isLatest(ticket)) return;  // a later reload answers
                        loading_ = false;
                        // An empty answer leaves the data already held in state_. The tabs are
                        // drawn again from it, and the load still counts as shown.
                        if (load) state_.apply(std::move(*load));
                        ++loadsShown_;
                        redraw();
                    }));
}

void HotelSetupScreen::redraw() {
    // The fill methods only append to their page, so without clearing first each redraw would add
    // a second set of widgets. Widgets of an earlier redraw must not be kept by pointer. Text
    // typed on the policies tab survives because its fields write into policies_ and are built
    // from it again.
    for (QVBoxLayout* page : pages_) clearLayout(page);
    fillRooms(pages_[0]);
    fillRates(pages_[1]);
    fillCodes(pages_[2]);
    fillPolicies(pages_[3]);
}

void HotelSetupScreen::finishDialog(EditFormDialog* dialog, const std::string& acceptText) {
    dialog->setWindowTitle(trq(dialog->windowTitle().toStdString()));
    dialog->saveButton()->setText(trq(acceptText));
    dialog->cancelButton()->setText(trq("إلغاء"));
    // Tall enough to show the whole form without scrolling, as far as the screen allows.
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    // The form's height is taken at the body's present width, so the fields must already be in
    // place. A form 400 high gives a dialog of 490; one of 600 would need 690 and is held at 640.
    dialog->resize(dialog->width(), std::min(formHeight + 90, 640));
}

// Asked anew for each redraw and each opened dialog, so a caption tells the saved basis of the
// prices at the moment it is built.
bool HotelSetupScreen::savedRatesIncludeVat() const { return PoliciesTabState::read(*store_.snapshot()).ratesIncludeVat; }

// ---- rooms and types ----

void HotelSetupScreen::fillRooms(QVBoxLayout* page) {
    const RoomsTabState tab(state_.data());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hotelSetupButton("نوع غرفة", [this] { openRoomTypeEditor(std::nullopt); }));
    QPushButton* range = hotelSetupButton("غرف دفعة واحدة", [this] { openRoomRangeDialog(); });
    QPushButton* room = hotelSetupButton("غرفة", [this] { openRoomEditor(std::nullopt); });
    // Single rooms and ranges depend on canAddRooms, while the room type button stays usable
    // whatever the answer.
    range->setEnabled(tab.canAddRooms());
    room->setEnabled(tab.canAddRooms());
    buttons->addWidget(range);
    buttons->addWidget(room);
    buttons->addStretch();
    page->addLayout(buttons);

    // Row n must stand for roomTypes[n], since the click handler below takes the index straight
    // back into state_.data(). Sorting or filtering in typeRows alone would open the wrong record.
    std::vector<std::vector<QWidget*>> typeRows;
    for (const RoomTypeRowCells& row : tab.typeRows())
        typeRows.push_back({kitLabel(LabelRole::cell, qs(row.name)), kitLabel(LabelRole::cell, qs(row.capacity)), kitLabel(LabelRole::cell, qs(row.baseRate)),
                            kitLabel(LabelRole::cell, qs(row.roomCount)), hotelSetupMark(row.active)});
    // Headings, cells and the closing list of weights go by position, five of each here; a new
    // column needs an entry in all three. The handler reads state_ at the time of the click, and
    // its range check covers an index that no longer has a record.
    auto* types = new WeightedTable({"النوع", "السعة", vatBasisCaption("السعر الأساسي", savedRatesIncludeVat()), "عدد الغرف", "فعّال"},
                                    std::move(typeRows),
                                    hotelSetupAccent(),
                                    [this](int index) {
                                        if (index >= 0 && index < static_cast<int>(state_.data().roomTypes.size()))
                                            openRoomTypeEditor(state_.data().roomTypes[static_cast<std::size_t>(index)]);
                                    },
                                    {4, 2, 3, 2, 1});
    types->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    types->setObjectName(QStringLiteral("roomTypes"));
    page->addWidget(types, 1);

    std::vector<std::vector<QWidget*>> roomRows;
    // Cleanliness is one of the program's own labels and goes through translation; the number,
    // floor and type name are the hotel's data and are shown as they are. The order must match
    // rooms in state_.data(), as with the types above.
    for (const RoomRowCells& row : tab.roomRows())
        roomRows.push_back({kitLabel(LabelRole::cell, qs(row.number)), kitLabel(LabelRole::cell, qs(row.floor)), kitLabel(LabelRole::cell, qs(row.typeName)),
                            kitLabel(LabelRole::cell, trq(row.cleanliness)), hotelSetupMark(row.active)});
    auto* rooms = new WeightedTable({"الغرفة", "الطابق", "النوع", "النظافة", "فعّالة"}, std::move(roomRows),
                                    hotelSetupAccent(),
                                    [this](int index) {
                                        if (index >= 0 && index < static_cast<int>(state_.data().rooms.size()))
                                            openRoomEditor(state_.data().rooms[static_cast<std::size_t>(index)]);
                                    },
                                    {2, 2, 4, 2, 1});
    rooms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rooms->setObjectName(QStringLiteral("rooms"));
    // Stretch 2 against the types' 1 gives the rooms table the larger share of the page's spare
    // height.
    page->addWidget(rooms, 2);
}

EditFormDialog* HotelSetupScreen::openRoomEditor(const std::optional<HotelRoom>& room) {
    const RoomsTabState tab(state_.data());
    // The record the dialog started from is kept beside the typed input, because saving combines
    // the two: readRoom starts from loaded and takes the edits from input. Without a room, the
    // starting record is the blank one from newRoom.
    const HotelRoom loaded = room ? *room : tab.newRoom();
    auto input = std::make_shared<RoomEditorInput>(RoomsTabState::roomInput(loaded));
    // A copy, so a reload that replaces state_ while the dialog is open leaves its list of types
    // alone.
    const std::vector<RoomType> types = state_.data().roomTypes;
    // The title carries the room's number, which no translation row holds: its words are translated alone.
    const std::string title = room && room->id ? tesvar::tr("الغرفة ") + room->room_no : RoomsTabState::roomTitle(room);
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, title,
        [input, types](std::function<void()>) {
            std::vector<SetupChoice> choices;
            for (const RoomType& type : types) choices.push_back({std::to_string(type.id.value_or(0)), type.name});
            // The dropdown works on text while the input holds a number, so this shared string
            // stands between them. It is empty when no type is set.
            auto typeText = std::make_shared<std::string>(input->typeId ? std::to_string(*input->typeId) : "");
            DropdownField* typeChoice = hotelSetupChoices(choices, *typeText, *typeText);
            // Second handler on the same signal. Qt calls handlers in the order they were
            // connected, so hotelSetupChoices has already written the new code into typeText:
            // choosing the type with id 7 first stores "7", and this then sets typeId to 7. Text
            // that does not parse leaves the former type. Capturing typeText also keeps the string
            // alive for the first handler.
            QObject::connect(typeChoice, &QComboBox::activated, typeChoice, [input, typeText](int) {
                if (const auto id = parseIntOrNull(*typeText)) input->typeId = *id;
            });
            return std::vector<QWidget*>{boundTextField("الرقم", input->number), boundTextField("الطابق", input->floor),
                                         labelledAbove("النوع", typeChoice),
                                         boundTextField("ملاحظات", input->notes, false, 490),
                                         boundCheck("فعّالة", input->active)};
        },
        [this, input, loaded]() -> std::function<std::int64_t()> {
            // readRoom runs while the job is being made, not inside it. The worker therefore gets
            // a finished room, and typing after the press cannot change what is being saved.
            return [context = contextFor_(), room = RoomsTabState::readRoom(loaded, *input)] {
                return RoomsTabState::saveRoom(context, room);
            };
        },
        520, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

// Takes the same path as the room editor: a loaded or blank record, a shared input, readRoomType
// as the job is made, then a reload. The price caption is worked out once on opening, so it stays
// the same for as long as the dialog lives.
EditFormDialog* HotelSetupScreen::openRoomTypeEditor(const std::optional<RoomType>& type) {
    const RoomType loaded = type ? *type : RoomsTabState::newRoomType();
    auto input = std::make_shared<RoomTypeEditorInput>(RoomsTabState::roomTypeInput(loaded));
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, RoomsTabState::roomTypeTitle(type),
        [input, caption = vatBasisCaption("السعر الأساسي", savedRatesIncludeVat())](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("بالإنجليزية", input->nameEn),
                                         boundTextField("السعة", input->capacity, true),
                                         boundTextField(caption, input->baseRate, true),
                                         boundCheck("فعّال", input->active)};
        },
        [this, input, loaded]() -> std::function<std::int64_t()> {
            return [context = contextFor_(), type = RoomsTabState::readRoomType(loaded, *input)] {
                return RoomsTabState::saveRoomType(context, type);
            };
        },
        520, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

EditFormDialog* HotelSetupScreen::openRoomRangeDialog() {
    auto input = std::make_shared<RoomRangeInput>(RoomsTabState(state_.data()).rangeInput());
    const std::vector<RoomType> types = state_.data().roomTypes;
    auto* dialog = showEditFormDialog<int>(
        this, "إضافة غرف دفعة واحدة",
        [input, types](std::function<void()>) {
            std::vector<SetupChoice> choices;
            for (const RoomType& type : types) choices.push_back({std::to_string(type.id.value_or(0)), type.name});
            auto typeText = std::make_shared<std::string>(input->typeId ? std::to_string(*input->typeId) : "");
            DropdownField* typeChoice = hotelSetupChoices(choices, *typeText, *typeText);
            QObject::connect(typeChoice, &QComboBox::activated, typeChoice, [input, typeText](int) {
                if (const auto id = parseIntOrNull(*typeText)) input->typeId = *id;
            });
            return std::vector<QWidget*>{boundTextField("من رقم", input->from, true),
                                         boundTextField("إلى رقم", input->to, true),
                                         boundTextField("الطابق (اختياري)", input->floor),
                                         labelledAbove("النوع", typeChoice)};
        },
        [this, input]() -> std::function<int()> {
            // The range is copied as typed and read inside saveRange on the worker, unlike the
            // editors above, which turn their input into a record before the job starts.
            return [context = contextFor_(), range = *input] { return RoomsTabState::saveRange(context, range); };
        },
        520, [this](std::optional<int> created) {
            // Tests whether there is a result, not its value: a run that created 0 rooms still
            // shows its toast, and a missing result shows none. The reload follows in both cases.
            if (created) showToast(this, tesvar::tr(RoomsTabState::rangeToast(*created)));
            reload();
        });
    finishDialog(dialog, "إضافة");
    return dialog;
}

// ---- rates, seasons and plans ----

void HotelSetupScreen::selectPlan(std::int64_t planId) {
    // Must be set before the reload, which copies the selected plan as it starts; the other way
    // round would load the former plan again.
    state_.selectedPlan = planId;
    reload();
}

void HotelSetupScreen::fillRates(QVBoxLayout* page) {
    const RatesTabState tab(state_);
    auto* plans = new QHBoxLayout;
    // The plan chips' ids are dereferenced without a test, so planChips must give each chip one.
    for (const SetupChip& chip : tab.planChips())
        plans->addWidget(hotelSetupChip(chip.label, chip.selected, [this, id = *chip.id] { selectPlan(id); }));
    plans->addWidget(hotelSetupButton("كود سعر", [this] { openRatePlanDialog(); }));
    plans->addStretch();
    page->addLayout(plans);
    // Without a grid the page ends after the row of plans, and the stretch keeps that row at the
    // top.
    if (!tab.showsGrid()) {
        page->addStretch();
        return;
    }
    auto* seasons = new QHBoxLayout;
    // Unlike a plan chip, a season chip may carry no id. The optional is passed on as it is, into
    // selectedSeason and from there to savePrice.
    for (const SetupChip& chip : tab.seasonChips())
        seasons->addWidget(hotelSetupChip(chip.label, chip.selected, [this, id = chip.id] {
            // No load is needed: the grid is worked out from state_ together with the selected
            // season, so drawing again is enough.
            state_.selectedSeason = id;
            redraw();
        }));
    seasons->addWidget(hotelSetupButton("موسم", [this] { openSeasonDialog(); }));
    seasons->addStretch();
    page->addLayout(seasons);

    std::vector<std::vector<QWidget*>> rows;
    for (const PriceGridRow& row : tab.gridRows()) {
        // The button holds its own copy of the row, since the rows being looped over are gone once
        // this method returns. The table gets no row handler, so prices are opened through this
        // button alone.
        auto* edit = hotelSetupButton("تعديل", [this, row] { openRatePriceDialog(row); });
        rows.push_back({kitLabel(LabelRole::cell, qs(row.typeName)), kitLabel(LabelRole::cell, trq(row.nightly)), kitLabel(LabelRole::cell, qs(row.weekend)), edit});
    }
    auto* grid = new WeightedTable({"النوع", nightlyRateCaption(savedRatesIncludeVat()), "الخميس والجمعة", ""}, std::move(rows),
                                   hotelSetupAccent(), {},
                                   {4, 3, 3, 2});
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setObjectName(QStringLiteral("prices"));
    page->addWidget(grid, 1);
}

EditFormDialog* HotelSetupScreen::openSeasonDialog() {
    auto input = std::make_shared<SeasonInput>(RatesTabState::seasonInput(contextFor_()));
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, "موسم",
        [input](std::function<void()> rebuild) {
            // The day is stored before rebuild, because rebuilding makes the fields again from
            // input; in the other order the button would still show the old date. A name already
            // typed survives for the same reason, as it is held in input too.
            auto* from = new DatePickButton("من", qs(input->from), [input, rebuild](QString day) {
                input->from = day.toStdString();
                rebuild();
            });
            auto* to = new DatePickButton("إلى", qs(input->to), [input, rebuild](QString day) {
                input->to = day.toStdString();
                rebuild();
            });
            return std::vector<QWidget*>{boundTextField("الاسم (رمضان، الحج، الصيف…)", input->name, false, 490), from, to};
        },
        [this, input]() -> std::function<std::int64_t()> {
            return [context = contextFor_(), season = *input] { return RatesTabState::saveSeason(context, season); };
        },
        520, [this](std::optional<std::int64_t> id) {
            // A newly saved season becomes the selected one. Without an id the former selection
            // stays, and the reload still runs.
            if (id) state_.selectedSeason = *id;
            reload();
        });
    finishDialog(dialog);
    return dialog;
}

// Makes new plans only: it takes no record and starts from a default input.
EditFormDialog* HotelSetupScreen::openRatePlanDialog() {
    auto input = std::make_shared<RatePlanInput>();
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, "كود سعر جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{
                boundTextField("الرمز", input->code), boundTextField("الاسم", input->name),
                labelledAbove("الوجبات", hotelSetupChoices(hotelMealPlans(), input->meals, "RO")),
                boundTextField("أقل إقامة", input->minNights, true)};
        },
        [this, input]() -> std::function<std::int64_t()> {
            return [context = contextFor_(), plan = *input] { return RatesTabState::saveRatePlan(context, plan); };
        },
        520, [this](std::optional<std::int64_t> id) {
            // Set before the reload, which copies selectedPlan at its start and so fetches the new
            // plan rather than the one shown before.
            if (id) state_.selectedPlan = *id;
            reload();
        });
    finishDialog(dialog);
    return dialog;
}

EditFormDialog* HotelSetupScreen::openRatePriceDialog(const PriceGridRow& row) {
    auto input = std::make_shared<RatePriceInput>(RatesTabState::priceInput(row));
    // Plan, season and type are fixed as the dialog opens. The price goes to the cell it was
    // opened from, even if the selection on the screen changes before the save.
    const std::optional<std::int64_t> plan = state_.selectedPlan;
    const std::optional<std::int64_t> season = state_.selectedSeason;
    const std::int64_t typeId = row.type.id.value_or(0);
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, RatesTabState::priceTitle(row.type),
        [input, caption = nightlyRateCaption(savedRatesIncludeVat())](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField(caption, input->price, true),
                                         boundTextField("الخميس والجمعة (0 = نفسه)", input->weekend, true)};
        },
        [this, input, plan, season, typeId]() -> std::function<std::int64_t()> {
            RatesTabState::readPrice(*input);  // a price that is not one is refused before anything runs
            return [context = contextFor_(), price = *input, plan, season, typeId] {
                RatesTabState::savePrice(context, plan.value_or(0), typeId, season, price);
                // The dialog expects a number from its job, so the type's id is handed back; the
                // closing callback ignores it.
                return typeId;
            };
        },
        520, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

// ---- transaction codes ----

void HotelSetupScreen::fillCodes(QVBoxLayout* page) {
    const CodesTabState tab(state_.data());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hotelSetupButton("كود جديد", [this] { openTransactionCodeEditor(std::nullopt); }));
    buttons->addWidget(hotelSetupButton("إنشاء أصنافها في تسفار", [this] {
        // The reload does not look at the outcome, so the link marks show what the records hold
        // after a failed run as well.
        runActionWithToast(this, [context = contextFor_()] { CodesTabState::createMissingItems(context); }, tesvar::tr("تم"),
                           [this](bool) { reload(); });
    }));
    buttons->addStretch();
    page->addLayout(buttons);
    // As in the other tables, row n must stand for codes[n], because the click handler indexes
    // state_.data().codes directly.
    std::vector<std::vector<QWidget*>> rows;
    for (const CodeRowCells& row : tab.rows())
        rows.push_back({kitLabel(LabelRole::cell, qs(row.code)), kitLabel(LabelRole::cell, qs(row.name)), kitLabel(LabelRole::cell, trq(row.kind)),
                        kitLabel(LabelRole::cell, qs(row.price)), kitLabel(LabelRole::cell, qs(row.vat)), kitLabel(LabelRole::cell, qs(row.muni)),
                        hotelSetupItemMark(row.linked), kitLabel(LabelRole::cell, qs(row.active))});
    auto* codes = new WeightedTable({"الكود", "الاسم", "النوع", vatBasisCaption("السعر", savedRatesIncludeVat()), "الضريبة %",
                                     "بلدية", "صنف تسفار", "فعّال"},
                                    std::move(rows), hotelSetupAccent(),
                                    [this](int index) {
                                        if (index >= 0 && index < static_cast<int>(state_.data().codes.size()))
                                            openTransactionCodeEditor(state_.data().codes[static_cast<std::size_t>(index)]);
                                    },
                                    {2, 3, 2, 3, 2, 1, 2, 1});
    codes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    codes->setObjectName(QStringLiteral("codes"));
    page->addWidget(codes, 1);
}

void HotelSetupScreen::openTransactionCodeEditor(const std::optional<TransactionCode>& code) {
    // The account is shown by its code, read before the dialog opens.
    const TransactionCode loaded = code ? *code : CodesTabState::newCode();
    // The work is split in two because codeInput needs a context and runs on the worker, while the
    // dialog has to be built back on the screen's side. Both code and loaded travel along: the
    // title is made from the optional, which tells a new code from an existing one, and the save
    // starts from loaded.
    runWithFeedback(this, [context = contextFor_(), loaded] { return CodesTabState::codeInput(context, loaded); }, {},
                    std::function<void(std::optional<TransactionCodeInput>)>(
                        [this, code, loaded](std::optional<TransactionCodeInput> input) {
                            // Without an input no dialog opens, so nobody edits a code whose
                            // account could not be read.
                            if (input) showTransactionCodeDialog(code, loaded, std::move(*input));
                        }));
}

EditFormDialog* HotelSetupScreen::showTransactionCodeDialog(const std::optional<TransactionCode>& code,
                                                            const TransactionCode& loaded, TransactionCodeInput typed) {
    auto input = std::make_shared<TransactionCodeInput>(std::move(typed));
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, CodesTabState::codeTitle(code),
        [input, caption = vatBasisCaption("السعر الافتراضي", savedRatesIncludeVat())](std::function<void()>) {
            return std::vector<QWidget*>{
                boundTextField("الرمز", input->code), boundTextField("الاسم", input->name),
                boundTextField("بالإنجليزية", input->nameEn),
                labelledAbove("النوع", hotelSetupChoices(transactionCodeKinds(), input->kind, "service")),
                boundTextField(caption, input->price, true), boundTextField("الضريبة %", input->vat, true),
                boundTextField("رمز حساب الإيراد (اختياري)", input->account),
                boundCheck("تخضع لرسوم البلدية", input->muni), boundCheck("فعّال", input->active)};
        },
        [this, input, base = std::make_shared<TransactionCode>(loaded)]() -> std::function<std::int64_t()> {
            // One save runs at a time, so the record the next press starts from is the one this save left.
            return [context = contextFor_(), base, typed = *input] {
                // readCode needs the context, so it runs in the job and not at the press as in the
                // room editors. It works on typed, a copy made at the press.
                TransactionCode code = CodesTabState::readCode(context, *base, typed);
                try {
                    return CodesTabState::saveCode(context, code);
                } catch (...) {
                    // base is shared between presses so that this id lasts. If the first press
                    // writes row 12 and then fails on the item, the next press starts from a
                    // record with id 12 and carries on with that row instead of a second one. The
                    // exception is passed on so that the dialog still learns of the failure.
                    base->id = code.id;  // the row may be written with its item still missing
                    throw;
                }
            };
        },
        520, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

// ---- policies ----

void HotelSetupScreen::fillPolicies(QVBoxLayout* page) {
    // Read on the first redraw only. Closing any dialog redraws this tab as well, and reading
    // again there would wipe out policies typed but not yet saved.
    if (!policiesRead_) {
        policies_ = PoliciesTabState::read(*store_.snapshot());
        policiesRead_ = true;
        // Taken from the values just read, so an untouched tab does not count as changed.
        savedPolicies_ = fingerprintOf(policies_);
    }
    // The fields are bound to members of policies_ itself, so edits are there before the save
    // button is pressed and are what hasUnsavedChanges compares.
    page->addWidget(boundCheck("الأسعار المدخلة شاملة الضريبة ورسوم البلدية", policies_.ratesIncludeVat));
    page->addWidget(boundCheck("لا تسكين في غرفة غير نظيفة", policies_.requireClean));
    page->addWidget(boundCheck("رقم الهوية شرط للتسكين (شموس)", policies_.requireId));
    auto* fields = new QWidget;
    auto* flow = new FlowLayout(fields, 10, 12);
    flow->addWidget(boundTextField("رسوم البلدية %", policies_.muniRate, true, 160));
    flow->addWidget(boundTextField("الحجز الزائد المسموح %", policies_.overbookPct, true, 160));
    flow->addWidget(boundTextField("وقت التسكين", policies_.checkinTime, false, 140));
    flow->addWidget(boundTextField("وقت المغادرة", policies_.checkoutTime, false, 140));
    flow->addWidget(labelledAbove("رسوم عدم الحضور",
                                       hotelSetupChoices(noShowChargeChoices(), policies_.noShowCharge, "none"), 240));
    // The link settings open in their own tab once their screen is part of the program.
    if (screenRegistry().has("GovLinkSettingsScreen")) {
        flow->addWidget(hotelSetupButton("إعدادات الربط مع شموس والرصد السياحي", [this] {
            openScreenTab(this, "الفندق/إعدادات الربط", "إعدادات الربط", moduleColorText(AppModule::hotel),
                          ScreenRef{"GovLinkSettingsScreen", {}});
        }));
    }
    page->addWidget(fields);
    auto* save = new QHBoxLayout;
    save->addWidget(hotelSetupButton("حفظ السياسات", [this] { savePolicies(); }, true));
    save->addStretch();
    page->addLayout(save);
    page->addStretch();
}

void HotelSetupScreen::savePolicies() {
    const HotelPolicies policies = policies_;
    // The worker gets a copy of the policies, since the user can go on typing during the save. The
    // store is passed by reference and must outlive the job.
    runActionWithToast(this, [context = contextFor_(), &store = store_, policies] {
        PoliciesTabState::save(context, store, policies);
    }, tesvar::tr("حُفظت"), [this, saved = fingerprintOf(policies)](bool ok) {
        // Records what was sent, not what the fields hold by now. If 5 was saved and the user
        // typed 6 meanwhile, the 6 still counts as unsaved. A failed save leaves the old
        // fingerprint, so the question on leaving remains.
        if (ok) savedPolicies_ = saved;
    });
}

std::string HotelSetupScreen::fingerprintOf(const HotelPolicies& p) {
    // The braces make a string of three characters, one per tick: on, off, on gives "101". The
    // texts follow, each after a line break, so that "1" and "23" differ from "12" and "3".
    // Comparison is by text: "5" and "5.0" count as different, and typing the old text back counts
    // as unchanged. A new policy must be added here, or its edits go unnoticed.
    std::string out{p.ratesIncludeVat ? '1' : '0', p.requireClean ? '1' : '0', p.requireId ? '1' : '0'};
    for (const std::string* text : {&p.muniRate, &p.overbookPct, &p.checkinTime, &p.checkoutTime, &p.noShowCharge})
        out += '\n' + *text;
    return out;
}

// Before the first redraw savedPolicies_ is empty while a fingerprint has at least three
// characters, so without the policiesRead_ test a screen never filled would report changes.
bool HotelSetupScreen::hasUnsavedChanges() const { return policiesRead_ && fingerprintOf(policies_) != savedPolicies_; }

bool HotelSetupScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    // askLeave, when set, takes the place of the message box and its answer is used as it stands.
    // Neither is reached when nothing has changed.
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

}  // namespace tesvar
