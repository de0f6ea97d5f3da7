// The laboratory's and radiology's worklists read only the orders kept open, and list exactly the rows the
// full rule gives over every order: on a file holding every state, after every act that opens or finishes an
// order (whoever writes it: the lab, the visit, a device copy), on an older file filled by its upgrade, and
// on the server after two devices, one of them cut off, acted on one order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "health/lab/lab_service.h"
#include "health/lab/radiology_service.h"
#include "health/testing/health_fixture.h"
#include "health/visits/visit_reads.h"
#include "health/visits/visit_service.h"

namespace tesvar {
namespace {

// The worklist rule read over every order, column for column as the worklists read their rows, by visit date
// and order: what the kept state may never change.
std::string referenceSql(bool lab, const std::optional<std::string>& status) {
    // Both tables carry order_id and status, so one statement serves either kind. The LEFT JOIN
    // keeps an order that has no row there, and COALESCE reads it as pending; the inner joins drop
    // an order whose service, visit, patient or doctor is absent.
    const std::string doc = lab ? "lab_samples" : "rad_reports";
    std::string sql =
        "SELECT o.id AS o_id, o.visit_id, o.service_id, o.status AS o_status, sc.name AS sc_name, p.name AS p_name, "
        "p.file_no, p.gender, p.birth_date, d.name AS d_name, v.visit_date, x.id AS x_id, "
        "COALESCE(x.status, 'pending') AS x_status" + std::string(lab ? ", x.barcode" : "") +
        " FROM visit_orders o JOIN service_catalog sc ON sc.id = o.service_id JOIN visits v ON v.id = o.visit_id "
        "JOIN patients p ON p.id = v.patient_id JOIN doctors d ON d.id = v.doctor_id LEFT JOIN " + doc +
        " x ON x.order_id = o.id WHERE sc.category = '" + (lab ? "lab" : "radiology") +
        "' AND o.status <> 'cancelled' AND v.status <> 'cancelled' AND ";
    // With a status the text holds exactly one placeholder for the caller to bind, otherwise none.
    // The default list differs by kind: a rejected sample ends a laboratory order, while radiology
    // leaves out verified reports alone. The cancelled checks hold under every filter, so asking
    // for verified still skips a verified sample on a cancelled visit.
    if (status) sql += "COALESCE(x.status, 'pending') = ?";
    else sql += lab ? "COALESCE(x.status, 'pending') NOT IN ('verified', 'rejected')" : "COALESCE(x.status, 'pending') <> 'verified'";
    // Many orders share a visit date, so the order id breaks the tie and makes the sequence total.
    // The page cursor is built from this same pair.
    return sql + " ORDER BY v.visit_date, o.id";
}

std::vector<OrderWorkRow> referenceRows(DataGateway& db, bool lab, const std::optional<std::string>& status) {
    std::vector<OrderWorkRow> out;
    for (const Row& row : status ? db.query(referenceSql(lab, status), {*status}) : db.query(referenceSql(lab, status)))
        out.push_back(orderWorkRowFromRow(row, lab));
    return out;
}

// The orders the file keeps open, and those the rule says wait on either worklist.
std::vector<std::int64_t> keptOpen(DataGateway& db) {
    std::vector<std::int64_t> ids;
    for (const Row& row : db.query("SELECT id FROM visit_orders WHERE worklist_open = 1 ORDER BY id")) ids.push_back(row.integer("id"));
    return ids;
}
// Joins the two unfiltered lists into one list of ids. Each comes sorted by visit date, so the ids
// are sorted again before they can be matched with keptOpen. Duplicates are kept, so an order
// listed twice would show as a difference.
std::vector<std::int64_t> openByTheRule(DataGateway& db) {
    std::vector<std::int64_t> ids;
    for (bool lab : {true, false})
        for (const OrderWorkRow& row : referenceRows(db, lab, std::nullopt)) ids.push_back(row.orderId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// No value stands for the default list of unfinished orders. The verified and rejected filters ask
// for orders that this default counts as finished, so a worklist that looked at open orders alone
// under them would come back empty where the reference has rows.
const std::optional<std::string> kLabFilters[] = {std::nullopt, "pending", "collected", "resulted", "verified", "rejected"};
const std::optional<std::string> kRadFilters[] = {std::nullopt, "pending", "reported", "verified"};

// Both worklists under every filter hold the rule's rows, and the kept state names exactly the open orders.
void expectWorklistsOfTheRule(const HealthContext& context) {
    DataGateway& db = context.db();
    for (const auto& filter : kLabFilters)
        EXPECT_EQ(LabService(context).listLabWorklist(filter), referenceRows(db, true, filter)) << "lab " << filter.value_or("(none)");
    for (const auto& filter : kRadFilters)
        EXPECT_EQ(RadiologyService(context).listRadiologyWorklist(filter), referenceRows(db, false, filter))
            << "radiology " << filter.value_or("(none)");
    EXPECT_EQ(keptOpen(db), openByTheRule(db));
}

struct EveryState {
    std::int64_t lab = 0, rad = 0, consultation = 0;
    std::vector<std::int64_t> visits;  // waiting, done, billed, cancelled
};

// Orders of a lab test, a second lab test, an imaging study and a consultation, in every order status, on
// visits in every status, each with every state of its sample or report (none included).
EveryState fillEveryState(DataGateway& db) {
    // For each of 4 visits and 3 order statuses the fill writes 2 x 6 laboratory orders, 4
    // radiology orders and 1 consultation, 17 in all, so 4 x 3 x 17 = 204 orders. An open one
    // needs one of the 3 visits not cancelled, one of the 2 order statuses not cancelled and an
    // unfinished sample or report: 3 x 2 x (2 x 4 + 3) = 66.
    EveryState s;
    const std::int64_t doctor = db.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    const std::int64_t patients[] = {db.execute("INSERT INTO patients (file_no, name, gender) VALUES ('F-1', 'نورة', 'female')"),
                                     db.execute("INSERT INTO patients (file_no, name, gender) VALUES ('F-2', 'خالد', 'male')")};
    s.lab = db.execute("INSERT INTO service_catalog (code, name, category) VALUES ('CBC', 'صورة دم', 'lab')");
    const std::int64_t urine = db.execute("INSERT INTO service_catalog (code, name, category) VALUES ('UA', 'تحليل بول', 'lab')");
    s.rad = db.execute("INSERT INTO service_catalog (code, name, category) VALUES ('XR', 'أشعة صدر', 'radiology')");
    s.consultation = db.execute("INSERT INTO service_catalog (code, name, category) VALUES ('CON', 'كشف', 'consultation')");
    db.execute("INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high) VALUES (?, 1, 'Hb', 12, 16), (?, 1, 'pH', 5, 8)",
               {s.lab, urine});
    const char* visitStatuses[] = {"waiting", "done", "billed", "cancelled"};
    // The dates run against the ids: i = 0 gives 2025-06-15 and i = 3 gives 2025-06-12, so a list
    // sorted by id instead of by visit date would not match the reference.
    for (int i = 0; i < 4; ++i)
        s.visits.push_back(db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, ?)",
                                      {patients[i % 2], doctor, "2025-06-1" + std::to_string(5 - i), visitStatuses[i]}));
    const std::vector<std::optional<std::string>> samples = {std::nullopt, "pending", "collected", "resulted", "verified", "rejected"};
    const std::vector<std::optional<std::string>> reports = {std::nullopt, "pending", "reported", "verified"};
    for (std::int64_t visit : s.visits)
        for (const char* orderStatus : {"ordered", "billed", "cancelled"}) {
            const auto order = [&](std::int64_t service) {
                return db.execute("INSERT INTO visit_orders (visit_id, service_id, status) VALUES (?, ?, ?)", {visit, service, orderStatus});
            };
            for (std::int64_t service : {s.lab, urine})
                for (const auto& sample : samples) {
                    // The order goes in before its sample, because the sample row and its barcode
                    // are made from the order's id. An uncancelled order on a live visit therefore
                    // starts out open, and a verified or rejected sample inserted next has to
                    // close it.
                    const std::int64_t id = order(service);
                    if (sample)
                        db.execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)",
                                   {id, visit, labSampleBarcode(id), *sample});
                }
            for (const auto& report : reports) {
                const std::int64_t id = order(s.rad);
                if (report) db.execute("INSERT INTO rad_reports (order_id, visit_id, status) VALUES (?, ?, ?)", {id, visit, *report});
            }
            order(s.consultation);
        }
    return s;
}

