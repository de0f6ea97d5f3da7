/*
 * Keeps the company's branches and the state of the screen around them. BranchService owns the SQL
 * and checks the settings.edit right before each write. BranchEditorState carries one dialog's
 * typed fields and saves them through the service, while BranchesScreenState holds the loaded rows
 * and creates the service from the settings store's current gateway. After a successful editor
 * save the caller runs afterBranchSaved(), which reloads the rows and reapplies this device's
 * branch.
 */
#include "accounting/admin/branches.h"

#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"

namespace tesvar {

std::string normalizeBranchCode(std::string_view typed) {
    std::string code;
    for (char c : trimmed(typed)) {
        // Only ASCII letters are raised and kept; each byte of a character outside ASCII fails the
        // range tests and is dropped. "br-01 a" becomes "BR01A", and text with no Latin letter or
        // digit becomes empty, which saveBranch() refuses.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) code += c;
    }
    return code;
}

BranchFields BranchFields::fromRow(const Row& row) {
    // The values fill the struct by position, so this order must follow the declaration of
    // BranchFields.
    return {row.text("code"),        row.text("name"),   row.text("city"),     row.text("tax_number"),
            row.text("building_no"), row.text("street"), row.text("district"), row.text("postal_code"),
            row.text("extra_no")};
}

// ---- BranchService ----

BranchService::BranchService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

DataGateway& BranchService::gateway() { return requireGateway(gateway_); }

Rows BranchService::listBranches() { return gateway().query("SELECT * FROM branches ORDER BY code"); }

std::optional<std::string> BranchService::saveBranch(std::optional<std::int64_t> id, const BranchFields& fields) {
    DataGateway& db = gateway();
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
    const std::string code = normalizeBranchCode(fields.code);
    const std::string name = trimmed(fields.name);
    if (code.empty() || name.empty()) return std::string("الرمز والاسم مطلوبان — والرمز حروفٌ وأرقامٌ بلا فراغ");
    // Same order as the columns of both statements below; the UPDATE only appends the id for its
    // WHERE.
    const Args values{code,
                      name,
                      trimmed(fields.city),
                      trimmed(fields.taxNumber),
                      trimmed(fields.buildingNo),
                      trimmed(fields.street),
                      trimmed(fields.district),
                      trimmed(fields.postalCode),
                      trimmed(fields.extraNo)};
    // The uniqueness check runs inside the writing transaction, so two devices saving the same code at once
    // cannot both pass it.
    return db.transaction([&]() -> std::optional<std::string> {
        // The branch being edited must not clash with itself, so its id is excluded; a new branch
        // passes 0 instead. UPPER() also catches stored codes in small letters, since the typed
        // code is already in capitals.
        if (queryInt(db, "SELECT COUNT(*) FROM branches WHERE UPPER(code) = ? AND id <> ?", {code, id.value_or(0)}) >= 1)
            return "الرمز «" + code + "» مستعمل في فرع آخر";
        if (!id) {
            db.execute("INSERT INTO branches (code, name, city, tax_number, building_no, street, district, postal_code, "
                       "extra_no, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                       values);
        } else {
            Args args = values;
            args.push_back(*id);
            db.execute("UPDATE branches SET code = ?, name = ?, city = ?, tax_number = ?, building_no = ?, street = ?, "
                       "district = ?, postal_code = ?, extra_no = ? WHERE id = ?",
                       args);
        }
        return std::nullopt;
    });
}

void BranchService::setBranchActive(std::int64_t id, bool active) {
    DataGateway& db = gateway();
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
    db.execute("UPDATE branches SET is_active = ? WHERE id = ?", {std::int64_t{active ? 1 : 0}, id});
}

// ---- editor ----

BranchEditorState::BranchEditorState(BranchService& service, std::optional<Row> branch) : service_(service) {
    if (branch) {
        fields = BranchFields::fromRow(*branch);
        // The id kept here makes save() update that row; without a branch it stays empty and
        // save() inserts.
        id_ = branch->integer("id");
    }
}

bool BranchEditorState::save() {
    error_ = service_.saveBranch(id_, fields);
    return !error_;
}

// ---- screen ----

BranchesScreenState::BranchesScreenState(SettingsStore& store, LedgerContext context)
    : store_(store), context_(std::move(context)) {}

BranchService& BranchesScreenState::service() {
    std::shared_ptr<DataGateway> gateway = store_.gateway();
    if (!gateway) throw DbException(kNoDatabaseMessage);
    // The service stores a bare pointer to the gateway, so it is rebuilt when the store hands out
    // another one, and serviceGateway_ shares ownership to keep the gateway in use alive. The move
    // comes after emplace() because emplace() still needs the pointer.
    if (!service_ || gateway != serviceGateway_) {
        service_.emplace(gateway.get(), context_);
        serviceGateway_ = std::move(gateway);
    }
    return *service_;
}

void BranchesScreenState::loadBranchesList() {
    rows_ = service().listBranches();
    loading_ = false;
}

void BranchesScreenState::showBranches(Rows rows) {
    rows_ = std::move(rows);
    loading_ = false;
}

std::string BranchesScreenState::countText() const { return std::to_string(rows_.size()) + " فرع"; }

bool BranchesScreenState::isActive(const Row& branch) { return branch.integer("is_active") != 0; }

std::optional<std::int64_t> BranchesScreenState::selectedBranchId() const {
    return parseIntOrNull(getSetting(store_, "branch.id"));
}

void BranchesScreenState::chooseDeviceBranch(std::int64_t branchId) { setDeviceBranch(store_, branchId); }

std::optional<std::string> BranchesScreenState::stopQuestion(const Row& branch) {
    if (!isActive(branch)) return std::nullopt;
    return "يُوقف «" + branch.text("name") +
           "» فلا يُختم به مستندٌ جديد — وما صدر باسمه يبقى منسوباً إليه في التقارير.";
}

void BranchesScreenState::toggleBranchActive(const Row& branch) {
    // The new state is the opposite of what the given row shows; the table is not read first.
    service().setBranchActive(branch.integer("id"), !isActive(branch));
    loadBranchesList();
}

BranchEditorState BranchesScreenState::editorFor(const std::optional<Row>& branch) {
    // The editor keeps a reference to the service stored in this object and must not outlive it.
    return BranchEditorState(service(), branch);
}

void BranchesScreenState::afterBranchSaved() {
    loadBranchesList();
    const std::string key = deviceBranchKey(store_.deviceCode());
    setDeviceBranch(store_, parseIntOrNull(getSetting(store_, key)));
}

}  // namespace tesvar
