// The desk's and housekeeping's screens on a real company file: the rack's tiles, search and chips and a
// room's sheet changing the room; the reservations list's tabs, its search on Enter only and the check-in
// offered in arrivals alone; the board's day tasks and out-of-order dialog; the staff picker's groups.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/start/hotel_room_repairs.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/housekeeping/board_state.h"
#include "hotel/housekeeping/room_repairs.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/screens/front_desk_screens.h"
#include "hotel/screens/group_stay_dialog.h"
#include "hotel/screens/housekeeping_board_screen.h"
#include "hotel/screens/housekeeping_dialogs.h"
#include "hotel/screens/room_rack_screen.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/testing/no_guest_reports.h"
#include "hotel/tests/folio_test_support.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::waitUntil;

// Reads the message now on show in the widget's own message area. With no message up it gives an
// empty string, so a comparison fails with a readable difference instead of dereferencing null. A
// message still queued behind the current one is not seen here; the board test counts those with
// waiting().
std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

using NoReports = testing::NoGuestReports;

// The ground the tests stand on: a seeded company on business date 2024-03-05 with one room type
// at 300. A test declares it first and its screens after, so the screens are destroyed before it.
// That order matters because the sources handed to the screens point back into this object.
struct DeskScreens {
    HotelFixture hotel;
    std::int64_t standard = 0;
    // Read afresh whenever a source is asked for a context, so assigning a smaller set mid-test
    // takes effect on screens already open as well as on those built later.
    std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.housekeeping", "hotel.setup"};

    DeskScreens() {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300);
        // The expectations below compare Arabic captions literally, so the language is set before
        // a screen builds its labels.
        setUiLanguage("ar");
        // This and the guest reporting factory are installed through free functions, not handed to
        // a screen, so they would outlive the fixture; the destructor clears both to keep one
        // test's setup from reaching the next.
        lendHotelRoomRepairs();
        setHotelGuestReporting([](const HotelContext&) -> std::shared_ptr<HotelGuestReporting> { return std::make_shared<NoReports>(); });
    }
    ~DeskScreens() {
        setHotelRoomRepairs({});
        setHotelGuestReporting({});
    }
    HotelContextSource source() {
        // Captures this and not a copy of the rights, which is what lets a test change them later.
        // The fixture must therefore stay where it is for as long as a source may still be called.
        return [this] { return hotel.contextWith(rights); };
    }
    // Books a stay of the standard type at 300 a night and returns its id. Passing nullopt for the
    // room makes a booking that has no room yet.
    std::int64_t stay(const std::string& guest, const std::string& status, std::optional<std::int64_t> room,
                      const std::string& arrival, const std::string& departure) {
        return hotel.addStay({.guest = guest, .status = status, .typeId = standard, .roomId = room, .rate = 300,
                              .arrival = arrival, .departure = departure});
    }
    // Waits for a dialog instead of looking once, since it may appear after background work. It
    // matches type, object name and visibility together, so a hidden dialog of the same name is
    // passed over. If the wait ends without a match the result is null, which callers assert on
    // before using it.
    template <class T>
    T* topLevel(const QString& name) {
        T* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->objectName() == name && t->isVisible()) found = t;
            return found != nullptr;
        });
        return found;
    }
};