TEST(OrderWorklistOpen, EveryStateListsTheRowsOfTheFullRule) {
    testing::HealthCompany file;
    fillEveryState(file.db());
    const HealthContext context = file.context();
    expectWorklistsOfTheRule(context);
    // The fixture is worth its name: each list has rows, and most orders are finished or not worked here.
    EXPECT_FALSE(openByTheRule(file.db()).empty());
    // 66 x 3 = 198 is just below the 204 orders of the fill. A state added to the fill moves both
    // numbers and can tip this check.
    EXPECT_LT(openByTheRule(file.db()).size() * 3, static_cast<std::size_t>(queryInt(file.db(), "SELECT COUNT(*) FROM visit_orders")));
}

// A list read page by page, each page after the last row of the one before, until a page comes back short.
template <class ReadPage>
std::vector<OrderWorkRow> joinedPages(std::size_t size, ReadPage readPage) {
    // When the total is a multiple of the size, the short page that ends the loop is an empty one:
    // 66 rows read 3 at a time take 22 full pages and one empty. The size must be at least 1,
    // since page.back() below relies on a full page having a last row.
    std::vector<OrderWorkRow> all;
    std::optional<OrderWorkCursor> after;
    for (;;) {
        const std::vector<OrderWorkRow> page = readPage(after, size);
        EXPECT_LE(page.size(), size);
        all.insert(all.end(), page.begin(), page.end());
        if (page.size() < size) return all;
        // A date alone cannot tell rows of one day apart: going on after the date would skip the
        // rest of that day, and going on from it would repeat rows already read. Hence the id
        // beside it.
        after = OrderWorkCursor{page.back().visitDate, page.back().orderId};
    }
}

