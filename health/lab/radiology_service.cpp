/*
 * Keeps radiology's orders, reports and images in the database. The SQL builders share one column
 * list, one set of joins and one condition, so the whole worklist and its pages choose the same
 * orders. ensureRadReport finds or creates an order's report, saveRadReport moves it to reported
 * and verifyRadReport to verified; both moves are UPDATE statements that test the stored status
 * themselves. Methods that write test the user's right first, and those that only read test none.
 * Image rows hold a name in the media store, so attaching and deleting an image deal with the
 * store as well as the table.
 */
#include "health/lab/radiology_service.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"

namespace tesvar {

namespace {

RadImage radImageFromRow(const Row& row) {
    return {row.integer("id"), row.integer("report_id"), row.text("title"), row.text("file_path"),
            row.text("created_at")};
}

}  // namespace

bool radStatusIsOpen(std::string_view status) { return status == "pending" || status == "reported"; }

namespace {

// An order without a report row comes back with a null doc_id and the status 'pending', so it is
// listed like one whose report is still unwritten. The p and d columns need joins that
// kRadOrderJoins does not have; radiologyWorklistSql adds them itself.
const char* const kRadWorklistColumns =
    "o.id AS order_id, o.visit_id, o.service_id, o.status AS order_status, sc.name AS service_name, "
    "p.name AS patient_name, p.file_no, p.gender, p.birth_date, d.name AS doctor_name, v.visit_date, "
    "r.id AS doc_id, COALESCE(r.status, 'pending') AS doc_status ";

const char* const kRadOrderJoins =
    "FROM service_catalog sc CROSS JOIN visit_orders o ON o.service_id = sc.id "
    "LEFT JOIN rad_reports r ON r.order_id = o.id CROSS JOIN visits v ON v.id = o.visit_id ";

// openOnly narrows the search to open orders, so it may be set only when the wanted status is an
// open one. Asking for 'verified' gives filtered = true and openOnly = false; asking for
// 'reported' sets both.
std::string radWorklistWhere(bool filtered, bool openOnly) {
    std::string sql = "WHERE sc.category = 'radiology' AND o.status <> 'cancelled' AND v.status <> 'cancelled'";
    // As the laboratory's list: the open orders from their own index, the rule still applied to each.
    if (openOnly) sql += " AND o.worklist_open = 1";
    // The filtered form has one placeholder for the status and the other has none, so callers must
    // pass the status exactly when they pass filtered = true.
    sql += filtered ? " AND COALESCE(r.status, 'pending') = ?" : " AND COALESCE(r.status, 'pending') <> 'verified'";
    return sql;
}

}  // namespace

std::string radiologyWorklistSql(bool filtered, bool openOnly) {
    // CROSS JOIN keeps the joins' order: the report's status drops verified orders before their patient and
    // doctor are looked up. Ordered in C++ (orderWorkRowsInOrder), as the laboratory's.
    return std::string("SELECT ") + kRadWorklistColumns + kRadOrderJoins +
           "CROSS JOIN patients p ON p.id = v.patient_id CROSS JOIN doctors d ON d.id = v.doctor_id " +
           radWorklistWhere(filtered, openOnly);
}

std::string radiologyWorklistPageSql(bool filtered, bool openOnly, bool after) {
    // As the laboratory's page: chosen on the order, its report and its visit, only its rows read whole.
    return orderWorklistPageSql(kRadWorklistColumns, kRadOrderJoins, radWorklistWhere(filtered, openOnly),
                                "LEFT JOIN rad_reports r ON r.order_id = o.id", after);
}

RadiologyService::RadiologyService(HealthContext context, DatabaseLocation location)
    : context_(std::move(context)), location_(std::move(location)) {
    // Called only for its exception, so a service without an open database fails here and not at
    // its first query.
    context_.db();
}

std::vector<OrderWorkRow> RadiologyService::listRadiologyWorklist(const std::optional<std::string>& status) {
    const Rows rows =
        status ? db().query(radiologyWorklistSql(true, radStatusIsOpen(*status)), {*status}) : db().query(radiologyWorklistSql(false, true));
    return orderWorkRowsInOrder(rows, false);
}

std::vector<OrderWorkRow> RadiologyService::listRadiologyWorklistPage(const std::optional<std::string>& status,
                                                                      const std::optional<OrderWorkCursor>& after,
                                                                      std::size_t limit) {
    // Two texts of the same page: one continues after a cursor and one starts the list. They
    // differ in their placeholders, and the lambda below picks the one that fits its arguments.
    const std::string sql = radiologyWorklistPageSql(status.has_value(), !status || radStatusIsOpen(*status), true);
    const std::string first = radiologyWorklistPageSql(status.has_value(), !status || radStatusIsOpen(*status), false);
    return orderWorkPage(
        [&](const std::optional<OrderWorkCursor>& from, std::size_t rows) {
            // The arguments follow the order of the placeholders: the status if there is a filter,
            // the cursor's visit date and order id if there is a cursor, and the row limit last. A
            // filtered later page therefore passes four values, an unfiltered first page only one.
            Args args;
            if (status) args.emplace_back(*status);
            if (from) {
                args.emplace_back(from->visitDate);
                args.emplace_back(from->orderId);
            }
            args.emplace_back(static_cast<std::int64_t>(rows));
            return db().query(from ? sql : first, args);
        },
        after, limit, false);
}

// Returns the id of the order's report, creating the row when there is none, so calling it twice
// for one order gives the same report. An unknown order and an order of another category are
// refused with the same message.
std::int64_t RadiologyService::ensureRadReport(std::int64_t orderId) {
    context_.requirePermission(kRadiologyRight);
    if (const std::int64_t id = queryInt(db(), "SELECT id FROM rad_reports WHERE order_id = ?", {orderId}); id > 0) return id;
    const Rows rows = db().query(
        "SELECT o.visit_id, sc.category FROM visit_orders o JOIN service_catalog sc ON sc.id = o.service_id WHERE o.id = ?",
        {orderId});
    if (rows.empty() || rows.front().text("category") != "radiology") throw BusinessRuleError(std::string(kNotRadiologyOrder));
    // The NOT EXISTS test is part of the insert because another desk may have created the report
    // since the first look-up. In that case nothing is inserted, and the query at the end returns
    // the other desk's row.
    const std::int64_t id = db().execute(
        "INSERT INTO rad_reports (order_id, visit_id) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM rad_reports WHERE order_id = ?)",
        {orderId, rows.front()["visit_id"], orderId});
    if (id > 0) return id;
    return queryInt(db(), "SELECT id FROM rad_reports WHERE order_id = ?", {orderId});
}

std::optional<RadReport> RadiologyService::radReportById(std::int64_t reportId) {
    const Rows rows = db().query("SELECT * FROM rad_reports WHERE id = ?", {reportId});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    RadReport r;
    r.id = row.integer("id");
    r.orderId = row.integer("order_id");
    r.visitId = row.integer("visit_id");
    r.status = row.text("status");
    r.findings = row.text("findings");
    r.impression = row.text("impression");
    r.reportedAt = row.optionalText("reported_at");
    r.verifiedAt = row.optionalText("verified_at");
    r.userId = labOptionalIdCell(row["user_id"]);
    r.verifiedBy = labOptionalIdCell(row["verified_by"]);
    return r;
}

void RadiologyService::saveRadReport(std::int64_t reportId, std::string_view findings, std::string_view impression,
                                     std::optional<std::int64_t> userId) {
    // The checks run in a fixed order: the right, a missing report, a verified report, then empty
    // texts. One of the two texts is enough, and text made only of blanks counts as empty after
    // the trim.
    context_.requirePermission(kRadiologyRight);
    const std::string f(utf8::trim(findings)), i(utf8::trim(impression));
    const auto report = radReportById(reportId);
    if (!report) throw BusinessRuleError(std::string(kReportMissing));
    if (report->status == "verified") throw BusinessRuleError(std::string(kReportVerified));
    if (f.empty() && i.empty()) throw BusinessRuleError(std::string(kWriteFindingsOrImpression));
    // Guarded: a report verified by another desk since the read above keeps its texts.
    const std::int64_t changed = db().execute(
        "UPDATE rad_reports SET findings = ?, impression = ?, status = 'reported', reported_at = ?, user_id = ? "
        "WHERE id = ? AND status <> 'verified'",
        {f, i, context_.nowText(), Value(userId), reportId});
    if (changed == 0) throw BusinessRuleError(std::string(kReportVerified));
    context_.writeAudit("save", "rad_reports", reportId, {});
}

void RadiologyService::verifyRadReport(std::int64_t reportId, std::optional<std::int64_t> userId) {
    context_.requirePermission(kRadiologyVerifyRight);
    // One statement both tests and changes the status. A report that is missing, not yet reported
    // or already verified changes no row, and all three cases give the same message.
    const std::int64_t changed =
        db().execute("UPDATE rad_reports SET status = 'verified', verified_at = ?, verified_by = ? WHERE id = ? AND status = 'reported'",
                     {context_.nowText(), Value(userId), reportId});
    if (changed == 0) throw BusinessRuleError(std::string(kNoReportToVerify));
    // Reached only when a row was changed, so a refused verification leaves no audit entry.
    context_.writeAudit("verify", "rad_reports", reportId, {});
}

// Offers the templates written for this service together with the general ones, whose service_id
// is null, in one list sorted by name.
std::vector<RadTemplate> RadiologyService::listRadReportTemplates(std::int64_t serviceId) {
    std::vector<RadTemplate> out;
    for (const Row& row : db().query(
             "SELECT * FROM report_templates WHERE kind = 'radiology' AND (service_id IS NULL OR service_id = ?) ORDER BY name",
             {serviceId}))
        out.push_back({row.integer("id"), labOptionalIdCell(row["service_id"]), row.text("name"), row.text("findings"),
                       row.text("impression")});
    return out;
}

std::vector<RadImage> RadiologyService::listRadImages(std::int64_t reportId) {
    std::vector<RadImage> out;
    for (const Row& row : db().query("SELECT * FROM rad_images WHERE report_id = ? ORDER BY id", {reportId}))
        out.push_back(radImageFromRow(row));
    return out;
}

std::int64_t RadiologyService::attachRadImage(std::int64_t reportId, const std::filesystem::path& picked, std::string_view title) {
    context_.requirePermission(kRadiologyRight);
    MediaStore store(db());
    // The file is imported first because the row stores the name the import returns. If the import
    // throws, no row is added.
    const std::string name = mediaFileImport(store, picked, 2400, "rad_");
    return db().execute("INSERT INTO rad_images (report_id, title, file_path, created_at) VALUES (?, ?, ?, ?)",
                        {reportId, std::string(title), name, context_.nowText()});
}

void RadiologyService::deleteRadImage(std::int64_t imageId) {
    context_.requirePermission(kRadiologyRight);
    // The name must be read before the row goes, since the row is the only place it is taken from
    // here.
    const auto path = queryScalar(db(), "SELECT file_path FROM rad_images WHERE id = ?", {imageId});
    db().execute("DELETE FROM rad_images WHERE id = ?", {imageId});
    if (!path || path->isNull()) return;
    const std::string name = path->toText();
    if (name.empty()) return;
    // The row is already deleted, so any match is another image using the same content. With two
    // rows naming one file, deleting the first keeps the file and deleting the second goes on to
    // remove it.
    if (queryScalar(db(), "SELECT 1 AS x FROM rad_images WHERE file_path = ?", {name})) return;
    // Only a stored name of the media store is deleted; an older path on disk names no stored content.
    if (name.find_first_of("/\\") != std::string::npos) return;
    MediaStore store(db());
    deleteMediaFile(store, name);
}

std::optional<std::filesystem::path> RadiologyService::radImageLocalPath(const RadImage& image) {
    if (image.filePath.empty()) return std::nullopt;
    return resolveMediaPath(&db(), location_, image.filePath);
}

std::vector<std::filesystem::path> RadiologyService::printableRadImages(std::int64_t reportId) {
    std::vector<std::filesystem::path> out;
    for (const RadImage& image : listRadImages(reportId)) {
        // Counts the images accepted so far, not the rows seen. If the first of four images is not
        // printable, the second and third are returned and the fourth is not looked at.
        if (out.size() == 2) break;
        if (!isPrintableRadImage(image.filePath)) continue;
        if (auto path = radImageLocalPath(image)) out.push_back(*path);
    }
    return out;
}

}  // namespace tesvar
