/*
 * Checks the context through which services reach rights, settings, the clock, the audit log and
 * the database. Each test assigns one of these parts on a fresh context and reads it back through
 * the context's methods. What happens when a part is not set is checked as well: the user is
 * refused, settings read as empty, the system clock answers, audit does nothing and asking for the
 * database throws.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "access/context/service_context.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// The returned check owns its keys, so it can be copied through the case table and outlive the
// argument. The set has no lookup by string_view, hence the temporary string.
PermissionCheck holding(std::set<std::string> keys) {
    return [keys = std::move(keys)](std::string_view key) { return keys.contains(std::string(key)); };
}

// The one rights test: the user passes only with the key, the system always; the refusal names the key's
// label (or the key when the catalogue has none) and is caught as either kind of refusal.
TEST(ServiceContextRights, TheUserNeedsTheKeyAndTheSystemPasses) {
    struct Case {
        const char* name;
        PermissionCheck rights;
        const char* key;
        ServiceActor actor;
        // Empty when the call must pass, otherwise the exact refusal text.
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"held", holding({"hr.payroll"}), "hr.payroll", ServiceActor::user, std::nullopt},
        {"missing", holding({"hr.view"}), "hr.payroll", ServiceActor::user, "لا تملك صلاحية: إعداد مسير الرواتب وطباعته"},
        {"no check at all", nullptr, "hotel.reserve", ServiceActor::user,
         "لا تملك صلاحية: إنشاء الحجوزات وتعديلها وإلغاؤها"},
        {"not in the catalogue", holding({}), "no.such.key", ServiceActor::user, "لا تملك صلاحية: no.such.key"},
        {"the system", nullptr, "hr.payroll", ServiceActor::system, std::nullopt},
    };
    for (const Case& c : cases) {
        ServiceContext context;
        context.hasPermission = c.rights;
        if (!c.refusal) {
            EXPECT_NO_THROW(context.requireRight(c.key, c.actor)) << c.name;
            continue;
        }
        EXPECT_THROW(context.requireRight(c.key, c.actor), ValidationError) << c.name;
        EXPECT_THROW(context.requireRight(c.key, c.actor), BusinessRuleError) << c.name;
        // The two checks above already prove that the call throws, so this block only reads the
        // details and needs no failure after the call.
        try {
            context.requireRight(c.key, c.actor);
        } catch (const RightRefusedError& e) {
            EXPECT_EQ(e.message(), *c.refusal) << c.name;
            EXPECT_EQ(e.permission(), c.key) << c.name;
            EXPECT_EQ(missingRightText(c.key), *c.refusal) << c.name;
        }
    }
}

// A snapshot stays what it was; a live source is read afresh each time; no settings read as none.
TEST(ServiceContextSettings, SnapshotsStayAndLiveSourcesAreReadAgain) {
    ServiceContext context;
    EXPECT_TRUE(context.currentSettings()->empty());
    EXPECT_EQ(context.settingOr("company.name", "منشأتي"), "منشأتي");

    auto stored = std::make_shared<LedgerSettings>(LedgerSettings{{"company.name", "مؤسسة"}, {"blank", ""}});
    context.settings = stored;
    EXPECT_EQ(context.settingOr("company.name"), "مؤسسة");
    // A stored blank counts as missing for settingOr, so the fallback is returned.
    EXPECT_EQ(context.settingOr("blank", "بديل"), "بديل");
    EXPECT_EQ((*context.settings).at("company.name"), "مؤسسة");
    EXPECT_FALSE(context.settings.live());

    auto live = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.employees", ""}});
    // Captures the pointer by reference, so pointing live at a new map below changes what the next
    // read gives. This source must not be read once live is out of scope.
    context.settings = [&live] { return live; };
    EXPECT_TRUE(context.settings.live());
    EXPECT_EQ(context.settingOr("acc.employees", "none"), "none");
    live = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.employees", "2131"}});
    EXPECT_EQ(context.settingOr("acc.employees"), "2131");
    // A live source has no map that outlives the read.
    EXPECT_THROW((void)*context.settings, std::logic_error);

    // A source may also return no map at all; that reads as empty settings and must not be
    // dereferenced.
    context.settings = [] { return std::shared_ptr<const LedgerSettings>(); };
    EXPECT_TRUE(context.currentSettings()->empty());
    context.settings = nullptr;
    EXPECT_FALSE(context.settings);
    EXPECT_TRUE(context.currentSettings()->empty());
}

TEST(ServiceContextSettings, TheBranchIsAPositiveWholeNumber) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> branch;
    };
    // Surrounding spaces and a plus sign are accepted. "0" and "-2" are numbers but not positive,
    // and "2.5" is refused instead of being cut to 2.
    const Case cases[] = {{"3", 3}, {" 12 ", 12}, {"+4", 4}, {"0", std::nullopt}, {"-2", std::nullopt},
                          {"2.5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        ServiceContext context;
        context.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"branch.id", c.text}});
        EXPECT_EQ(context.currentBranchId(), c.branch) << '"' << c.text << '"';
    }
}

// Builds a moment from local calendar fields, so the expected texts hold in whatever time zone the
// tests run.
std::chrono::system_clock::time_point localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    // tm counts years from 1900 and months from 0: February 2024 is stored as 124 and 1.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies; 0 would put summer
    // moments off by an hour where it does.
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

// The one clock: a moment source gives every text in local time; fixed texts are said as given, and the
// fixed "now" is the moment too; a text set alone wins over the moment only for itself.
TEST(ServiceContextClock, MomentsAndFixedTextsSayTheSameDay) {
    ServiceContext context;
    // A leap day two seconds before midnight: a clock that gave UTC in a zone with an offset, or
    // miscounted February, would show another time or day. The milliseconds are added separately
    // because time_t counts whole seconds here.
    const auto moment = localMoment(2024, 2, 29, 23, 59, 58) + std::chrono::milliseconds(250);
    context.clock = [moment] { return moment; };
    EXPECT_EQ(context.today(), "2024-02-29");
    EXPECT_EQ(context.nowSeconds(), "2024-02-29T23:59:58");
    EXPECT_EQ(context.clock.nowMillis(), "2024-02-29T23:59:58.250");
    EXPECT_EQ(context.now(), moment);

    context.clock = ServiceClock::fixed("2026-03-01", "2026-03-01T09:30:00");
    EXPECT_EQ(context.today(), "2026-03-01");
    EXPECT_EQ(context.nowSeconds(), "2026-03-01T09:30:00");
    // The fixed text is read as local time when a moment is asked for.
    EXPECT_EQ(context.now(), localMoment(2026, 3, 1, 9, 30, 0));

    // Assigning a moment source replaces the whole clock, fixed texts included. The text set next
    // then overrides today alone, so the day and the seconds deliberately disagree.
    context.clock = [moment] { return moment; };
    context.clock.today = [] { return std::string("2025-01-01"); };
    EXPECT_EQ(context.today(), "2025-01-01");
    EXPECT_EQ(context.nowSeconds(), "2024-02-29T23:59:58");

    // Nothing set: the system clock, whose day is the day of its moment.
    const ServiceClock system;
    EXPECT_FALSE(system);
    // The system time moves on, so only the lengths can be checked: 10 for a date such as
    // 2024-02-29 and 19 with the time.
    EXPECT_EQ(system.todayDate().size(), 10u);
    EXPECT_EQ(system.nowSeconds().size(), 19u);
}

TEST(ServiceContextAudit, AFailingWriterNeverFailsTheChange) {
    ServiceContext context;
    EXPECT_NO_THROW(context.writeAudit("save", "x", 1, "nothing set"));
    int rows = 0;
    context.audit = [&rows](std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view) {
        // Counts before throwing, so a count of 1 proves that the writer was called, and called
        // once, although its error never reached the caller.
        ++rows;
        throw std::runtime_error("audit table locked");
    };
    EXPECT_NO_THROW(context.writeAudit("save", "x", 1));
    EXPECT_EQ(rows, 1);
}

TEST(ServiceContextGateway, NoOpenCompanySaysSo) {
    const ServiceContext context;
    try {
        // db() must throw and not return; falling through to FAIL() is the test's own failure.
        context.db();
        FAIL() << "no gateway must throw";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
}

}  // namespace
}  // namespace tesvar
