// The hospital on a real company file: bed codes, counts, occupancy and stay days as tables; admissions in
// one transaction (a failure at any statement leaves the file as it was; two desks on one file and two
// devices of the data server admit to one bed and only one passes); rights re-tested by the service with the
// seeded roles; audit rows and the program log without personal data; the set-up's saves; the schema step.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <thread>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/role_permissions.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/forwarding_gateway.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/hospital/admission_state.h"
#include "health/hospital/hospital_service.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Turns the outcome into text: an action that completes gives an empty string, so a test comparing
// with a refusal constant also fails when nothing was refused. Only BusinessRuleError is caught;
// an exception outside that type, such as the DbException of a broken statement, passes on to the
// caller.
std::string refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const BusinessRuleError& e) {
        return e.what();
    }
    return {};
}

// Passes everything to the file and fails the n-th statement, so an admission can be broken at each step.
class HospitalFailingGateway : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
};

// A hospital with one general ward of three beds, two patients and a doctor of a clinic.
struct SmallHospital {
    // C++ initialises members in the order they are declared, and each id below comes from a call
    // on this file. The file must therefore stay first, the clinic before its doctor and the ward
    // before its beds.
    HealthCompany file;
    std::int64_t clinic = file.addClinic("الباطنة");
    std::int64_t doctorId = file.addDoctor({.clinicId = clinic});
    std::int64_t ward = file.addWard({});
    std::int64_t bed1 = file.addBed(ward, "B-01"), bed2 = file.addBed(ward, "B-02"), bed3 = file.addBed(ward, "B-03");
    std::int64_t patient = file.addPatient("F-1"), other = file.addPatient("F-2");
    Doctor doctor() const {
        Doctor d;
        d.id = doctorId;
        d.clinicId = clinic;
        return d;
    }
    // Builds a fresh request for each call, so a test may vary the bed and the patient while the
    // doctor, user and length of stay remain equal.
    AdmissionRequest request(std::int64_t bed, std::int64_t who) const {
        AdmissionRequest r;
        r.bedId = bed;
        r.doctor = doctor();
        r.patientId = who;
        r.userId = 1;
        // The blanks at both ends matter: the success test expects the stored reason without them,
        // which shows that admitPatient trims the text.
        r.reason = "  ألم صدر  ";
        r.expectedDays = 5;
        return r;
    }
};

// Ordering by id gives the codes in the order they were inserted, so a caller can skip the earlier
// ones by count. Ordering by code would put ICU-100 before ICU-99.
std::vector<std::string> hospitalWardCodes(HealthCompany& file, std::int64_t ward) {
    std::vector<std::string> codes;
    for (const Row& r : file.db().query("SELECT code FROM beds WHERE ward_id = ? ORDER BY id", {ward})) codes.push_back(r.text("code"));
    return codes;
}

// Numbering goes by the largest number in the ward, whatever the prefix and whether the bed is
// active. Ten beds with B-03 retired continue at B-11, a deleted B-05 leaves a gap that is not
// filled, and a ward that turns from general to icu after B-05 continues at ICU-06.
TEST(HospitalRules, BedCodesContinueTheLargestNumberOfTheWard) {
    struct Case {
        const char* name;
        std::string kind;
        std::vector<std::pair<std::string, bool>> existing;  // code, active
        std::vector<std::string> deleted;
        std::string newKind;
        int count;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {"new icu ward of 10", "icu", {}, {}, "icu", 10,
         {"ICU-01", "ICU-02", "ICU-03", "ICU-04", "ICU-05", "ICU-06", "ICU-07", "ICU-08", "ICU-09", "ICU-10"}},
        {"+3 on ten with one retired", "general",
         {{"B-01", true}, {"B-02", true}, {"B-03", false}, {"B-04", true}, {"B-05", true}, {"B-06", true}, {"B-07", true},
          {"B-08", true}, {"B-09", true}, {"B-10", true}},
         {}, "general", 3, {"B-11", "B-12", "B-13"}},
        {"B-05 deleted, +1", "general",
         {{"B-01", true}, {"B-02", true}, {"B-03", true}, {"B-04", true}, {"B-05", true}, {"B-06", true}, {"B-07", true},
          {"B-08", true}, {"B-09", true}, {"B-10", true}},
         {"B-05"}, "general", 1, {"B-11"}},
        {"a 100th bed", "icu", {{"ICU-99", true}}, {}, "icu", 1, {"ICU-100"}},
        {"kind changed after B-05", "general",
         {{"B-01", true}, {"B-02", true}, {"B-03", true}, {"B-04", true}, {"B-05", true}}, {}, "icu", 1, {"ICU-06"}},
        {"count 0", "general", {{"B-01", true}}, {}, "general", 0, {}},
        {"count -1", "general", {{"B-01", true}}, {}, "general", -1, {}},
    };
    // Every case gets its own company file, so no bed of an earlier case can influence the
    // numbering, and the code lookup below finds a single bed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthCompany file;
        const std::int64_t ward = file.addWard({.kind = c.kind});
        for (const auto& [code, active] : c.existing) file.addBed(ward, code, "free", active);
        HospitalService service(file.context());
        for (const std::string& code : c.deleted) {
            const std::int64_t id = queryInt(file.db(), "SELECT id FROM beds WHERE code = ?", {code});
            // These beds have no admission and no move, so the service removes the row itself
            // rather than retiring it. That is what makes the gap in the B-05 case real.
            service.deleteOrDeactivateBed(id);
        }
        // Saving with the ward's id changes the existing ward; its old beds keep their B- codes,
        // and only beds added afterwards use the new prefix.
        if (c.newKind != c.kind) service.saveWard({.id = ward, .name = "الباطنة", .kind = c.newKind});
        // Counted after the deletions, since the count is the offset where the new codes begin. In
        // the B-05 case it is 9, and the tenth code in id order is the added B-11.
        const std::size_t before = hospitalWardCodes(file, ward).size();
        service.addBeds(ward, c.count, bedCodePrefix(c.newKind));
        const std::vector<std::string> codes = hospitalWardCodes(file, ward);
        // Only the codes behind the offset are compared. For a count of 0 or -1 the slice is
        // empty, as is the expected list.
        EXPECT_EQ(std::vector<std::string>(codes.begin() + static_cast<long>(before), codes.end()), c.added);
        EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM beds WHERE ward_id = ? AND status <> 'free'", {ward}), 0);
    }
}

