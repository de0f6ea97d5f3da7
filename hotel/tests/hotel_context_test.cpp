// Building the hotel services, the rights test of their writes, the clock and the business date.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "hotel/availability/stay_dates.h"
#include "hotel/common/hotel_context.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// A default context has no gateway. Each entry point must notice this at once with a DbException
// carrying a readable message, and not at its first query.
TEST(HotelContext, EveryServiceRefusesToStartWithoutAnOpenDatabase) {
    const HotelContext none;
    // The constructions are wrapped in functions because the constructor itself is what throws. A
    // new service is covered once it gets its own entry here.
    const std::function<void()> builds[] = {
        [&] { ReservationService s(none); },  [&] { HotelSetupService s(none); },  [&] { FrontDeskService s(none); },
        [&] { FolioService s(none); },        [&] { HousekeepingService s(none); }, [&] { NightAuditService s(none); },
        [&] { HotelStaffService s(none); },   [&] { hotelBusinessDate(none); },
    };
    for (const auto& build : builds) {
        try {
            build();
            // Records the failure without leaving the loop, so the remaining services are still
            // tried.
            ADD_FAILURE() << "built without a gateway";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
        }
    }
}

TEST(HotelContext, TheRightsTestNamesTheMissingRightByItsLabelAndLetsTheSystemThrough) {
    HotelFixture hotel;
    const HotelContext viewer = hotel.contextWith({"hotel.view"});
    // A plain try block, since the text of the message is compared and not just the exception's
    // type.
    try {
        requireHotelRight(viewer, "hotel.reserve");
        FAIL() << "a viewer may not reserve";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا تملك صلاحية: إنشاء الحجوزات وتعديلها وإلغاؤها");
    }
    // The same viewer passes when the action is done as the system, so automatic work does not
    // depend on the signed-in user's rights.
    EXPECT_NO_THROW(requireHotelRight(viewer, "hotel.reserve", HotelActor::system));
    EXPECT_NO_THROW(requireHotelRight(viewer, "hotel.view"));
    // A text without a translation comes back unchanged, so a difference proves that each right's
    // refusal has an English form.
    for (const char* key : {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier", "hotel.rates",
                            "hotel.housekeeping", "hotel.night_audit", "hotel.setup"})
        EXPECT_NE(translateToEnglish(hotelRightRefusal(key)), hotelRightRefusal(key)) << key;
    // A context nobody gave a permission check allows nothing.
    HotelContext bare = viewer;
    // An empty std::function throws bad_function_call when called. The rights test has to look
    // first and answer with its ordinary refusal.
    bare.hasPermission = nullptr;
    EXPECT_THROW(requireHotelRight(bare, "hotel.view"), ValidationError);
}

// The smallest session the context can be built from: a settings store over the given gateway and
// a user the test may swap. Leaving user_ public lets a test sign in and out by assignment.
class HotelTestSession : public SessionView {
public:
    explicit HotelTestSession(std::shared_ptr<DataGateway> gateway) : store_(std::move(gateway)) {}
    SettingsStore& settingsStore() override { return store_; }
    std::shared_ptr<const SignedInUser> user() const override { return user_; }
    std::shared_ptr<const SignedInUser> user_;

private:
    SettingsStore store_;
};

TEST(HotelContext, TheSessionGivesItsGatewaySettingsUserAndRights) {
    HotelFixture hotel;
    HotelTestSession session(hotel.gateway());
    session.settingsStore().updateMap([](SettingsMap& m) { m["hotel.overbook_pct"] = "15"; });
    auto clerk = std::make_shared<SignedInUser>();
    clerk->id = 7;
    clerk->permissions = {"hotel.view", "hotel.reserve"};
    session.user_ = clerk;
    const HotelContext context = hotelContextFor(session);
    // Compares the pointers: the context shares the session's gateway and does not open another.
    EXPECT_EQ(context.gateway.get(), hotel.gateway().get());
    EXPECT_EQ(context.settingOr("hotel.overbook_pct"), "15");
    EXPECT_EQ(context.userId, 7);
    EXPECT_TRUE(context.allowed("hotel.reserve"));
    EXPECT_FALSE(context.allowed("hotel.night_audit"));
    // Signed out: no user and no right.
    session.user_ = nullptr;
    // The context is built again after signing out. A missing user must give an empty user id and
    // refuse every right asked for, without a null access.
    const HotelContext nobody = hotelContextFor(session);
    EXPECT_FALSE(nobody.userId);
    EXPECT_FALSE(nobody.allowed("hotel.view"));
}

