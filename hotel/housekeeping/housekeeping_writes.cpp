// The housekeeping board's writes, the guests' service requests and the hotel staff with their tasks.

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/housekeeping/room_repairs.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"

namespace tesvar {

namespace {

// This mutex and the maker below are function-local statics, built on first use, so a call made
// while other globals are still being initialised finds them ready.
std::mutex& repairsMutex() {
    static std::mutex m;
    return m;
}
HotelRoomRepairsMaker& repairsMaker() {
    static HotelRoomRepairsMaker maker;
    return maker;
}

// The same four codes as isCleaningTaskKind in staff_codes.cpp; a cleaning kind added to one has
// to be added to the other. The text is joined into SQL as it stands, so it may hold constants
// only.
constexpr const char* kCleaningKindsSql = "('clean', 'deep', 'turndown', 'inspect')";
// The four cleaning kinds plus amenities and laundry, which together are the kinds that kKinds
// gives to housekeeping. distributeOpenTasks filters on it, so a luggage or wakeup request is not
// handed to the cleaners.
constexpr const char* kHousekeepingKindsSql = "('clean', 'deep', 'turndown', 'inspect', 'amenities', 'laundry')";

std::optional<std::string> optionalField(const Row& fields, std::string_view column) {
    return trimmedOrNull(fields[column]);
}

}  // namespace

void setHotelRoomRepairs(HotelRoomRepairsMaker maker) {
    std::lock_guard lock(repairsMutex());
    repairsMaker() = std::move(maker);
}

// The maker is copied under the lock and called after the lock is released, so a slow maker holds
// up nobody and one that calls setHotelRoomRepairs does not deadlock. The result is null until a
// maker has been set, which callers have to test.
std::shared_ptr<HotelRoomRepairs> hotelRoomRepairsFor(const HotelContext& context) {
    HotelRoomRepairsMaker maker;
    {
        std::lock_guard lock(repairsMutex());
        maker = repairsMaker();
    }
    return maker ? maker(context) : nullptr;
}

// setHotelStaffActive calls this only for a count of at least 1; countText picks the noun's form
// that goes with the number.
std::string staffHasOpenTasksMessage(std::int64_t openTasks) {
    return "للموظف " + countText(openTasks, kOpenTasksNoun) + " — أسندها لغيره أولاً";
}

// ----- the board

void HousekeepingService::setHousekeepingStatus(std::int64_t roomId, const std::string& status) {
    context_.requireRight("hotel.housekeeping");
    if (status != "clean" && status != "dirty" && status != "inspected") throw ValidationError(kUnknownHousekeepingStatus);
    const std::string now = context_.clock.nowSeconds();
    // The room and its tasks change in one transaction, so the board does not show a clean room
    // whose cleaning is still open.
    db_.transaction([&] {
        db_.execute("UPDATE htl_rooms SET hk_status = ? WHERE id = ?", {status, roomId});
        // A room set to dirty keeps its open tasks, since that work is still to be done. For a
        // room with an open deep task and an open laundry task, "clean" closes the first and
        // leaves the second.
        if (status != "dirty")
            db_.execute(std::string("UPDATE htl_hk_tasks SET status = 'done', done_at = ? WHERE room_id = ? AND "
                                    "status = 'open' AND kind IN ") + kCleaningKindsSql,
                        {now, roomId});
    });
}

void HousekeepingService::returnRoomToService(std::int64_t roomId) {
    context_.requireRight("hotel.housekeeping");
    // The room comes back dirty, so createCleaningTasks picks it up if it is active and has no
    // open clean task. Its repair request is not touched here; one still open is found again by
    // setRoomOutOfService if the room goes out of order once more.
    db_.execute(
        "UPDATE htl_rooms SET oos = '', oos_reason = NULL, oos_from = NULL, oos_to = NULL, hk_status = 'dirty' "
        "WHERE id = ?",
        {roomId});
}

void HousekeepingService::setRoomOutOfService(std::int64_t roomId, const std::string& from, const std::string& kind,
                                              const std::string& reason, const std::string& to) {
    context_.requireRight("hotel.housekeeping");
    if (kind != "ooo" && kind != "oos") throw ValidationError(kUnknownKind);
    // A reason of blanks alone counts as missing. The trimmed text is what the room stores and
    // what the repair request gets as its description.
    const std::string why = trimmedOrNull(reason).value_or("");
    if (why.empty()) throw ValidationError(kOutOfOrderReasonRequired);
    std::shared_ptr<HotelRoomRepairs> repairs;
    if (kind == "ooo") {
        // Fetched before the transaction, so a program started without a repairs maker fails here
        // with nothing written. That is a set-up error and not the user's input, hence logic_error
        // and not ValidationError.
        repairs = hotelRoomRepairsFor(context_);
        if (!repairs) throw std::logic_error("out of order without the maintenance requests");
    }
    // The guest check, the room and its repair request are one unit: a check-in slipping in between cannot
    // leave a guest in a room out of order, and a failed request leaves the room as it was.
    db_.transaction([&] {
        // Only "ooo" is refused for a guest in house; a room may go "oos" while someone stays in
        // it.
        if (kind == "ooo" &&
            queryInt(db_, "SELECT COUNT(*) FROM htl_reservations WHERE room_id = ? AND status = 'in_house'", {roomId}) > 0)
            throw ValidationError(kOutOfOrderGuestInHouse);
        db_.execute("UPDATE htl_rooms SET oos = ?, oos_reason = ?, oos_from = ?, oos_to = ? WHERE id = ?",
                    {kind, why, from, to, roomId});
        // For "oos" the first test ends the condition, so repairs, which is null then, is not
        // dereferenced. Both calls get db_, which puts the request in this transaction, and a room
        // taken out of order twice keeps its one open request.
        if (kind == "ooo" && !repairs->hasOpenRepair(db_, roomId))
            repairs->openRoomRepair(db_, roomId, why, context_.userId);
    });
}

void HousekeepingService::markTaskDone(std::int64_t taskId) {
    context_.requireRight("hotel.housekeeping");
    // The status test keeps the done_at of the first press: a second call matches no row and ends
    // without an error.
    db_.execute("UPDATE htl_hk_tasks SET status = 'done', done_at = ? WHERE id = ? AND status = 'open'",
                {context_.clock.nowSeconds(), taskId});
}

int HousekeepingService::createCleaningTasks(const std::string& bizDate) {
    context_.requireRight("hotel.housekeeping");
    // One statement: a second press, or a second supervisor at the same moment, finds the tasks just made.
    return static_cast<int>(db_.transaction([&] {
        // COALESCE is needed because NULL <> 'ooo' is not true in SQL and would drop rooms with no
        // oos value. A room that is "oos" still gets its task. Only an open "clean" task holds a
        // room back, whatever its date: one left from yesterday prevents a second today, while an
        // open "deep" task does not.
        const Rows rooms = db_.query(
            "SELECT r.id FROM htl_rooms r WHERE r.is_active = 1 AND r.hk_status = 'dirty' AND "
            "COALESCE(r.oos, '') <> 'ooo' AND NOT EXISTS (SELECT 1 FROM htl_hk_tasks t WHERE t.room_id = r.id AND "
            "t.status = 'open' AND t.kind = 'clean') ORDER BY r.floor, r.sort, r.room_no");
        for (const Row& room : rooms)
            db_.execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, ?, 'clean')",
                        {room["id"], bizDate});
        return static_cast<std::int64_t>(rooms.size());
    }));
}