TEST(HospitalRules, ANewWardAndItsBedsAreOneSaveAndAnEmptyNameWritesNothing) {
    HealthCompany file;
    HospitalService service(file.context());
    // The dump is a text of the file's content, so one comparison shows that a refused or broken
    // save changed nothing that the dump covers.
    const std::string before = file.dump();
    for (const std::string& name : {std::string(), std::string("   ")})
        EXPECT_EQ(refusalOf([&] { service.saveWard({.name = name, .kind = "icu"}, 10); }), kWardNameRequired);
    EXPECT_EQ(file.dump(), before);

    // Broken at the beds' insert: the ward is not left behind either.
    HospitalFailingGateway failing(file.db());
    HealthContext broken = file.context();
    // The shared_ptr gets an empty owner and only points at the local object, so it never deletes
    // it. The failing gateway must therefore outlive every service that uses this context.
    broken.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
    // The number follows the order in which saveWard runs its statements. A statement added ahead
    // of the beds' insert would move the break to a different step.
    failing.failAt(3);
    EXPECT_THROW(HospitalService(broken).saveWard({.name = "العناية", .kind = "icu"}, 10), DbException);
    EXPECT_EQ(file.dump(), before);

    // The name is stored trimmed, and a floor made only of blanks is stored as NULL, not as an
    // empty text.
    const std::int64_t ward = service.saveWard({.name = " العناية ", .kind = "icu", .floor = "  "}, 10);
    EXPECT_EQ(hospitalWardCodes(file, ward).size(), 10u);
    const Row w = file.db().query("SELECT name, floor FROM wards WHERE id = ?", {ward}).front();
    EXPECT_EQ(w.text("name"), "العناية");
    EXPECT_TRUE(w["floor"].isNull());
    // A count the dialog could not read adds nothing.
    service.saveWard({.name = "الأطفال", .kind = "pediatric"}, static_cast<int>(parseIntOrNull("x").value_or(0)));
    // Still the 10 beds of the icu ward: the unreadable count became 0 through value_or, so the
    // second ward was saved with no beds.
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM beds"), 10);
}

// A bed's row disappears only if no admission and no bed move refers to it; otherwise the bed is
// made inactive, which keeps the history readable.
TEST(HospitalRules, RemovingABedDeletesOnlyOneNothingNames) {
    SmallHospital h;
    HospitalService service(h.file.context());
    const std::int64_t moved = h.file.addBed(h.ward, "B-04");
    // Discharged on purpose: an admitted patient would make the service refuse the removal, while
    // a past admission still names the bed and so prevents the deletion.
    const std::int64_t admission = h.file.addAdmission({.patientId = h.patient, .bedId = h.bed1, .status = "discharged"});
    // The admission left B-04 by transfer: only a bed move names it.
    h.file.db().execute("INSERT INTO bed_moves (admission_id, from_bed_id, to_bed_id, moved_at) VALUES (?, ?, ?, '2025-06-15')",
                        {admission, moved, h.bed1});
    // Of four beds, B-02 is deleted and B-01 and B-04 are retired. B-03 alone remains in use,
    // which explains each count of 1 below.
    service.deleteOrDeactivateBed(h.bed2);
    service.deleteOrDeactivateBed(h.bed1);
    service.deleteOrDeactivateBed(moved);
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM beds WHERE id = ?", {h.bed2}), 0);
    EXPECT_EQ(queryInt(h.file.db(), "SELECT is_active FROM beds WHERE id = ?", {h.bed1}), 0);
    EXPECT_EQ(queryInt(h.file.db(), "SELECT is_active FROM beds WHERE id = ?", {moved}), 0);
    // A retired bed leaves the board, the free beds and the counts.
    EXPECT_EQ(service.listBedBoard().size(), 1u);
    EXPECT_EQ(service.listFreeBeds().size(), 1u);
    EXPECT_EQ(bedCount(service.bedStatusCounts(), "total"), 1);
}

TEST(HospitalRules, CountsOfAnEmptyHospitalAndAnUnexpectedStatus) {
    HealthCompany file;
    HospitalService service(file.context());
    // The four known statuses and the total are present even without a single bed, so a reader
    // finds a zero rather than a missing key.
    EXPECT_EQ(service.bedStatusCounts(),
              (BedCounts{{"free", 0}, {"occupied", 0}, {"cleaning", 0}, {"maintenance", 0}, {"total", 0}}));
    EXPECT_EQ(occupancyText(service.bedStatusCounts()), "0٪ (0 من 0)");
    const std::int64_t ward = file.addWard({});
    // An unknown status gets an entry of its own and still counts in the total. The retired B-03
    // and the bed of the inactive ward do not count, which leaves occupied 1 plus x 1, total 2.
    file.addBed(ward, "B-01", "x");
    file.addBed(ward, "B-02", "occupied");
    file.addBed(ward, "B-03", "free", false);
    // The code B-01 occurs a second time here, which works because the bed belongs to another
    // ward.
    file.addBed(file.addWard({.active = false}), "B-01", "free");
    EXPECT_EQ(service.bedStatusCounts(),
              (BedCounts{{"free", 0}, {"occupied", 1}, {"cleaning", 0}, {"maintenance", 0}, {"x", 1}, {"total", 2}}));
}