// Missing and empty are different: a missing key leaves the policy on, while an empty value
// switches it off, as does any text other than "1".
TEST(HotelContext, TheCheckInPoliciesAreOnUnlessSetToAnythingButOne) {
    struct Case {
        const char* value;  // nullptr: the key is missing
        bool on;
    } cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"", false}, {"yes", false}};
    // A new database for each case, so that the nullptr case really has no key left over from the
    // one before.
    for (const Case& c : cases) {
        HotelFixture hotel;
        if (c.value) {
            hotel.setSetting("hotel.require_id", c.value);
            hotel.setSetting("hotel.require_clean", c.value);
        }
        FrontDeskService desk(hotel.context());
        EXPECT_EQ(desk.requireGuestId(), c.on) << (c.value ? c.value : "missing");
        EXPECT_EQ(desk.requireCleanRoom(), c.on) << (c.value ? c.value : "missing");
    }
}

TEST(HotelContext, TheRealClockSaysTodayAndNowToTheSecond) {
    const HotelClock real;
    EXPECT_EQ(real.todayDate().size(), 10u);
    const std::string now = real.nowSeconds();
    // Nineteen characters are yyyy-MM-ddTHH:mm:ss. The assertion stops the test before the index
    // 10 below is read from a shorter text.
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[10], 'T');
    const HotelClock fixed = HotelClock::fixed("2024-02-29", "2024-02-29T23:59:59");
    EXPECT_EQ(fixed.todayDate(), "2024-02-29");
    EXPECT_EQ(fixed.nowSeconds(), "2024-02-29T23:59:59");
}

TEST(HotelBusinessDate, IsTheDayAfterTheLatestClosedDayElseToday) {
    // The latest closed day plus one: 2024-02-28 gives the 29th, 2024-12-31 gives the next year.
    // An empty date is not a closed day, so the fixture's today is used.
    struct Case {
        const char* name;
        std::vector<std::string> closed;
        std::string expected;
    } cases[] = {
        {"no day closed", {}, "2024-03-05"},
        {"a leap day follows", {"2024-02-27", "2024-02-28"}, "2024-02-29"},
        {"a new year follows", {"2024-12-30", "2024-12-31"}, "2025-01-01"},
        {"only empty days", {""}, "2024-03-05"},
    };
    for (const Case& c : cases) {
        HotelFixture hotel;
        for (const std::string& d : c.closed) hotel.db().execute("INSERT INTO htl_audit_days (biz_date) VALUES (?)", {d});
        EXPECT_EQ(hotelBusinessDate(hotel.context()), c.expected) << c.name;
    }
}

// A day step is a calendar day: across the night the clocks go back in London, one day on is the next date
// and the nights of a stay are each date once.
TEST(HotelDates, DayStepsAreCalendarDaysAcrossTheAutumnClockChange) {
    // setenv may invalidate the pointer from getenv, so the value is copied first. Afterwards the
    // pointer is only tested for null, to tell an unset zone from a set one.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Europe/London", 1);
    ::tzset();
    EXPECT_EQ(addDaysIso("2024-10-26", 1), "2024-10-27");
    // In London 27 October 2024 has 25 hours. Adding 24 hours to its midnight would end at 23:00
    // on the same date.
    EXPECT_EQ(addDaysIso("2024-10-27", 1), "2024-10-28");
    EXPECT_EQ(isoDatesUntil("2024-10-26", "2024-10-29"),
              (std::vector<std::string>{"2024-10-26", "2024-10-27", "2024-10-28"}));
    EXPECT_EQ(stayNights("2024-10-26", "2024-10-29"), 3);
    // 31 March has only 23 hours, and the departure carries a time; neither changes the two
    // nights.
    EXPECT_EQ(stayNights("2024-03-30", "2024-04-01T12:00:00"), 2);  // the spring change too
    HotelFixture hotel;
    hotel.db().execute("INSERT INTO htl_audit_days (biz_date) VALUES ('2024-10-26')");
    EXPECT_EQ(hotelBusinessDate(hotel.context()), "2024-10-27");
    // The zone belongs to the whole process, so it is put back for the tests that follow, or
    // removed if there was none.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace tesvar