TEST(OrderWorklistPages, PagesJoinedAreTheRowsOfTheFullRuleInItsOrder) {
    testing::HealthCompany file;
    DataGateway& db = file.db();
    const EveryState s = fillEveryState(db);
    // Dates that tie and dates that differ only past their first 16 characters or in their length, on visits
    // whose ids do not follow their dates, each with a waiting order of both kinds.
    const std::int64_t patient = db.execute("INSERT INTO patients (file_no, name) VALUES ('F-3', 'سارة')");
    const std::int64_t doctor = queryInt(db, "SELECT MIN(id) FROM doctors");
    // Compared as text, a value that begins another sorts before it: 2025-06-1, 2025-06-10,
    // 2025-06-10T08:00, then the two ending in .000 and the one ending in .001. A cursor cut to 16
    // characters would take the last four of these for equal.
    for (const char* date : {"2025-06-14", "2025-06-1", "2025-06-10T08:00:00.001", "2025-06-10T08:00:00.000", "2025-06-10T08:00",
                             "2025-06-14", "2025-06-10", "2025-06-10T08:00:00.000", "2025-06-13"}) {
        const std::int64_t visit = db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, 'waiting')",
                                              {patient, doctor, date});
        // The two laboratory orders of a visit agree in date, service and patient, so the id alone
        // separates them. With pages of one row the cursor has to step between them.
        for (std::int64_t service : {s.lab, s.rad, s.lab})
            db.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, service});
    }
    // Visits whose doctor or patient the file does not hold: the joins drop their orders from every page.
    for (const auto& [p, d] : {std::pair<std::int64_t, std::int64_t>{patient, 999999}, {999999, doctor}}) {
        // If a page counted such an order towards its size and the joins then dropped it, the page
        // would come back short and joinedPages would stop before the end of the list. The date
        // places these visits among the others, not after them.
        const std::int64_t visit = db.execute(
            "INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, '2025-06-12', 'waiting')", {p, d});
        for (std::int64_t service : {s.lab, s.rad})
            db.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, service});
    }
    const HealthContext context = file.context();
    // Size 1 uses the cursor between every two rows, while 200 is more than any list here holds,
    // so one read brings it all. The default laboratory list has 48 rows from the fill and 2 for
    // each of the 9 dated visits, 66 in all; radiology has 18 + 9 = 27.
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{200}}) {
        for (const auto& filter : kLabFilters) {
            SCOPED_TRACE("lab " + filter.value_or("(none)") + ", pages of " + std::to_string(size));
            const std::vector<OrderWorkRow> whole = referenceRows(db, true, filter);
            // Two empty lists compare equal, so a filter without rows stops the test instead of
            // passing it.
            ASSERT_FALSE(whole.empty());
            EXPECT_EQ(LabService(context).listLabWorklist(filter), whole);
            EXPECT_EQ(joinedPages(size, [&](const std::optional<OrderWorkCursor>& after, std::size_t n) {
                          return LabService(context).listLabWorklistPage(filter, after, n);
                      }),
                      whole);
        }
        for (const auto& filter : kRadFilters) {
            SCOPED_TRACE("radiology " + filter.value_or("(none)") + ", pages of " + std::to_string(size));
            const std::vector<OrderWorkRow> whole = referenceRows(db, false, filter);
            ASSERT_FALSE(whole.empty());
            EXPECT_EQ(RadiologyService(context).listRadiologyWorklist(filter), whole);
            EXPECT_EQ(joinedPages(size, [&](const std::optional<OrderWorkCursor>& after, std::size_t n) {
                          return RadiologyService(context).listRadiologyWorklistPage(filter, after, n);
                      }),
                      whole);
        }
    }
}