TEST(HospitalRules, OccupancyTileDaysAndStayDays) {
    // Percentages are rounded to the nearest whole number with a half going up: 2 of 3 is 66.7 and
    // shows 67, 1 of 8 is 12.5 and shows 13. A total of 0 gives 0 instead of a division by zero.
    const struct {
        std::int64_t occupied, total;
        std::string text;
    } occupancy[] = {{2, 3, "67٪ (2 من 3)"}, {1, 8, "13٪ (1 من 8)"}, {1, 3, "33٪ (1 من 3)"}, {0, 0, "0٪ (0 من 0)"}, {1, 2, "50٪ (1 من 2)"}};
    for (const auto& c : occupancy)
        EXPECT_EQ(occupancyText({{"occupied", c.occupied}, {"total", c.total}}), c.text) << c.occupied << "/" << c.total;

    // The tile counts the admission day as day 1, so the result is the difference in dates plus
    // one: 28 February to 30 March is 30 days apart and shows 31. The time of day plays no part,
    // as 23:59 the evening before already gives 2. A missing, unreadable or future moment gives 1.
    const struct {
        std::optional<std::string> admitAt;
        std::int64_t day;
    } tiles[] = {{"2025-03-30T09:00:00.000", 1}, {"2025-03-29T23:59:00.000", 2}, {"garbage", 1},
                 {"2025-03-31T00:10:00.000", 1}, {std::nullopt, 1},               {"2025-02-28", 31}};
    // 30 March 2025 is the night London moves its clocks: a civil-date count does not notice.
    for (const auto& c : tiles) EXPECT_EQ(bedTileDay(c.admitAt, "2025-03-30"), c.day) << c.admitAt.value_or("none");

    // A stay counts the nights between two dates, without the extra day of the tile: 23:50 to the
    // next date is 1, the same date is 0. An end before the start, an empty text or an impossible
    // date such as 30 February gives 0, and 2024 being a leap year makes 28 February to 1 March 2.
    const struct {
        std::string from, to;
        std::int64_t days;
    } stays[] = {{"2025-03-10T23:50:00.000000", "2025-03-11", 1}, {"2025-03-10", "2025-03-10", 0},
                 {"2025-03-12", "2025-03-10", 0},                {"2025-03-29", "2025-03-31", 2},
                 {"2024-02-28", "2024-03-01", 2},                {"2025-02-30", "2025-03-01", 0},
                 {"", "2025-03-01", 0},                          {"2025-12-31T22:00", "2026-01-01T01:00", 1}};
    for (const auto& c : stays) EXPECT_EQ(stayDaysBetween(c.from, c.to), c.days) << c.from << " → " << c.to;
}