std::int64_t HousekeepingService::addLostItem(const std::optional<std::string>& foundBy, const std::string& item,
                                              std::optional<std::int64_t> roomId) {
    context_.requireRight("hotel.housekeeping");
    const std::string what = trimmedOrNull(item).value_or("");
    if (what.empty()) throw ValidationError(kLostItemRequired);
    // A finder who is absent or blank is stored as NULL. The status is not given, so the column's
    // default applies until setLostItemStatus changes it.
    return db_.execute(
        "INSERT INTO htl_lost_found (room_id, item, found_at, found_by, notes) VALUES (?, ?, ?, ?, NULL)",
        {roomId, what, context_.clock.todayDate(), foundBy ? trimmedOrNull(*foundBy) : std::nullopt});
}

void HousekeepingService::setLostItemStatus(std::int64_t itemId, const std::string& status) {
    context_.requireRight("hotel.housekeeping");
    // Tested before the write, so an unknown text never reaches the table. An id that matches no
    // item changes nothing and raises no error.
    if (status != "stored" && status != "returned" && status != "disposed") throw ValidationError(kUnknownHousekeepingStatus);
    db_.execute("UPDATE htl_lost_found SET status = ? WHERE id = ?", {status, itemId});
}

std::int64_t HousekeepingService::createServiceRequest(const std::string& kind, const std::string& details,
                                                       std::optional<std::int64_t> roomId,
                                                       std::optional<std::int64_t> staffId) {
    context_.requireRight("hotel.housekeeping");
    // Any kind in the table of staff_codes.cpp is accepted, including those of the front desk and
    // the restaurant, so not every request made here is one that distributeOpenTasks will share
    // out.
    if (!findHotelTaskKind(kind)) throw ValidationError(kUnknownKind);
    if (!roomId) throw ValidationError(kServiceRoomRequired);
    // The business date, as the cleaning tasks carry it: the board and the housekeeping report see one day.
    const std::string businessDate = hotelBusinessDate(context_);
    return db_.transaction([&] {
        // The task carries both the member's id and a copy of the name. Without a member both stay
        // NULL, and the NULL staff_id is what marks a task as free for distributeOpenTasks.
        std::optional<std::string> assignee;
        if (staffId)
            assignee = queryScalar(db_, "SELECT name FROM htl_staff WHERE id = ?", {*staffId})
                           .value_or(Value(std::string()))
                           .toText();
        return db_.execute(
            "INSERT INTO htl_hk_tasks (room_id, biz_date, kind, notes, staff_id, assigned_to) VALUES (?, ?, ?, ?, ?, ?)",
            {*roomId, businessDate, kind, trimmedOrNull(details), staffId, assignee});
    });
}