// One act on the file and what it must leave: the order it is about open or not.
struct Act {
    const char* name;
    std::function<std::int64_t(const HealthContext&, const EveryState&)> run;  // the order it is about
    bool open;
};

// The condition may name o for the order, s for its sample and r for its report. Both joins are
// LEFT, so s.id IS NULL finds an order not yet sampled. The lowest matching id is taken, which
// makes the choice repeatable, and a search without a match throws, so that no test goes on with
// an id that belongs to no order.
std::int64_t orderOf(DataGateway& db, const std::string& where, const Args& args = {}) {
    const std::int64_t id = queryInt(db, "SELECT o.id FROM visit_orders o LEFT JOIN lab_samples s ON s.order_id = o.id "
                                         "LEFT JOIN rad_reports r ON r.order_id = o.id WHERE " + where + " ORDER BY o.id LIMIT 1",
                                     args);
    if (id <= 0) throw std::runtime_error("no order " + where);
    return id;
}

TEST(OrderWorklistOpen, EveryActThatOpensOrFinishesAnOrderKeepsItsState) {
    testing::HealthCompany file;
    const EveryState s = fillEveryState(file.db());
    const HealthContext context = file.context();
    const std::int64_t waiting = s.visits[0], cancelled = s.visits[3];
    // One act fills each of these in and later acts read it through their reference captures. The
    // acts form a chain on one file, so they cannot be reordered or left out singly.
    std::int64_t rejectedSample = 0, lateOrder = 0;
    const Act acts[] = {
        {"CollectAnOrderWithoutSample",
         [&](const HealthContext& c, const EveryState&) {
             // A collected sample still waits for its result, so the order stays open. The fill
             // made one order of this kind on the waiting visit, and this act uses it up.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.id IS NULL", {waiting, s.lab});
             LabService(c).collectLabSample(o, 1);
             return o;
         },
         true},
        {"RejectItsSample",
         [&](const HealthContext& c, const EveryState&) {
             // The order just sampled was the first one filled on this visit, so it has the lowest
             // id and is found again here, ahead of the one that the fill itself gave a collected
             // sample.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND s.status = 'collected'", {waiting, s.lab});
             rejectedSample = queryInt(c.db(), "SELECT id FROM lab_samples WHERE order_id = ?", {o});
             LabService(c).rejectLabSample(rejectedSample, "متخثرة");
             return o;
         },
         false},
        {"CollectItAgain",
         [&](const HealthContext& c, const EveryState&) {
             LabService(c).recollectLabSample(rejectedSample);
             return queryInt(c.db(), "SELECT order_id FROM lab_samples WHERE id = ?", {rejectedSample});
         },
         true},
        {"ResultAndVerify",
         [&](const HealthContext& c, const EveryState&) {
             LabService lab(c);
             const std::int64_t o = queryInt(c.db(), "SELECT order_id FROM lab_samples WHERE id = ?", {rejectedSample});
             // The order already has its sample, and the calls after this one still name it by
             // rejectedSample, so collecting must go on with that row and not start another. A
             // resulted sample is still open work; the verification is what closes the order.
             lab.collectLabSample(o, 1);
             const std::int64_t hb = queryInt(c.db(), "SELECT id FROM lab_tests WHERE service_id = ?", {s.lab});
             lab.saveLabResults(rejectedSample, {{hb, "14"}});
             lab.verifyLabSample(rejectedSample, 1);
             return o;
         },
         false},
        {"ReportAndVerifyAnImage",
         [&](const HealthContext& c, const EveryState&) {
             // Radiology has no collecting step. ensureRadReport gives the id that both later
             // calls need, and since a saved report still waits on the worklist, the verification
             // is the step that closes the order.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND r.id IS NULL", {waiting, s.rad});
             RadiologyService rad(c);
             const std::int64_t report = rad.ensureRadReport(o);
             rad.saveRadReport(report, "لا شيء", "سليم", 1);
             rad.verifyRadReport(report, 1);
             return o;
         },
         false},
        {"TheDoctorCancelsAnOpenOrder",
         [&](const HealthContext& c, const EveryState&) {
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.status = 'resulted'", {waiting, s.lab});
             VisitService(c).cancelVisitOrder(o);
             return o;
         },
         false},
        {"TheDoctorAddsALabOrder",
         [&](const HealthContext& c, const EveryState&) {
             ServiceCatalogEntry entry;
             entry.id = s.lab;
             entry.category = "lab";
             return VisitService(c).addVisitOrder(waiting, entry);
         },
         true},
        {"TheReceptionCancelsTheWaitingVisit",
         [&](const HealthContext& c, const EveryState&) {
             // The search runs after the cancelling and still asks for an ordered order without a
             // sample, so it is the visit's status that closes it. The fill's own order of this
             // kind was sampled in the first act; the one found here is the order that the act
             // before added.
             cancelReceptionVisit(c, waiting);
             return orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.id IS NULL", {waiting, s.lab});
         },
         false},
        {"ACancelledVisitIsTakenUpAgain",
         [&](const HealthContext& c, const EveryState&) {
             // The rule treats a billed order like an ordered one, and a reported image still
             // waits to be verified. Once the visit is live again, such an order has to return to
             // the list.
             VisitService(c).setVisitStatus(cancelled, "in_progress");
             return orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'billed' AND r.status = 'reported'", {cancelled, s.rad});
         },
         true},
        {"AnOrderMovesToACancelledVisit",
         [&](const HealthContext& c, const EveryState&) {
             // The order comes from the done visit, where it is open. The visit named waiting was
             // cancelled by the reception two acts earlier, so the move closes the order. The
             // plain UPDATE goes past the services, which leaves the database to keep the state.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.status = 'pending'", {s.visits[1], s.lab});
             c.db().execute("UPDATE visit_orders SET visit_id = ? WHERE id = ?", {waiting, o});
             return o;
         },
         false},
        {"AConsultationBecomesALabTest",
         [&](const HealthContext& c, const EveryState&) {
             // One change in the catalogue reaches every order of that service. These orders have
             // no sample, which reads as pending, so the uncancelled ones on live visits open now
             // and close again in the next act.
             c.db().execute("UPDATE service_catalog SET category = 'lab' WHERE id = ?", {s.consultation});
             return orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered'", {s.visits[1], s.consultation});
         },
         true},
        {"AndBackToAConsultation",
         [&](const HealthContext& c, const EveryState&) {
             c.db().execute("UPDATE service_catalog SET category = 'consultation' WHERE id = ?", {s.consultation});
             return orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered'", {s.visits[1], s.consultation});
         },
         false},
        {"AVerifiedSampleIsDeleted",
         [&](const HealthContext& c, const EveryState&) {
             // A missing sample reads as pending, so deleting the verified one opens a finished
             // order. The next act shows the same for a report.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'billed' AND s.status = 'verified'", {s.visits[1], s.lab});
             c.db().execute("DELETE FROM lab_samples WHERE order_id = ?", {o});
             return o;
         },
         true},
        {"AReportIsDeleted",
         [&](const HealthContext& c, const EveryState&) {
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'billed' AND r.status = 'verified'", {s.visits[1], s.rad});
             c.db().execute("DELETE FROM rad_reports WHERE order_id = ?", {o});
             return o;
         },
         true},
        {"ACopyWritesTheServersVerifiedSampleOverItsOwn",
         [&](const HealthContext& c, const EveryState&) {
             // In SQLite, OR REPLACE removes the clashing row and inserts a new one. The change
             // from collected to verified thus arrives as an insert and not as an update, and the
             // state must come out right all the same.
             const std::int64_t o = orderOf(c.db(), "o.visit_id = ? AND o.service_id = ? AND o.status = 'billed' AND s.status = 'collected'", {s.visits[1], s.lab});
             c.db().execute("INSERT OR REPLACE INTO lab_samples (id, order_id, visit_id, barcode, status) "
                            "SELECT id, order_id, visit_id, barcode, 'verified' FROM lab_samples WHERE order_id = ?",
                            {o});
             return o;
         },
         false},
        {"ACopyGetsAnOrderBeforeItsServiceAndItsCancelledVisit",
         [&](const HealthContext& c, const EveryState&) {
             // The order names a service and a visit 9001 that do not exist yet. The service then
             // makes it a laboratory order, and the visit arrives already cancelled, so the end
             // result is closed. The state has to follow rows that come after the order itself.
             lateOrder = c.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (9001, 9001)");
             c.db().execute("INSERT INTO service_catalog (id, code, name, category) VALUES (9001, 'ESR', 'سرعة الترسيب', 'lab')");
             c.db().execute("INSERT INTO visits (id, patient_id, doctor_id, visit_date, status) VALUES (9001, 1, 1, '2025-06-16', 'cancelled')");
             return lateOrder;
         },
         false},
        {"AWrittenStateTheRuleDoesNotGiveIsPutRight",
         [&](const HealthContext& c, const EveryState&) {
             // Turns each stored state into its opposite, 1 to 0 and 0 to 1, on every order at
             // once. The returned order checks one of them, and the comparison after the act
             // covers the rest.
             c.db().execute("UPDATE visit_orders SET worklist_open = 1 - worklist_open");
             return lateOrder;
         },
         false},
    };
    expectWorklistsOfTheRule(context);
    for (const Act& act : acts) {
        SCOPED_TRACE(act.name);
        const std::int64_t order = act.run(context, s);
        EXPECT_EQ(queryInt(file.db(), "SELECT worklist_open FROM visit_orders WHERE id = ?", {order}), act.open ? 1 : 0);
        expectWorklistsOfTheRule(context);
    }
}