TEST(HospitalRules, PrimaryCoverageDoctorChoiceTimesAndTabs) {
    const auto card = [](std::int64_t id, bool primary) {
        PatientCoverage c;
        c.id = id;
        c.isPrimary = primary;
        return c;
    };
    // The card marked primary wins over its position; without a mark the first card is taken, and
    // an empty list gives no id.
    EXPECT_EQ(primaryCoverageId({card(1, false), card(2, true)}), 2);
    EXPECT_EQ(primaryCoverageId({card(1, false), card(2, false)}), 1);
    EXPECT_EQ(primaryCoverageId({}), std::nullopt);
    // The class name is optional: the caption ends at the member number until className is set,
    // then adds it in brackets.
    PatientCoverage named = card(3, true);
    named.payerName = "بوبا";
    named.memberNo = "M-9";
    EXPECT_EQ(coverageChoiceCaption(named), "تأمين: بوبا — M-9");
    named.className = "VIP";
    EXPECT_EQ(coverageChoiceCaption(named), "تأمين: بوبا — M-9 (VIP)");

    const auto doctor = [](std::int64_t id, std::optional<std::string> specialty) {
        Doctor d;
        d.id = id;
        d.specialty = std::move(specialty);
        return d;
    };
    // The filter never hides all doctors: with physio only the matching one is offered, but with
    // dental, which nobody has, or with no specialty the full list comes back. The result is empty
    // only when the list given was empty.
    const std::vector<Doctor> doctors{doctor(1, "physio"), doctor(2, "ortho"), doctor(3, std::nullopt)};
    const auto ids = [](const std::vector<Doctor>& list) {
        std::vector<std::int64_t> out;
        for (const Doctor& d : list) out.push_back(*d.id);
        return out;
    };
    EXPECT_EQ(ids(doctorsForSpecialty(doctors, "physio")), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(ids(doctorsForSpecialty(doctors, "dental")), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ids(doctorsForSpecialty(doctors, std::nullopt)), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(doctorsForSpecialty({}, "physio").empty());

    // Hour and minute fall back separately, the hour to 9 and the minute to 0. So xx:30 keeps its
    // 30 and gives 9:30, while 14:yy keeps its hour and gives 14:00.
    EXPECT_EQ(timeOfDayStart(""), (std::pair{9, 0}));
    EXPECT_EQ(timeOfDayStart("9"), (std::pair{9, 0}));
    EXPECT_EQ(timeOfDayStart("xx:30"), (std::pair{9, 30}));
    EXPECT_EQ(timeOfDayStart("14:yy"), (std::pair{14, 0}));
    EXPECT_EQ(timeOfDayText(8, 5), "08:05");

    // The tab order is fixed and does not follow the rights: hosp.view brings both beds and
    // admissions, and each other right adds one tab.
    const struct {
        std::set<std::string> rights;
        std::string wanted;
        std::vector<std::string> tabs;
        std::size_t first;
    } tabCases[] = {
        {{}, "beds", {}, 0},
        {{"hosp.surgery"}, "beds", {"surgery"}, 0},
        {{"hosp.view", "hosp.setup"}, "setup", {"beds", "admissions", "setup"}, 2},
        {{"hosp.view"}, "setup", {"beds", "admissions"}, 0},
        {{"hosp.view", "hosp.er", "hosp.surgery", "hosp.setup"}, "er", {"beds", "admissions", "er", "surgery", "setup"}, 2},
    };
    for (const auto& c : tabCases) {
        const auto tabs = hospitalTabKeys([&](std::string_view key) { return c.rights.count(std::string(key)) > 0; });
        EXPECT_EQ(tabs, c.tabs);
        // The result is a position within the tabs shown, not within all tabs: setup is at 2 when
        // er and surgery are hidden. A tab that is not shown falls back to 0, and so does an empty
        // list, so 0 alone does not prove that a tab exists.
        EXPECT_EQ(hospitalInitialTab(tabs, c.wanted), c.first);
    }
    // An admission on the bed decides first and opens the file whatever the right to admit.
    // Without one, a free bed offers admission only to a user who may admit, and every other
    // status tried here, even an unknown one or an occupied bed nobody lies in, leads to the
    // question whether the bed is ready.
    const struct {
        std::string status;
        bool admission, mayAdmit;
        BedTap action;
    } taps[] = {
        {"occupied", true, false, BedTap::openFile},   {"occupied", true, true, BedTap::openFile},
        {"free", false, true, BedTap::admit},          {"free", false, false, BedTap::nothing},
        {"cleaning", false, true, BedTap::confirmReady}, {"maintenance", false, false, BedTap::confirmReady},
        {"occupied", false, true, BedTap::confirmReady}, {"odd", false, true, BedTap::confirmReady},
    };
    for (const auto& c : taps)
        EXPECT_EQ(bedTapAction(c.status, c.admission, c.mayAdmit), c.action) << c.status << c.admission << c.mayAdmit;
    // Blanks around the number are accepted, but only a whole number that is not negative counts.
    // Anything else means that no expected length was given, not 0 days.
    EXPECT_EQ(AdmissionState::parseExpectedDays(" 5 "), 5);
    for (const char* typed : {"", "abc", "2.5", "-3"}) EXPECT_EQ(AdmissionState::parseExpectedDays(typed), std::nullopt) << typed;
    // The T becomes a blank and the seconds are cut; a date without a time stays as it is.
    EXPECT_EQ(inpatientTimeText("2025-06-15T08:30:12.000"), "2025-06-15 08:30");
    EXPECT_EQ(inpatientTimeText("2025-06-15"), "2025-06-15");
    // In a line with words the Arabic interface isolates the moment (U+2068 … U+2069) so that its date and time
    // keep their order beside Arabic words; the English one needs nothing.
    struct InLine {
        const char* language;
        const char* stored;
        std::string shown;
    };
    // A hex escape in C++ takes in every hex digit that follows it, so writing the mark and the
    // year 2025 in one literal would spell something else. Keeping the marks in strings of their
    // own avoids that.
    const std::string before = "\xE2\x81\xA8", after = "\xE2\x81\xA9";
    // The last case shows that an empty moment stays empty in Arabic too; it does not become a
    // pair of marks around nothing.
    for (const InLine& c : {InLine{"ar", "2025-06-15T08:30:12.000", before + "2025-06-15 08:30" + after},
                            InLine{"ar", "2025-06-15", before + "2025-06-15" + after},
                            InLine{"en", "2025-06-15T08:30:12.000", "2025-06-15 08:30"}, InLine{"ar", "", ""}}) {
        // The interface language is shared by the whole program, so each round puts the previous
        // one back. EXPECT_EQ lets the round go on after a mismatch, hence the language is
        // restored in that case as well.
        const std::string languageBefore = uiLanguage();
        setUiLanguage(c.language);
        EXPECT_EQ(inpatientTimeInLine(c.stored), c.shown) << c.language << " " << c.stored;
        setUiLanguage(languageBefore);
    }
}

// The screen lays out its tabs by the keys the user may open, and a menu entry names one of them or none.
TEST(HospitalRules, EachTabKeyNamesItsTabAndAMenuEntryOpensOnlyAKnownOne) {
    // Keys must match exactly, capitals included: "Beds" names no tab.
    const struct {
        const char* key;
        std::optional<HospitalTab> tab;
    } cases[] = {{"beds", HospitalTab::beds},       {"admissions", HospitalTab::admissions}, {"er", HospitalTab::er},
                 {"surgery", HospitalTab::surgery}, {"setup", HospitalTab::setup},           {"Beds", std::nullopt},
                 {"wards", std::nullopt},           {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(hospitalTabOf(c.key), c.tab) << c.key;
        // The empty key is valid as a view although it names no tab, since a menu entry may leave
        // the choice open. An unknown key is refused.
        EXPECT_EQ(isHospitalView(c.key), c.tab.has_value() || std::string_view(c.key).empty()) << c.key;
    }
    // Granting every right yields the longest list, so a key returned by hospitalTabKeys that
    // hospitalTabOf does not know is caught here.
    for (const std::string& key : hospitalTabKeys([](std::string_view) { return true; }))
        EXPECT_TRUE(hospitalTabOf(key)) << "every tab the screen may show has its key: " << key;
}

TEST(HospitalAdmission, RefusalsInOrderAndWhatASuccessLeaves) {
    SmallHospital h;
    HospitalService service(h.file.context());
    // Bed states for the refusals: B-09 is free but retired, B-03 is being cleaned, and B-02 is
    // taken by the other patient, whose admission also serves the last case.
    const std::int64_t retired = h.file.addBed(h.ward, "B-09", "free", false);
    h.file.db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {h.bed3});
    h.file.addAdmission({.patientId = h.other, .bedId = h.bed2});
    const std::string before = h.file.dump();
    // A retired bed is refused with the same text as one that does not exist. The last case uses a
    // bed that is free, so the refusal can come only from the patient already being admitted.
    const struct {
        std::int64_t bed, patient;
        std::string_view refusal;
    } refusals[] = {
        {9999, h.patient, kBedMissing},
        {retired, h.patient, kBedMissing},
        {h.bed3, h.patient, kBedNotFree},
        {h.bed2, h.patient, kBedNotFree},
        {h.bed1, h.other, kPatientAlreadyAdmitted},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(refusalOf([&] { service.admitPatient(h.request(c.bed, c.patient)); }), c.refusal) << c.bed;
    EXPECT_EQ(h.file.dump(), before);

    const std::int64_t id = service.admitPatient(h.request(h.bed1, h.patient));
    const auto a = service.getAdmission(id);
    ASSERT_TRUE(a);
    // The admission number is the letter A followed by the row's own id, so it is unique as long
    // as the ids are; the visit below is numbered with V in the same way.
    EXPECT_EQ(a->text("adm_no"), "A" + std::to_string(id));
    EXPECT_EQ(a->text("status") + "|" + a->text("reason") + "|" + a->text("expected_days") + "|" + a->text("bed_code") + "|" +
                  a->text("ward_name") + "|" + a->text("patient_name"),
              "admitted|ألم صدر|5|B-01|الباطنة|مريض F-1");
    // An exact moment can be expected only while the test company's time stands at 10:30 on 15
    // June 2025. The visit date below depends on the same day.
    EXPECT_EQ(a->text("admit_at"), "2025-06-15T10:30:00.000");
    const Row v = h.file.db().query("SELECT * FROM visits WHERE id = ?", {a->text("visit_id")}).front();
    EXPECT_EQ(v.text("visit_no"), "V" + v.text("id"));
    // Admission opens a visit of its own, which takes queue number 0 and the clinic of the doctor
    // in the request.
    EXPECT_EQ(v.text("queue_no") + "|" + v.text("visit_type") + "|" + v.text("status") + "|" + v.text("visit_date") + "|" +
                  v.text("clinic_id"),
              "0|inpatient|in_progress|2025-06-15|" + std::to_string(h.clinic));
    EXPECT_EQ(queryScalar(h.file.db(), "SELECT status FROM beds WHERE id = ?", {h.bed1})->toText(), "occupied");
    // The first entry in the bed history has no origin, so from_bed_id is NULL; later readers of
    // bed_moves must allow for that.
    const Rows moves = h.file.db().query("SELECT * FROM bed_moves WHERE admission_id = ?", {id});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves.front()["from_bed_id"].isNull());
    EXPECT_EQ(moves.front().text("to_bed_id") + "|" + moves.front().text("reason"), std::to_string(h.bed1) + "|تنويم");
    // The board shows the admitted patient on its bed and nothing for a discharged one.
    const Rows board = service.listBedBoard();
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].text("patient_name") + "|" + board[0].text("adm_no"), "مريض F-1|A" + std::to_string(id));
    // The board also lists beds without an admission, here B-03, and their admission columns are
    // NULL.
    EXPECT_TRUE(board[2]["admission_id"].isNull());
}

