#pragma once
// The branches of the company and the branches screen as plain state: listing, adding and editing a branch
// with a unique short code, stopping and restarting it, and choosing the branch this device works for.
//
// Adding, editing, stopping and restarting need settings.edit whoever calls; choosing this device's branch
// is open to every user of the screen and offered only on active branches. Branches are never deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
class SettingsStore;


// The typed code trimmed, in capitals, with every character other than A-Z and 0-9 removed.
std::string normalizeBranchCode(std::string_view typed);

// The editor's fields, one per edited column (country and mobile are not edited here).
struct BranchFields {
    std::string code;
    std::string name;
    std::string city;
    std::string taxNumber;
    std::string buildingNo;
    std::string street;
    std::string district;
    std::string postalCode;
    std::string extraNo;

    static BranchFields fromRow(const Row& row);
};

class BranchService {
public:
    BranchService(DataGateway* gateway, LedgerContext context = {});

    // Every branch by code. Without a gateway: DbException "لا يوجد اتصال بقاعدة البيانات".
    Rows listBranches();
    // None when saved (new branch inserted active, an existing one updated in the edited columns), else the
    // text the dialog shows. The code check and the write run in one transaction.
    std::optional<std::string> saveBranch(std::optional<std::int64_t> id, const BranchFields& fields);
    // Stops (false) or restarts (true) a branch.
    void setBranchActive(std::int64_t id, bool active);

private:
    DataGateway& gateway();
    DataGateway* gateway_;
    LedgerContext context_;
};

class BranchEditorState {
public:
    BranchEditorState(BranchService& service, std::optional<Row> branch = std::nullopt);
    bool isNew() const { return !id_; }
    std::string title() const { return isNew() ? "فرع جديد" : "تعديل فرع"; }
    // True when saved (the dialog closes); false with the error text set and the typed values kept.
    bool save();
    const std::optional<std::string>& error() const { return error_; }

    BranchFields fields;

private:
    BranchService& service_;
    std::optional<std::int64_t> id_;
    std::optional<std::string> error_;
};

class BranchesScreenState {
public:
    // The store gives the open company, this device's code and the working branch.
    BranchesScreenState(SettingsStore& store, LedgerContext context);

    static constexpr std::string_view kEmptyText = "لا فروع بعد — أضف فرعاً ليُختم به ما تبيعه";
    static constexpr std::string_view kNote =
        "الفروع تبيع في قاعدة واحدة: صنفٌ واحد ودليل زبائن واحد، وكل مستند يُختم بفرع الجهاز الذي حرّره. ولكل فرع "
        "سلسلة ترقيم ببادئة رمزه إن فُعّل «ترقيم مستقل لكل فرع» في الإعدادات.";

    void loadBranchesList();
    // Shows a list read by another state of the same store (the screen reads on a worker) as the loaded one.
    void showBranches(Rows rows);
    bool loading() const { return loading_; }
    const Rows& rows() const { return rows_; }
    bool canEdit() const { return context_.allowed("settings.edit"); }
    // The translated count followed by " فرع".
    std::string countText() const;

    static bool isActive(const Row& branch);
    // branch.id read as an integer; none when it is not one.
    std::optional<std::int64_t> selectedBranchId() const;
    // Records the branch as this device's choice, resolves the working branch and notifies.
    void chooseDeviceBranch(std::int64_t branchId);

    // The question asked before stopping an active branch; none for a stopped one (restarted without asking).
    static std::optional<std::string> stopQuestion(const Row& branch);
    // Stops an active or restarts a stopped branch, then reloads.
    void toggleBranchActive(const Row& branch);

    BranchEditorState editorFor(const std::optional<Row>& branch);
    // After the editor saved: reloads, then re-applies this device's choice so an edited code reaches
    // branch.code at once.
    void afterBranchSaved();

private:
    BranchService& service();
    SettingsStore& store_;
    LedgerContext context_;
    std::optional<BranchService> service_;
    std::shared_ptr<DataGateway> serviceGateway_;
    bool loading_ = true;
    Rows rows_;
};

}  // namespace tesvar