// A file from before the kept state: the upgrade fills it from the rows the file holds, so the worklists show
// what the old query showed, and from then on its triggers keep it; opening the file again changes nothing.
TEST(OrderWorklistOpen, AnOlderFilesWorklistsAreTheOldQuerysAfterTheUpgrade) {
    testing::HealthCompany file;
    LocalDatabase& db = file.db();
    const EveryState s = fillEveryState(db);
    // SQLite refuses DROP COLUMN while an index or a trigger names the column. So the triggers and
    // the index go first, then the column, and the version is set back so that ensureSchema takes
    // the file for an older one.
    for (const Row& row : db.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg_worklist_%'"))
        db.execute("DROP TRIGGER " + row.text("name"));
    db.execute("DROP INDEX ix_visit_orders_open");
    db.execute("ALTER TABLE visit_orders DROP COLUMN worklist_open");
    db.execute("UPDATE app_meta SET v = '21' WHERE k = 'clinic_schema_version'");
    // The reference statement does not name worklist_open, so it still runs on the file without
    // that column. The lists are stored laboratory first, 6 + 4 = 10 of them, and the counter i
    // below must walk the filters in the same sequence.
    std::vector<std::vector<OrderWorkRow>> before;
    for (const auto& filter : kLabFilters) before.push_back(referenceRows(db, true, filter));
    for (const auto& filter : kRadFilters) before.push_back(referenceRows(db, false, filter));

    ensureSchema(db);
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    const HealthContext context = file.context();
    std::size_t i = 0;
    for (const auto& filter : kLabFilters) EXPECT_EQ(LabService(context).listLabWorklist(filter), before[i++]) << filter.value_or("(none)");
    for (const auto& filter : kRadFilters)
        EXPECT_EQ(RadiologyService(context).listRadiologyWorklist(filter), before[i++]) << filter.value_or("(none)");
    EXPECT_EQ(keptOpen(db), openByTheRule(db));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg_worklist_%'"),
              static_cast<std::int64_t>(schema::orderWorklistStatements().size() - 1));

    // Puts the schema and the stored states into one string for comparing before and after. SQLite
    // keeps no sql text for the indexes it makes by itself, and joining with NULL gives NULL,
    // hence the COALESCE.
    const auto schemaText = [&] {
        std::string text;
        for (const Row& row : db.query("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') AS s FROM sqlite_master ORDER BY name"))
            text += row.text("s") + "\n";
        return text + queryScalar(db, "SELECT GROUP_CONCAT(id || ':' || worklist_open) FROM visit_orders")->toText();
    };
    const std::string upgraded = schemaText();
    ensureSchema(db);
    EXPECT_EQ(schemaText(), upgraded);

    const std::int64_t o = orderOf(db, "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.id IS NULL", {s.visits[0], s.lab});
    // The inner call returns the sample's id for the outer one to reject. The order goes from
    // unsampled through collected to closed, so the triggers made by the upgrade have to carry a
    // change made after the fill.
    LabService(context).rejectLabSample(LabService(context).collectLabSample(o, 1), "متخثرة");
    EXPECT_EQ(queryInt(db, "SELECT worklist_open FROM visit_orders WHERE id = ?", {o}), 0);
    expectWorklistsOfTheRule(context);
}