TEST(HospitalAdmission, AFailureAtAnyStatementLeavesTheFileAsItWas) {
    SmallHospital h;
    const std::int64_t erVisit = h.file.addVisit(h.patient, "2025-06-15");
    const std::int64_t er = h.file.db().execute(
        "INSERT INTO er_visits (patient_id, visit_id, arrived_at, complaint) VALUES (?, ?, '2025-06-15T09:00', 'ضيق نفس')",
        {h.patient, erVisit});
    // The service works through this gateway, while the dumps and checks read the file directly
    // and so neither count as statements nor get broken.
    HospitalFailingGateway failing(h.file.db());
    HealthContext context = h.file.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
    HospitalService service(context);
    for (const bool fromEmergency : {false, true}) {
        SCOPED_TRACE(fromEmergency ? "from the emergency department" : "from the board");
        // Taken anew in each round, because the round before ended with an admission that
        // succeeded and changed the file.
        const std::string before = h.file.dump();
        // The two ways use different beds and patients: the first round leaves the other patient
        // admitted to B-01, which would otherwise get the second round refused.
        const auto admit = [&] {
            return fromEmergency ? service.admitFromEmergency(er, h.bed2, h.doctor(), std::nullopt, 1)
                                 : service.admitPatient(h.request(h.bed1, h.other));
        };
        int failures = 0;
        // Breaks statement 1, then 2, and so on until an attempt meets no failure, so a statement
        // added to the service later is covered without a change here. This needs failAt to start
        // counting afresh on each call.
        for (int n = 1;; ++n) {
            failing.failAt(n);
            try {
                admit();
                break;
            } catch (const DbException&) {
                ++failures;
                EXPECT_EQ(h.file.dump(), before) << "failed at statement " << n;
            }
        }
        // The last n is still set when an attempt succeeds. It is cleared so that the later call
        // through the same service gets its refusal and not a broken statement.
        failing.failAt(0);
        // Guards against a loop that proves nothing: if the service did not use the failing
        // gateway, the first attempt would succeed with 0 failures.
        EXPECT_GE(failures, 6);
    }
    const Row e = h.file.db().query("SELECT * FROM er_visits WHERE id = ?", {er}).front();
    EXPECT_EQ(e.text("status"), "admitted");
    EXPECT_FALSE(e["disposition_at"].isNull());
    // No new visit is opened from the emergency department: the admission points to the visit the
    // record already had, which turns into an inpatient visit, and the complaint becomes the
    // reason.
    const Row a = h.file.db().query("SELECT * FROM admissions WHERE id = ?", {e.text("admission_id")}).front();
    EXPECT_EQ(a.text("admit_type") + "|" + a.text("reason") + "|" + a.text("visit_id"),
              "emergency|ضيق نفس|" + std::to_string(erVisit));
    EXPECT_EQ(queryScalar(h.file.db(), "SELECT visit_type || '|' || status FROM visits WHERE id = ?", {erVisit})->toText(),
              "inpatient|in_progress");
    EXPECT_EQ(refusalOf([&] { service.admitFromEmergency(9999, h.bed3, h.doctor(), std::nullopt, 1); }),
              kEmergencyRecordMissing);
}