// ----- staff

namespace {

// What the technician of a member mirrors. Passed on by the writes that change it, since a desk on the data
// server without a device copy does not read inside its transaction what the transaction wrote.
struct StaffMirror {
    std::int64_t id = 0;
    Value name, mobile, jobTitle;
    std::string department;
    bool active = true;
};

// The id comes as its own argument because the queries that feed this do not select it.
StaffMirror staffMirrorOf(const Row& member, std::int64_t id) {
    return {id, member["name"], member["mobile"], member["job_title"], member.text("department"),
            member.integer("is_active") == 1};
}

// Looks the technician up by staff_id and takes the lowest id if there are several. An existing
// one is updated whatever the department, which is how leaving maintenance switches it off: a
// member moved from maintenance to security gets is_active 0, and moving back sets the same row to
// 1. A new row is made only for maintenance, so other members without a technician cause no write.
void mirrorTechnician(DataGateway& db, const StaffMirror& member) {
    const bool maintenance = member.department == "maintenance";
    const std::int64_t active = maintenance && member.active ? 1 : 0;
    const std::optional<Value> technician =
        queryScalar(db, "SELECT id FROM prop_technicians WHERE staff_id = ? ORDER BY id LIMIT 1", {member.id});
    if (technician && !technician->isNull()) {
        db.execute("UPDATE prop_technicians SET name = ?, mobile = ?, specialty = ?, is_active = ? WHERE id = ?",
                   {member.name, member.mobile, member.jobTitle, active, *technician});
    } else if (maintenance) {
        db.execute("INSERT INTO prop_technicians (name, mobile, specialty, staff_id, is_active) VALUES (?, ?, ?, ?, ?)",
                   {member.name, member.mobile, member.jobTitle, member.id, active});
    }
}

}  // namespace