// The same older file as the company database of the data server: the program's upgrade sent to it makes the
// column, the fill, the index and the triggers there, and the server's own statements keep the state after.
TEST(OrderWorklistOpen, AnOlderFileOnTheDataServerIsUpgradedThere) {
    testing::HealthCompany file;
    LocalDatabase& db = file.db();
    const EveryState s = fillEveryState(db);
    for (const Row& row : db.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg_worklist_%'"))
        db.execute("DROP TRIGGER " + row.text("name"));
    db.execute("DROP INDEX ix_visit_orders_open");
    db.execute("ALTER TABLE visit_orders DROP COLUMN worklist_open");
    db.execute("UPDATE app_meta SET v = '21' WHERE k = 'clinic_schema_version'");
    // The context is taken while the file is still open; its gateway is replaced below. The file
    // is closed before the server is given the same path.
    const HealthContext base = file.context();
    db.close();

    testing::SyncedDevices devices(file.path());
    ServerDatabase& server = *devices.direct;
    ensureSchema(server);
    EXPECT_EQ(readClinicSchemaVersion(server), kClinicSchemaVersion);
    EXPECT_EQ(queryInt(server, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg_worklist_%'"),
              static_cast<std::int64_t>(schema::orderWorklistStatements().size() - 1));
    EXPECT_EQ(keptOpen(server), openByTheRule(server));
    HealthContext onServer = base;
    // The aliasing constructor with an empty owner gives a shared_ptr that points at the server
    // without owning it, so nothing is deleted when the context goes. The server is reached
    // through devices, which is declared earlier and so outlives this context.
    onServer.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &server);
    const std::int64_t o = orderOf(server, "o.visit_id = ? AND o.service_id = ? AND o.status = 'ordered' AND s.id IS NULL", {s.visits[0], s.lab});
    LabService(onServer).rejectLabSample(LabService(onServer).collectLabSample(o, 1), "متخثرة");
    EXPECT_EQ(queryInt(server, "SELECT worklist_open FROM visit_orders WHERE id = ?", {o}), 0);
    expectWorklistsOfTheRule(onServer);
}

// ----- two devices, the second cut off, acting on one lab order

struct OrderStart {
    std::string sample;  // "" for no sample yet
    std::string visit = "waiting";
};

struct TwoDeviceCase {
    const char* name;
    OrderStart start;
    // What each device does to the order (through its own gateway): the first online, the second offline.
    std::function<void(const HealthContext&, std::int64_t order, std::int64_t visit)> online, offline;
    bool open;  // what the server must hold after the replay
};

// The acts from here on share the signature of online and offline and leave the parameter they do
// not need unnamed. The sample's id is read through the acting device's own gateway, so a device
// that is cut off finds it in its own copy.
void recollect(const HealthContext& c, std::int64_t order, std::int64_t) {
    LabService(c).recollectLabSample(queryInt(c.db(), "SELECT id FROM lab_samples WHERE order_id = ?", {order}));
}
void cancelOrder(const HealthContext& c, std::int64_t order, std::int64_t) { VisitService(c).cancelVisitOrder(order); }
void cancelVisit(const HealthContext& c, std::int64_t, std::int64_t visit) { VisitService(c).setVisitStatus(visit, "cancelled"); }
void takeUpVisit(const HealthContext& c, std::int64_t, std::int64_t visit) { VisitService(c).setVisitStatus(visit, "in_progress"); }
void verify(const HealthContext& c, std::int64_t order, std::int64_t) {
    LabService(c).verifyLabSample(queryInt(c.db(), "SELECT id FROM lab_samples WHERE order_id = ?", {order}), 1);
}
void reject(const HealthContext& c, std::int64_t order, std::int64_t) {
    LabService(c).rejectLabSample(queryInt(c.db(), "SELECT id FROM lab_samples WHERE order_id = ?", {order}), "متخثرة");
}
void collect(const HealthContext& c, std::int64_t order, std::int64_t) { LabService(c).collectLabSample(order, 1); }
void notes(const HealthContext& c, std::int64_t, std::int64_t visit) {
    VisitService(c).saveVisitNotes(visit, std::string("صداع"), std::nullopt, std::nullopt, std::nullopt);
}

class OrderWorklistOnTwoDevices : public ::testing::TestWithParam<TwoDeviceCase> {};

TEST_P(OrderWorklistOnTwoDevices, TheServerKeepsTheStateItsRowsGiveAfterTheReplay) {
    const TwoDeviceCase& c = GetParam();
    testing::HealthCompany file;
    LocalDatabase& db = file.db();
    const std::int64_t doctor = file.addDoctor({});
    const std::int64_t patient = file.addPatient("F-1");
    const std::int64_t visit = db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, '2025-06-15', ?)",
                                          {patient, doctor, c.start.visit});
    const std::int64_t cbc = file.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    const std::int64_t hb = db.execute("INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high) VALUES (?, 1, 'Hb', 12, 16)", {cbc});
    const std::int64_t order = db.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, cbc});
    // No act is handed this second order, so it serves as the control: at the end it must be open
    // exactly when the visit is not cancelled.
    const std::int64_t other = db.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, cbc});
    if (!c.start.sample.empty()) {
        const std::int64_t sample = db.execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)",
                                               {order, visit, labSampleBarcode(order), c.start.sample});
        db.execute("INSERT INTO lab_results (sample_id, test_id, value) VALUES (?, ?, '14')", {sample, hb});
    }
    const HealthContext base = file.context();
    db.close();

    testing::SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto on = [&](std::size_t device) {
        HealthContext context = base;
        context.gateway = gateways[device];
        return context;
    };
    // Set before the second device leaves and lifted by mend() after it is linked back, so both
    // acts and the replay run under it.
    devices.loseReplies(17, 5);
    // The second device changes to its copy before the first one acts, so it cannot see what the
    // first does next. If the change failed, the case would no longer test a merge, so the test
    // stops here.
    ASSERT_TRUE(gateways[1]->switchToDeviceCopy());
    c.online(on(0), order, visit);
    c.offline(on(1), order, visit);
    ASSERT_TRUE(testing::linkBack(*gateways[1]));
    devices.mend();

    ServerDatabase& server = *devices.direct;
    EXPECT_EQ(queryInt(server, "SELECT worklist_open FROM visit_orders WHERE id = ?", {order}), c.open ? 1 : 0) << devices.conflicts();
    EXPECT_EQ(keptOpen(server), openByTheRule(server));
    HealthContext onServer = base;
    onServer.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &server);
    for (const auto& filter : kLabFilters)
        EXPECT_EQ(LabService(onServer).listLabWorklist(filter), referenceRows(server, true, filter)) << filter.value_or("(none)");
    // SQLite gives 1 or 0 for the comparison, the same values as the stored state. Where the
    // offline device cancels the visit, this order has to close as well, although no act named it.
    EXPECT_EQ(queryInt(server, "SELECT worklist_open FROM visit_orders WHERE id = ?", {other}),
              queryInt(server, "SELECT status <> 'cancelled' FROM visits WHERE id = ?", {visit}));
    // Each device's copy follows the server there.
    for (const auto& gateway : gateways) {
        // The copy is compared with the server's open orders and with the rule over its own rows.
        // The second check would find a copy that took over the states but not the rows behind
        // them.
        ASSERT_TRUE(testing::catchUp(*gateway));
        const auto copy = gateway->deviceCopy();
        ASSERT_TRUE(copy);
        EXPECT_EQ(keptOpen(*copy), keptOpen(server));
        EXPECT_EQ(keptOpen(*copy), openByTheRule(*copy));
    }
}