TEST(HospitalAdmission, TwoDesksOnOneFileAdmitToOneBed) {
    SmallHospital h;
    // Each desk opens its own connection to the same file, so the two admissions meet in the
    // database and not in one shared gateway object.
    const auto own = [&] {
        auto gateway = std::make_shared<LocalDatabase>(h.file.path(), LocalDatabase::Options{.separateConnection = true});
        gateway->open();
        return gateway;
    };
    HealthContext a = h.file.context();
    HealthContext b = a;
    a.gateway = own();
    b.gateway = own();
    // Holds both threads until the second arrives, so the admissions start close together. Either
    // may win, and the checks below do not depend on which.
    std::barrier start(2);
    std::atomic<int> passed{0};
    std::vector<std::string> refusals(2);
    // The context is taken by value, and each thread writes only to its own slot, so the refusals
    // need no lock; they are read after both joins.
    const auto desk = [&](HealthContext c, std::int64_t patient, int slot) {
        start.arrive_and_wait();
        refusals[static_cast<std::size_t>(slot)] = refusalOf([&] {
            HospitalService(c).admitPatient(h.request(h.bed1, patient));
            // Reached only if admitPatient returns, because a refusal throws past it. The counter
            // is atomic since both threads may get here.
            ++passed;
        });
    };
    std::thread ta(desk, a, h.patient, 0), tb(desk, b, h.other, 1);
    ta.join();
    tb.join();
    EXPECT_EQ(passed, 1);
    // The winner's text is empty, so joining the two gives exactly one refusal whichever desk
    // lost.
    EXPECT_EQ(refusals[0] + refusals[1], kBedNotFree);
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM admissions"), 1);
    // One visit and one bed move as well: the losing desk must not leave parts of its admission
    // behind.
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM visits"), 1);
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM bed_moves"), 1);
}

TEST(HospitalAdmission, TwoDevicesOfTheDataServerAdmitToOneBed) {
    testing::TestDataServer server;
    // A connection without a synced device in between, used to set up the data and later to read
    // what the server itself holds.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    // The database is new, so the first row of each table gets id 1. The requests below rely on
    // that with their literal ids for doctor, patients, ward and beds.
    direct.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى'), ('F-2', 'هند')");
    direct.execute("INSERT INTO wards (name) VALUES ('الباطنة')");
    direct.execute("INSERT INTO beds (ward_id, code) VALUES (1, 'B-01'), (1, 'B-02')");
    testing::TempFolder folder;
    // Opens one synced device with its own code and its own folder, so that the two share nothing
    // but the server.
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // The device is handed over only after its background work has finished, since the tests
        // read the seeded beds from it at once.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("HOSPAAAAHOSPAAAAHOSP", "one");
    auto second = device("HOSPBBBBHOSPBBBBHOSP", "two");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    // Copies the rights and the user and then replaces the gateway, so the two desks differ only
    // in their device.
    HealthContext b = a;
    b.gateway = second;
    // Both desks read the board while the bed was free.
    ASSERT_EQ(HospitalService(a).listFreeBeds().size(), 2u);
    ASSERT_EQ(HospitalService(b).listFreeBeds().size(), 2u);
    AdmissionRequest request;
    request.bedId = 1;
    request.doctor.id = 1;
    request.patientId = 1;
    request.userId = 1;
    const std::int64_t id = HospitalService(a).admitPatient(request);
    request.patientId = 2;
    // This device last saw B-01 as free. The refusal shows that the admission is decided on the
    // current state and not on the board read earlier.
    EXPECT_EQ(refusalOf([&] { HospitalService(b).admitPatient(request); }), kBedNotFree);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM admissions"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM visits"), 1);
    // The id returned to the device is the one the server stored, otherwise the number printed
    // from it would not match.
    EXPECT_EQ(queryScalar(direct, "SELECT adm_no FROM admissions")->toText(), "A" + std::to_string(id));
    // The second desk takes the other bed; the first patient cannot be admitted twice from either device.
    request.bedId = 2;
    HospitalService(b).admitPatient(request);
    request.patientId = 1;
    // Two admissions passed and one was refused, so two occupied beds and two moves show that the
    // refused attempt wrote neither.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM beds WHERE status = 'occupied'"), 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM bed_moves"), 2);
    // Both devices are closed while the server and the temporary folder still exist.
    first->close();
    second->close();
}

TEST(HospitalRights, TheServiceRetestsEveryWriteWithTheSeededRoles) {
    SmallHospital h;
    // The ready-made roles a new company is given.
    const auto rolePerms = [](std::string_view role) {
        // An unknown role name gives an empty set. The two assertions below stop the test then,
        // because a user without rights would be refused everywhere and the refusals would prove
        // nothing about the roles.
        const DefaultRole* defaults = findDefaultRole(role);
        return defaults ? std::set<std::string>(defaults->keys.begin(), defaults->keys.end()) : std::set<std::string>{};
    };
    const std::set<std::string> nurse = rolePerms("تمريض أقسام");
    const std::set<std::string> office = rolePerms("مكتب الدخول");
    ASSERT_FALSE(nurse.empty());
    ASSERT_FALSE(office.empty());
    h.file.db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {h.bed3});
    const std::string before = h.file.dump();
    HospitalService ward(h.file.context(nurse));
    HospitalService desk(h.file.context(office));
    const auto denied = [](std::string_view key) { return missingPermissionText(key); };
    EXPECT_EQ(refusalOf([&] { ward.admitPatient(h.request(h.bed1, h.patient)); }), denied("hosp.admissions"));
    // The right needed depends on the status asked for: the ward nurse may set a cleaned bed free
    // further down, but maintenance belongs to hosp.setup.
    EXPECT_EQ(refusalOf([&] { ward.setBedStatus(h.bed1, "maintenance"); }), denied("hosp.setup"));
    EXPECT_EQ(refusalOf([&] { desk.addBeds(h.ward, 2, "B-"); }), denied("hosp.setup"));
    EXPECT_EQ(refusalOf([&] { desk.saveWard({.name = "جديد"}); }), denied("hosp.setup"));
    EXPECT_EQ(refusalOf([&] { desk.deleteOrDeactivateBed(h.bed2); }), denied("hosp.setup"));
    // Setting a bed free needs hosp.view, which the message names when the user has no rights at
    // all.
    EXPECT_EQ(refusalOf([&] { HospitalService(h.file.context(std::set<std::string>{})).setBedStatus(h.bed3, "free"); }),
              denied("hosp.view"));
    EXPECT_EQ(h.file.dump(), before);
    // A key missing from the catalogue would appear raw in the message, so this makes sure a
    // readable label took its place.
    EXPECT_NE(denied("hosp.setup"), "لا تملك صلاحية: hosp.setup") << "the catalogue's label is shown";
    ward.setBedStatus(h.bed3, "free");
    // The counterpart to the refusals: each role can do its own work, the nurse freeing a bed and
    // the office admitting, so the service does not simply refuse both.
    EXPECT_NE(desk.admitPatient(h.request(h.bed1, h.patient)), 0);
}