TEST(RoomRackScreen, TilesSearchChipsAndASheetThatChangesTheRoom) {
    DeskScreens f;
    std::vector<std::int64_t> rooms;
    for (const char* no : {"10", "101", "210", "305", "306"}) rooms.push_back(f.hotel.addRoom(no, f.standard));
    // One occupied room out of five gives the 20% the occupancy chip must show.
    f.stay("سالم", "in_house", rooms[0], "2024-03-04", "2024-03-07");
    RoomRackScreen screen(f.source());
    screen.resize(1200, 700);
    screen.show();
    // Loading finishes in the background, and loadsShown() counts the loads that have reached the
    // screen. Waiting for the count keeps the tiles from being read before they exist; the other
    // tests here wait the same way.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.tiles().size(), 5u);
    EXPECT_EQ(screen.findChild<QLabel*>("occupancyChip")->text().toStdString(), "الإشغال 20%");

    // The search matches anywhere in the number: "10" finds 10, 101 and also 210, but neither 305
    // nor 306.
    QTest::keyClicks(screen.searchField(), "10");
    std::set<std::string> shown;
    for (RoomTile* tile : screen.tiles()) shown.insert(tile->roomNo());
    EXPECT_EQ(shown, (std::set<std::string>{"10", "101", "210"}));
    // The state filter narrows the search result and does not replace it: of 10, 101 and 210, room
    // 10 alone is occupied.
    screen.setStateFilter(RoomState::occupied);
    ASSERT_EQ(screen.tiles().size(), 1u);
    screen.reloadRoomRack();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_EQ(screen.tiles().size(), 1u) << "the search and the filter survive a reload";
    // Both are lifted before going on, as neither 305 nor 306 would pass the search or the
    // occupied filter.
    screen.setStateFilter(std::nullopt);
    screen.setSearchText("");

    RoomActionSheet* sheet = screen.openRoomActions("305");
    ASSERT_NE(sheet, nullptr);
    std::vector<std::string> labels;
    // The captions are compared in order because the click further down picks its button by
    // position: index 2 is the change to dirty.
    for (QPushButton* b : sheet->rowButtons()) labels.push_back(b->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"حجز لهذه الغرفة", "حضور مباشر وتسكين", "تحويلها إلى «متسخة»",
                                                "تحويلها إلى «مفحوصة»", "خارج الخدمة…"}));
    // Taken before the click, so the wait cannot be satisfied by a load that had already been
    // shown.
    const int before = screen.loadsShown();
    sheet->rowButtons()[2]->click();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > before; }));
    // Index 3 is room 305, the fourth number in the list above. Asking the database proves the
    // change was stored and not merely drawn.
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT hk_status FROM htl_rooms WHERE id = ?", {rooms[3]})->toText(), "dirty");

    // The same screen stays open; its source now yields a context with viewing rights alone, under
    // which a vacant room has no action left to offer.
    f.rights = {"hotel.view"};
    EXPECT_EQ(screen.openRoomActions("306"), nullptr) << "nothing to do: no sheet";
}

// The rack left open in its tab while the night audit moves the business date on shows the new day and the
// rooms as they are when the user comes back to it.
TEST(RoomRackScreen, ComingBackAfterTheNightAuditShowsTheNewDay) {
    DeskScreens f;
    f.hotel.addRoom("101", f.standard);
    RoomRackScreen screen(f.source());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    auto* date = screen.findChild<QLabel*>("dateChip");
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->text().contains("2024-03-05")) << date->text().toStdString();
    // The date moves underneath the open screen. The test never calls a reload, so the second load
    // has to come from hiding and showing the rack again.
    f.hotel.setBusinessDate("2024-03-06");
    screen.hide();
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    // This is the label found before the date moved, so the rack must update its chip in place;
    // replacing the label on reload would leave this pointer dangling.
    EXPECT_TRUE(date->text().contains("2024-03-06")) << date->text().toStdString();
    EXPECT_EQ(screen.state().businessDate, "2024-03-06");
}

// The fixture adds a room type but no room, which is enough to bring up the empty view with its
// hint.
TEST(RoomRackScreen, EmptyRackSaysWhereRoomsAreAdded) {
    DeskScreens f;
    RoomRackScreen screen(f.source());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    auto* empty = screen.findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textLabel()->text().toStdString(), "لا غرف بعد — أضفها من «إعداد الفندق»");
}