// Each expected value is the rule applied to what both acts leave. An order cancelled online stays
// closed although its sample is collected again offline; the same recollection on a visit taken up
// online ends open; verified against rejected is closed whichever act wins. The case's name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderWorklistOnTwoDevices,
    ::testing::Values(
        // The offline device reopens what the online one cancelled meanwhile: the merge takes its state as it
        // left it, and the server's rows still say finished.
        TwoDeviceCase{"OnlineCancelsTheOrderOfflineCollectsItAgain", {"rejected"}, cancelOrder, recollect, false},
        TwoDeviceCase{"OnlineCollectsAgainOfflineCancelsTheVisit", {"rejected"}, recollect, cancelVisit, false},
        TwoDeviceCase{"OnlineVerifiesOfflineRejects", {"resulted"}, verify, reject, false},
        TwoDeviceCase{"OnlineCancelsTheOrderOfflineTakesTheFirstSample", {""}, cancelOrder, collect, false},
        TwoDeviceCase{"OnlineWritesNotesOfflineCollectsAgain", {"rejected"}, notes, recollect, true},
        // The offline device saw the visit cancelled, so its own state did not move; the server's rows now
        // give another one.
        TwoDeviceCase{"OnlineTakesUpTheCancelledVisitOfflineCollectsAgain", {"rejected", "cancelled"}, takeUpVisit, recollect, true},
        TwoDeviceCase{"OnlineTakesUpTheCancelledVisitOfflineVerifies", {"resulted", "cancelled"}, takeUpVisit, verify, false}),
    [](const ::testing::TestParamInfo<TwoDeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