TEST(HospitalRights, BedStatusByHandKeepsAnAdmittedPatientsBed) {
    SmallHospital h;
    HospitalService service(h.file.context());
    h.file.addAdmission({.patientId = h.patient, .bedId = h.bed1});
    h.file.db().execute("UPDATE beds SET status = 'occupied' WHERE id = ?", {h.bed2});  // left over, nobody admitted
    // While the patient is admitted the bed cannot be given any of the three statuses by hand; the
    // refusal protects the link between the admission and its bed.
    for (const char* status : {"free", "cleaning", "maintenance"})
        EXPECT_EQ(refusalOf([&] { service.setBedStatus(h.bed1, status); }), kBedHoldsInpatient) << status;
    // "occupied" is not accepted as a status set by hand; a bed gets it through an admission.
    EXPECT_EQ(refusalOf([&] { service.setBedStatus(h.bed3, "occupied"); }), kBedStatusUnknown);
    EXPECT_EQ(refusalOf([&] { service.setBedStatus(9999, "free"); }), kBedMissing);
    EXPECT_EQ(refusalOf([&] { service.deleteOrDeactivateBed(h.bed1); }), kBedHoldsInpatient);
    // Allowed although the bed says occupied, because the check looks for an admitted patient and
    // not at the status text. A status left over can thus be cleared.
    service.setBedStatus(h.bed2, "free");
    service.setBedStatus(h.bed3, "maintenance");
    EXPECT_EQ(queryScalar(h.file.db(), "SELECT group_concat(status, ',') FROM (SELECT status FROM beds ORDER BY id)")->toText(),
              "occupied,free,maintenance");
}

TEST(HospitalPrivacy, AuditRowsAndTheProgramLogNameIdsAndCodesOnly) {
    SmallHospital h;
    h.file.db().execute("UPDATE patients SET name = 'سارة القحطاني', id_no = '1098765432' WHERE id = ?", {h.patient});
    // The audit gateway is shared by the program and here points at the local file without owning
    // it. It must be reset before that file is destroyed, as happens right after the log is
    // collected.
    setAuditGateway(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &h.file.db()));
    HealthContext context = h.file.context();
    // Connects the service's audit hook to the real audit log, so the rows checked below are those
    // actually written to the file.
    context.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = id, .details = std::string(details), .userId = 1});
    };
    HospitalService service(context);
    ::testing::internal::CaptureStderr();
    AdmissionRequest r = h.request(h.bed1, h.patient);
    r.reason = "اشتباه جلطة";
    const std::int64_t id = service.admitPatient(r);
    const std::int64_t ward = service.saveWard({.name = "العناية المركزة", .kind = "icu"}, 2);
    service.setBedStatus(h.bed2, "cleaning");
    service.deleteOrDeactivateBed(h.bed3);
    const std::string log = ::testing::internal::GetCapturedStderr();
    setAuditGateway(nullptr);
    const Rows rows = h.file.db().query("SELECT action, entity, entity_id, details FROM audit_log ORDER BY id");
    // One row for each of the four calls, in order. The new ward and its 2 beds count as a single
    // action.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text("action") + "|" + rows[0].text("entity") + "|" + rows[0].text("entity_id"),
              "admit|admissions|" + std::to_string(id));
    EXPECT_EQ(rows[1].text("entity_id"), std::to_string(ward));
    // The program log and the details of all rows are joined, so one search for each secret covers
    // both places.
    std::string all = log;
    for (const Row& row : rows) all += row.text("details") + "\n";
    for (const char* secret : {"سارة", "1098765432", "جلطة", "F-1"}) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    // The bed code must be present; without this check, empty details would pass the search for
    // secrets as well.
    EXPECT_NE(all.find("B-01"), std::string::npos);
}