TEST(ReservationListScreen, TabsSearchOnEnterAndCheckInInArrivalsOnly) {
    DeskScreens f;
    // The guests made below have a name and no identity document, so the requirement is switched
    // off to let the check-in near the end go through.
    f.hotel.setSetting("hotel.require_id", "0");
    const auto room = f.hotel.addRoom("101", f.standard);
    // The four stays are chosen against business date 2024-03-05. The first arrives that day; the
    // second is in the house and leaves that day, so it counts under both residents and
    // departures; the third arrives on the 9th and is upcoming. The cancelled one counts in no tab
    // until it is searched for.
    const auto arrival = f.stay("وصول", "confirmed", room, "2024-03-05", "2024-03-07");
    f.stay("مقيم", "in_house", f.hotel.addRoom("102", f.standard), "2024-03-03", "2024-03-05");
    f.stay("قادم", "confirmed", std::nullopt, "2024-03-09", "2024-03-10");
    f.stay("ملغى قديم", "cancelled", std::nullopt, "2024-01-09", "2024-01-10");
    ReservationListScreen screen(f.source());
    screen.resize(1200, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    auto titles = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < screen.tabs()->count(); ++i) out.push_back(screen.tabs()->tabText(i).toStdString());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"الوصول (1)", "المقيمون (1)", "المغادرة (1)", "القادمة (1)", "المجموعات (0)"}));
    // Counts the buttons beneath one tab's page, so a check-in button on another tab cannot blur
    // the result.
    auto checkIns = [&](int tab) { return screen.tabs()->widget(tab)->findChildren<QPushButton*>("checkIn").size(); };
    EXPECT_EQ(checkIns(0), 1);
    EXPECT_EQ(checkIns(1), 0);
    // The stay's rate says whether its VAT is in it, as the hotel's setting reads it.
    const auto* stays = qobject_cast<QTableWidget*>(screen.tabs()->widget(0));
    ASSERT_NE(stays, nullptr);
    EXPECT_EQ(stays->horizontalHeaderItem(6)->text().toStdString(), "سعر الليلة (شامل الضريبة)");
    // The screen can show just one of the two headings under the current setting, so the
    // before-tax wording is asked of the state directly.
    EXPECT_EQ(ReservationListState::stayColumns(false)[6], "سعر الليلة (قبل الضريبة)");

    screen.searchField()->setText(QString::fromUtf8("ملغى"));
    // Lets any background work finish first; otherwise a load that had started but not yet landed
    // would still leave the count at 1 and the check would prove nothing.
    testing::settleBackground();
    EXPECT_EQ(screen.loadsShown(), 1) << "typing alone does not load";
    QTest::keyClick(screen.searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    // The search borrows the fourth tab: its caption turns from upcoming to search results, and
    // the tab is brought to the front. The one hit is the cancelled January booking, which had no
    // tab before.
    EXPECT_EQ(titles()[3], "نتائج البحث (1)");
    EXPECT_EQ(screen.tabs()->currentIndex(), 3);

    // The arrivals page keeps its row while search results are shown, so the check-in can still be
    // pressed there. Its success triggers the third load.
    screen.tabs()->widget(0)->findChild<QPushButton*>("checkIn")->click();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT status FROM htl_reservations WHERE id = ?", {arrival})->toText(), "in_house");
    EXPECT_EQ(toastText(&screen), "تم");

    // A second screen is built because the new-reservation button is looked for on one that never
    // had the right to reserve.
    f.rights = {"hotel.view"};
    ReservationListScreen viewer(f.source());
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.loadsShown() >= 1; }));
    EXPECT_EQ(viewer.findChild<QPushButton*>("newReservation"), nullptr);
}