std::int64_t HotelStaffService::saveHotelStaff(const Row& fields) {
    context_.requireRight("hotel.setup");
    const std::string name = trimmedOrNull(fields["name"]).value_or("");
    if (name.empty()) throw ValidationError(kStaffNameRequired);
    // A missing department means housekeeping, but an empty text is refused below because no
    // department has an empty code.
    const std::string department =
        fields["department"].isNull() ? std::string("housekeeping") : fields["department"].toText();
    if (!findHotelDepartment(department)) throw ValidationError(kUnknownDepartment);
    // Missing means active; when given, only 1 counts as active.
    const std::int64_t active = fields["is_active"].isNull() ? 1 : (fields.integer("is_active") == 1 ? 1 : 0);
    // The order matches the column lists of both the INSERT and the UPDATE below, and the
    // technician mirror reads entries 0, 2 and 3 by position, so a column moved here has to move
    // in all three places.
    const Args columns{name,
                       department,
                       optionalField(fields, "job_title"),
                       optionalField(fields, "mobile"),
                       optionalField(fields, "id_no"),
                       optionalField(fields, "shift"),
                       optionalField(fields, "notes"),
                       active};
    // An id of 0 stands for a new member.
    const std::int64_t existing = fields.integer("id");
    return db_.transaction([&] {
        std::int64_t id = existing;
        if (id == 0) {
            // For an INSERT, execute gives the new row's id; for the UPDATE below, it gives the
            // number of rows changed.
            id = db_.execute(
                "INSERT INTO htl_staff (name, department, job_title, mobile, id_no, shift, notes, is_active) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                columns);
        } else {
            // The UPDATE takes the same eight values, then the id for its WHERE.
            Args args = columns;
            args.emplace_back(id);
            if (db_.execute("UPDATE htl_staff SET name = ?, department = ?, job_title = ?, mobile = ?, id_no = ?, "
                            "shift = ?, notes = ?, is_active = ? WHERE id = ?",
                            args) == 0)
                throw ValidationError(kStaffNotFound);
            // Done tasks keep the name they were done under.
            db_.execute("UPDATE htl_hk_tasks SET assigned_to = ? WHERE staff_id = ? AND status = 'open'", {name, id});
        }
        mirrorTechnician(db_, {id, columns[0], columns[3], columns[2], department, active == 1});
        return id;
    });
}

// Works from the member's stored row, and an id without a member is ignored here, where
// setHotelStaffActive raises an error.
void HotelStaffService::syncStaffTechnician(std::int64_t staffId) {
    const Rows staff = db_.query("SELECT name, mobile, job_title, department, is_active FROM htl_staff WHERE id = ?", {staffId});
    if (staff.empty()) return;
    mirrorTechnician(db_, staffMirrorOf(staff.front(), staffId));
}

void HotelStaffService::setHotelStaffActive(std::int64_t staffId, bool active) {
    context_.requireRight("hotel.setup");
    db_.transaction([&] {
        const Rows staff =
            db_.query("SELECT name, mobile, job_title, department, is_active FROM htl_staff WHERE id = ?", {staffId});
        if (staff.empty()) throw ValidationError(kStaffNotFound);
        // Only stopping a member can be refused for open tasks; starting one skips the count.
        if (!active) {
            const std::int64_t open = queryInt(
                db_, "SELECT COUNT(*) FROM htl_hk_tasks WHERE staff_id = ? AND status = 'open'", {staffId});
            if (open > 0) throw ValidationError(staffHasOpenTasksMessage(open));
        }
        db_.execute("UPDATE htl_staff SET is_active = ? WHERE id = ?", {active ? 1 : 0, staffId});
        // The row was read before the UPDATE and still holds the old is_active, so the new value
        // is put in by hand before the technician is written.
        StaffMirror member = staffMirrorOf(staff.front(), staffId);
        member.active = active;
        mirrorTechnician(db_, member);
    });
}

void HotelStaffService::assignTask(std::int64_t taskId, std::optional<std::int64_t> staffId) {
    context_.requireRight("hotel.housekeeping");
    db_.transaction([&] {
        std::optional<std::string> name;
        // Without a member both columns become NULL, which returns an open housekeeping task to
        // those distributeOpenTasks hands out.
        if (staffId) {
            const Rows rows = db_.query("SELECT name, is_active FROM htl_staff WHERE id = ?", {*staffId});
            if (rows.empty()) throw ValidationError(kStaffNotFound);
            if (rows.front().integer("is_active") != 1) throw ValidationError(kStaffStopped);
            name = rows.front().text("name");
        }
        db_.execute("UPDATE htl_hk_tasks SET staff_id = ?, assigned_to = ? WHERE id = ?", {staffId, name, taskId});
    });
}

int HotelStaffService::distributeOpenTasks() {
    context_.requireRight("hotel.housekeeping");
    // Read and written in one transaction, each task only while it is still without staff: two supervisors
    // sharing at once never hand one task out twice.
    return db_.transaction([&] {
        const Rows staff = db_.query(
            "SELECT id, name FROM htl_staff WHERE department = 'housekeeping' AND is_active = 1 ORDER BY id");
        // Tested before the tasks are read, so having no active housekeeping staff is an error
        // even when there is nothing to share. It also keeps the division below from dividing by
        // zero.
        if (staff.empty()) throw ValidationError(kNoHousekeepingStaff);
        const Rows tasks = db_.query(
            std::string("SELECT t.id FROM htl_hk_tasks t JOIN htl_rooms r ON r.id = t.room_id WHERE t.status = 'open' "
                        "AND t.staff_id IS NULL AND t.kind IN ") +
            kHousekeepingKindsSql + " ORDER BY r.floor, r.room_no, t.id");
        if (tasks.empty()) return 0;
        // Rounded up, so the blocks cover every task and per is at least 1. With 10 tasks and 4
        // members, 13 / 4 gives 3 and the blocks are 3, 3, 3 and 1; with 5 tasks, 8 / 4 gives 2
        // and the blocks are 2, 2, 1 and 0. Tasks come in floor order, so each member's rooms lie
        // close together.
        const std::size_t per = (tasks.size() + staff.size() - 1) / staff.size();
        int assigned = 0;
        for (std::size_t j = 0; j < tasks.size(); ++j) {
            // j / per already stays below the number of members because per is rounded up; the min
            // only guards the index if that formula changes.
            const Row& member = staff[std::min(j / per, staff.size() - 1)];
            // A task that got a member in the meantime matches no row and adds 0, so the total
            // counts only the tasks really handed out.
            assigned += static_cast<int>(db_.execute(
                "UPDATE htl_hk_tasks SET staff_id = ?, assigned_to = ? WHERE id = ? AND staff_id IS NULL",
                {member["id"], member["name"], tasks[j]["id"]}));
        }
        return assigned;
    });
}

}  // namespace tesvar