TEST(HospitalLists, AdmissionsByStatusAndDate) {
    SmallHospital h;
    HospitalService service(h.file.context());
    const std::int64_t now = h.file.addAdmission({.patientId = h.patient, .bedId = h.bed1, .admitAt = "2025-06-14T09:00:00.000"});
    // Admitted on 1 May and discharged on 10 June, so the cases can tell which of the two dates
    // the filter uses.
    const std::int64_t out = h.file.addAdmission({.patientId = h.other,
                                                  .bedId = h.bed2,
                                                  .status = "discharged",
                                                  .admitAt = "2025-05-01T09:00:00.000",
                                                  .dischargeAt = "2025-06-10T12:00:00.000"});
    // Expected in none of the cases: a cancelled admission belongs neither to the admitted nor to
    // the discharged list.
    const std::int64_t cancelled =
        h.file.addAdmission({.patientId = h.other, .bedId = h.bed3, .status = "cancelled", .admitAt = "2025-06-12T09:00:00.000"});
    (void)cancelled;
    const auto ids = [](const Rows& rows) {
        std::vector<std::int64_t> out;
        for (const Row& r : rows) out.push_back(toIntOrZero(r["id"]));
        return out;
    };
    // Discharged rows are filtered by discharge date: 10 June to 10 June finds the stay, all of
    // May does not, although it began then. Admitted rows go by admission date. Both ends of the
    // range are included, a missing end sets no limit, and a range whose start lies after its end
    // gives an empty list.
    const struct {
        std::optional<std::string> from;
        std::string status;
        std::optional<std::string> to;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {std::nullopt, "admitted", std::nullopt, {now}},
        {"2025-06-10", "discharged", "2025-06-10", {out}},
        {"2025-06-11", "discharged", "2025-06-15", {}},
        {"2025-05-01", "discharged", "2025-05-31", {}},
        {"2025-06-15", "discharged", "2025-06-01", {}},
        {"2025-06-14", "admitted", "2025-06-14", {now}},
        {std::nullopt, "discharged", std::nullopt, {out}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(service.listAdmissions(c.from, c.status, c.to)), c.expected)
            << c.status << " " << c.from.value_or("-") << " " << c.to.value_or("-");
    // A row whose doctor is gone drops out of the lists that join it.
    h.file.db().execute("DELETE FROM doctors");
    EXPECT_TRUE(service.listAdmissions(std::nullopt, "admitted", std::nullopt).empty());
    // Reading a single admission joins the doctor too, so it returns nothing here although the
    // admission row still exists.
    EXPECT_FALSE(service.getAdmission(now));
}

TEST(HospitalLists, WardsWithCountsAndValidCoverages) {
    SmallHospital h;
    // The ward's day price is not stored with the ward; it comes from the service that service_id
    // points to.
    const std::int64_t day = h.file.addService({.code = "STAY", .name = "يوم إقامة", .category = "procedure", .price = 450});
    h.file.db().execute("UPDATE wards SET service_id = ? WHERE id = ?", {day, h.ward});
    h.file.addWard({.name = "مغلق", .active = false});
    h.file.addAdmission({.patientId = h.patient, .bedId = h.bed1});
    h.file.addBed(h.ward, "B-04", "free", false);
    HospitalService service(h.file.context());
    const Rows wards = service.listWards();
    // The inactive ward is listed as well, unlike on the bed counts. The retired B-04 is left out,
    // so the first ward shows 3 beds, 1 of them occupied.
    ASSERT_EQ(wards.size(), 2u);
    EXPECT_EQ(wards[0].text("beds") + "|" + wards[0].text("occupied") + "|" + wards[0].text("service_name"), "3|1|يوم إقامة");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(wards[0]["day_price"]), 450);
    // A ward without a service has no price, which is NULL and must not be read as a price of 0.
    EXPECT_TRUE(wards[1]["day_price"].isNull());
    EXPECT_EQ(service.listWardBeds(h.ward).size(), 3u);

    const std::int64_t payer = h.file.addPayer({});
    // Expired the day before the test company's today, 15 June 2025, so it drops out even though
    // it is marked primary. The third card drops out because it is inactive.
    h.file.addCoverage({.patientId = h.patient, .payerId = payer, .expiry = "2025-06-14", .primary = true});
    const std::int64_t valid = h.file.addCoverage({.patientId = h.patient, .payerId = payer, .expiry = "2025-12-31", .primary = false});
    h.file.addCoverage({.patientId = h.patient, .payerId = payer, .active = false});
    const auto coverages = validCoveragesToday(h.file.context(), h.patient);
    ASSERT_EQ(coverages.size(), 1u);
    EXPECT_EQ(coverages.front().id, valid);
    // The remaining card is not marked primary; it is chosen by the rule that takes the first card
    // when none is marked.
    EXPECT_EQ(primaryCoverageId(coverages), valid);
}

TEST(HospitalSchema, TheOpenAdmissionIndexesStepKeepsAFileWithDuplicatesAndIsHarmlessTwice) {
    HealthCompany file;
    const auto indexes = [&] {
        return queryInt(file.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ux_admissions_admitted_%'");
    };
    // Two unique indexes, one on the patient and one on the bed, allow at most one open admission
    // for each.
    EXPECT_EQ(indexes(), 2);
    const std::int64_t patient = file.addPatient();
    const std::int64_t bed = file.addBed(file.addWard({}), "B-01");
    file.addAdmission({.patientId = patient, .bedId = bed});
    EXPECT_THROW(file.addAdmission({.patientId = patient, .bedId = bed}), std::exception);
    // A bed marked free while an admitted patient still holds it: the checks pass, the index refuses, and the
    // desk reads the bed's refusal with nothing written.
    file.db().execute("UPDATE beds SET status = 'free' WHERE id = ?", {bed});
    AdmissionRequest request;
    request.bedId = bed;
    request.doctor.id = file.addDoctor({});
    request.patientId = file.addPatient("F-2");
    // Taken after the doctor and the second patient were added, so the comparison below shows only
    // what the refused admission might have left.
    const std::string withDoctor = file.dump();
    EXPECT_EQ(refusalOf([&] { HospitalService(file.context()).admitPatient(request); }), kBedNotFree);
    EXPECT_EQ(file.dump(), withDoctor);
    // Both indexes must go before a duplicate can be written, since the second admission repeats
    // the patient and the bed.
    file.db().execute("DROP INDEX ux_admissions_admitted_patient");
    file.db().execute("DROP INDEX ux_admissions_admitted_bed");
    file.addAdmission({.patientId = patient, .bedId = bed});
    upgradeClinicSchema(file.db(), 15);
    // With two open admissions for one bed a unique index cannot be built. The step then leaves
    // the file without the indexes and raises no error, so the company can still be opened.
    EXPECT_EQ(indexes(), 0);
    // Id 1 is the first admission of this new file. Discharging it leaves one open admission, and
    // the next run of the step can build both indexes.
    file.db().execute("UPDATE admissions SET status = 'discharged' WHERE id = 1");
    upgradeClinicSchema(file.db(), 15);
    // The second run finds the indexes in place and changes nothing, so repeating the step does no
    // harm.
    upgradeClinicSchema(file.db(), 15);
    EXPECT_EQ(indexes(), 2);
}

}  // namespace
}  // namespace tesvar