// A group's row opens its rooming list; there the desk hands out the group's rooms and checks the group in,
// and the list follows.
TEST(ReservationListScreen, AGroupOpensItsStaysWhereItsRoomsAreGivenAndItChecksIn) {
    DeskScreens f;
    f.hotel.setSetting("hotel.require_id", "0");
    f.hotel.addRoom("101", f.standard);
    f.hotel.addRoom("102", f.standard);
    GroupRequest request;
    request.name = "وفد";
    request.responsibleGuestId = f.hotel.addGuest("قائد");
    request.arrival = "2024-03-05";
    request.departure = "2024-03-06";
    // Two rooms of the standard type at 300, exactly the two rooms that exist, so handing out
    // rooms can serve the whole group.
    request.blocks = {{f.standard, 2, 300}};
    const std::int64_t group = ReservationService(f.hotel.context()).createGroup(request, 1);
    ReservationListScreen screen(f.source());
    screen.resize(1370, 850);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    auto* groups = qobject_cast<QTableWidget*>(screen.tabs()->widget(4));
    ASSERT_NE(groups, nullptr);
    // The groups page is brought forward before the click so that the row has a real place on
    // screen to compute.
    screen.tabs()->setCurrentIndex(4);
    // visualRect() answers in the viewport's coordinates, so the click is sent to the viewport and
    // not to the table itself.
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(groups->model()->index(0, 1)).center());
    GroupStayDialog* dialog = nullptr;
    // Waits for the dialog's first load as well as its appearance, because its buttons are judged
    // by the stays it has loaded.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<GroupStayDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog && dialog->loadsShown() >= 1;
    }));
    EXPECT_EQ(dialog->state().groupId(), group);
    auto* assign = dialog->findChild<QPushButton*>("assignRooms");
    auto* checkIn = dialog->findChild<QPushButton*>("checkInGroup");
    EXPECT_TRUE(assign->isEnabled());
    EXPECT_FALSE(checkIn->isEnabled()) << "no member has a room yet";
    assign->click();
    // The dialog moves one load per step: after the first only assigning is possible, after the
    // second the rooms are given and check-in opens, and after the third both members are in the
    // house.
    ASSERT_TRUE(waitUntil([&] { return dialog->loadsShown() >= 2; }));
    EXPECT_FALSE(assign->isEnabled());
    ASSERT_TRUE(checkIn->isEnabled());
    checkIn->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->loadsShown() >= 3; }));
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_reservations WHERE group_id = ? AND status = 'in_house'", {group}), 2);
    const int before = screen.loadsShown();
    // Closing the dialog is what refreshes the list behind it. The count is taken just before, and
    // the residents' tab then shows the group's two stays.
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > before; }));
    EXPECT_EQ(screen.tabs()->tabText(1).toStdString(), "المقيمون (2)");
}

TEST(HousekeepingBoardScreen, DayTasksTwiceAndARoomOutOfOrder) {
    DeskScreens f;
    // One dirty room and one left at the fixture's default status, so creating the day's tasks
    // yields exactly one.
    const auto dirty = f.hotel.addRoom("101", f.standard, {.hkStatus = "dirty"});
    const auto clean = f.hotel.addRoom("102", f.standard);
    HousekeepingBoardScreen board(f.source());
    board.resize(1200, 700);
    board.show();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 1; }));
    board.createTodaysTasks();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 2; }));
    EXPECT_EQ(toastText(&board), "أُنشئت 1 مهمة");
    EXPECT_EQ(board.tabs()->tabText(1).toStdString(), "المهام (1)");
    // Running it again must not duplicate the day's work: the table still holds one task
    // afterwards.
    board.createTodaysTasks();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 3; }));
    // The first message is still on show, so the text of the second cannot be read through
    // toastText(); the length of the queue is checked instead.
    EXPECT_EQ(MessageArea::of(&board)->waiting(), 1u) << "the second toast, with its 0, waits behind the first";
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_hk_tasks"), 1);

    // The task's done button cleans the room.
    board.tabs()->widget(1)->findChild<QPushButton*>("done")->click();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 4; }));
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT hk_status FROM htl_rooms WHERE id = ?", {dirty})->toText(), "clean");

    QPushButton* outOfOrder = nullptr;
    // Several rooms may carry this button, and the first found is used. It belongs to room 101, as
    // the check on that room's oos value below confirms.
    for (QPushButton* b : board.tabs()->widget(0)->findChildren<QPushButton*>("outOfOrder"))
        if (!outOfOrder) outOfOrder = b;
    ASSERT_NE(outOfOrder, nullptr);
    outOfOrder->click();
    auto* dialog = f.topLevel<EditFormDialog>("OutOfOrderDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->saveButton()->click();  // no reason yet: refused, the dialog stays
    // Gives a wrongly accepted save time to close the dialog before its visibility is checked.
    testing::settleBackground();
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<FormTextField*>("reason")->setText(QString::fromUtf8("تسرّب"));
    const int before = board.loadsShown();
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() > before; }));
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT oos FROM htl_rooms WHERE id = ?", {dirty})->toText(), "ooo");
    // The same save also raises a maintenance request, numbered as the first of this company.
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT req_no FROM prop_maint_requests")->toText(), "M-00001");
    (void)clean;
}

TEST(StaffPicker, AskedDepartmentFirstThenTheOthers) {
    DeskScreens f;
    // The names are inserted out of order on purpose for the check below: the housekeeping member
    // goes in first yet is expected last among the others, so that group does not simply keep
    // insertion order.
    for (auto [name, dept] : {std::pair{"منى", "housekeeping"}, std::pair{"سامي", "fnb"}, std::pair{"رامي", "front_desk"},
                              std::pair{"ليلى", "fnb"}})
        f.hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES (?, ?)", {std::string(name), std::string(dept)});
    const StaffPickerGroups groups = staffPickerGroups(HotelStaffService(f.hotel.context()).listHotelStaff(true), "fnb");
    std::vector<std::string> own, others;
    for (const Row& r : groups.own) own.push_back(r.text("name"));
    for (const Row& r : groups.others) others.push_back(r.text("name"));
    EXPECT_EQ(own, (std::vector<std::string>{"سامي", "ليلى"}));
    EXPECT_EQ(others, (std::vector<std::string>{"رامي", "منى"}));
    EXPECT_EQ(staffPickerTitle("fnb"), "تكليف — المطعم وخدمة الغرف");
    // A department without a known name leaves the title's opening words with nothing after them;
    // it does not fail.
    EXPECT_EQ(staffPickerTitle("spa"), "تكليف — ");

    QWidget host;
    host.show();
    // Two layers: the outer optional tells whether the callback has run at all, the inner one
    // holds what it was given. A single layer could not tell no answer yet from an answer without
    // a value.
    std::optional<std::optional<std::int64_t>> answer;
    pickHotelStaff(&host, f.source(), 3, "fnb", [&](std::optional<std::int64_t> id) { answer = id; });
    auto* picker = f.topLevel<QDialog>("StaffPicker");
    ASSERT_NE(picker, nullptr);
    auto* list = picker->findChild<QListWidget*>("staffList");
    ASSERT_EQ(list->count(), 5) << "two own, the heading, two others";
    picker->findChild<QPushButton*>("unassign")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // Taking the task off everyone is reported as id 0, which stays distinct from an empty
    // optional.
    EXPECT_EQ(*answer, std::optional<std::int64_t>(0));
}

TEST(HotelStaffScreen, CardsFiltersAndAStopRefusedWithOpenTasks) {
    DeskScreens f;
    const auto room = f.hotel.addRoom("101", f.standard);
    const auto mona = f.hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('منى', 'housekeeping')");
    f.hotel.db().execute("INSERT INTO htl_staff (name, department, is_active) VALUES ('هند', 'housekeeping', 0)");
    f.hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('سامي', 'security')");
    // This open task drives two later checks: the count of 1 on the card and the refusal to stop
    // its owner.
    f.hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, staff_id) VALUES (?, '2024-03-05', ?)", {room, mona});
    HotelStaffScreen screen(f.source());
    screen.resize(1100, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.rows().size(), 2u) << "active staff only";
    EXPECT_EQ(screen.findChildren<QFrame*>("StaffCard").size(), 2);
    screen.setShowStopped(true);
    // Each change of filter causes one more load, so the expected count rises step by step; a
    // change waited for with the old number would be judged on stale rows.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    ASSERT_EQ(screen.rows().size(), 3u);
    EXPECT_EQ(screen.rows().back().text("name"), "هند") << "stopped staff after the active ones";
    // Stopped staff are still being shown here, and the department narrows the three rows to the
    // one security member.
    screen.setDepartmentFilter(std::string("security"));
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    ASSERT_EQ(screen.rows().size(), 1u);

    // A task given to Mona from the housekeeping board, in another tab, counts on her card once this tab
    // is chosen again.
    screen.setDepartmentFilter(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 4; }));
    auto openTasksOf = [&](std::int64_t id) {
        for (const Row& r : screen.rows())
            if (r.integer("id") == id) return r.integer("open_tasks");
        // A member missing from the rows gives -1, which cannot be mistaken for one who is listed
        // with 0 open tasks.
        return std::int64_t{-1};
    };
    EXPECT_EQ(openTasksOf(mona), 1);
    screen.hide();
    // Inserted without a staff member and then assigned while the screen is hidden, so the count
    // can reach 2 only if showing the screen loads again.
    const auto second = f.hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date) VALUES (?, '2024-03-05')", {room});
    DeskScreenActions::assignTask(f.hotel.context(), second, mona);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 5; }));
    EXPECT_EQ(openTasksOf(mona), 2);
    // Brings the member back to a single open task, because the refusal expected below is worded
    // for exactly one.
    f.hotel.db().execute("DELETE FROM htl_hk_tasks WHERE id = ?", {second});
    screen.setDepartmentFilter(std::string("security"));
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 6; }));

    // The security filter is on, so this member's card is not among the rows at this moment; the
    // stop goes by id and is refused all the same.
    screen.toggleActive(mona, false);
    testing::settleBackground();
    EXPECT_TRUE(waitUntil([&] { return toastText(&screen) == "للموظف مهمة مفتوحة واحدة — أسندها لغيره أولاً"; }));
    // The message alone would not show that nothing was written, so the stored flag is checked
    // too.
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT is_active FROM htl_staff WHERE id = ?", {mona}), 1);

    // Housekeeping rights without hotel.setup let the staff be seen, but neither the button for a
    // new member nor a card's menu is created.
    f.rights = {"hotel.view", "hotel.housekeeping"};
    HotelStaffScreen viewer(f.source());
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.loadsShown() >= 1; }));
    EXPECT_EQ(viewer.findChild<QPushButton*>("newStaff"), nullptr);
    EXPECT_EQ(viewer.findChild<QToolButton*>("menu"), nullptr);
}

TEST(ServiceRequestDialog, SavesTheRequestForThePresetRoom) {
    DeskScreens f;
    const auto room = f.hotel.addRoom("101", f.standard);
    QWidget host;
    host.show();
    std::optional<std::optional<std::int64_t>> answer;
    // The room is passed in and never chosen in the dialog, so the room_id checked below can come
    // from nowhere but this argument.
    openHotelServiceRequestDialog(&host, f.source(), room, [&](std::optional<std::int64_t> id) { answer = id; });
    auto* dialog = f.topLevel<EditFormDialog>("ServiceRequestDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("staff")->text().toStdString(), "تكليف موظف (اختياري)");
    dialog->findChild<FormTextField*>("details")->setText(QString::fromUtf8("منشفتان"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The callback having run is not enough: the inner optional must hold the new task's id before
    // both layers are unwrapped in the query.
    ASSERT_TRUE(answer->has_value());
    const Row task = f.hotel.db().query("SELECT * FROM htl_hk_tasks WHERE id = ?", {**answer}).front();
    // The test never picks a kind, so this is the dialog's own default.
    EXPECT_EQ(task.text("kind"), "amenities");
    EXPECT_EQ(task["room_id"].intValue(), room);
    EXPECT_EQ(task.text("notes"), "منشفتان");
}

TEST(HotelQuickActions, AServiceRequestReloadsTheHomeOnlyWhenSaved) {
    DeskScreens f;
    f.hotel.addRoom("101", f.standard);
    QWidget host;
    host.show();
    int reloads = 0;
    ASSERT_TRUE(runHotelQuickAction(&host, f.source(), "طلب خدمة", [&] { ++reloads; }));
    auto* dialog = f.topLevel<EditFormDialog>("ServiceRequestDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    // Lets a late callback arrive before the counter is read, so that 0 means the cancelled dialog
    // really reported nothing.
    testing::settleBackground();
    EXPECT_EQ(reloads, 0) << "cancelled: nothing reloads";
    // With viewing rights alone both actions, the service request and the new reservation, answer
    // false, in contrast to the true asserted above for the same service request caption.
    f.rights = {"hotel.view"};
    EXPECT_FALSE(runHotelQuickAction(&host, f.source(), "طلب خدمة", [&] { ++reloads; }));
    EXPECT_FALSE(runHotelQuickAction(&host, f.source(), "حجز جديد", [&] { ++reloads; }));
}

}  // namespace
}  // namespace tesvar
