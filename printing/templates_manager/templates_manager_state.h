#pragma once
// The templates manager without a window: the stored templates in their three groups, the working copy of
// the one being edited (a copy made with copyPrintTemplate, so edits never touch the listed records), the
// name box's text, the toolbar's rules, and the commands that store through PrintTemplateStore.
//
// Every command that writes goes through the store, which re-tests settings.edit and writes one transaction;
// the toolbar only mirrors that rule. Only one command runs at a time: a second press while one runs is
// refused here, so two quick saves of a new template cannot store two rows. A working copy that differs from
// its stored row (name text, paper, default flag, options) counts as unsaved work, and the screen asks before
// dropping it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "printing/data/document_print_data.h"
#include "printing/templates/print_template.h"
#include "printing/templates/template_store.h"

namespace tesvar {

class DataGateway;

// What the manager reaches of the running program. Empty functions do nothing (tests leave them out).
struct TemplatesManagerEnv {
    DataGateway* gateway = nullptr;  // the open company; none: every load and store fails with DbException
    PermissionCheck hasPermission;   // the signed-in user's rights
    PrintContext printContext;       // for the sample sale of the previews
    // The company logo for printing ("" when none); read once with the sample.
    std::function<std::string()> companyLogoPath;
    // Writes the layout settings that follow a newly default invoice template; throws when it fails.
    std::function<void(const std::map<std::string, std::string, std::less<>>&)> saveLayoutSettings;
    // Stores a picked picture in the media store (at most 1 200 pixels on its longer side, a name beginning
    // with "logo_"), fetches it into the local cache and gives the stored name; throws when it fails.
    std::function<std::string(const std::filesystem::path&)> importLogo;
    // The local file of a stored media name, for the previews and the logo thumbnail; none when missing.
    std::function<std::optional<std::string>(std::string_view name)> mediaPath;
    // Whatever the gateway above lives in: a load that is still running when the page closes keeps it.
    std::shared_ptr<void> keepAlive;
};

// One group of the template list: a kind, its caption and its templates in list order (possibly none).
struct TemplateGroup {
    std::string kind;
    std::string caption;
    std::vector<const PrintTemplate*> templates;
};

// The state of one toolbar button.
struct ToolbarButtonRule {
    bool enabled = false;
    std::string tooltip;  // the refusal, when the user may not store
};
struct TemplatesToolbar {
    ToolbarButtonRule create, style, save, copy, remove;
};

// What a command leaves for the screen to show.
struct TemplateCommandOutcome {
    std::string toast;
    bool error = false;
    bool reloaded = false;
};

// What a load fetched (on a worker: nothing here touches the screen's state).
struct TemplatesLoad {
    std::vector<PrintTemplate> templates;
    std::optional<DocumentPrintData> sample;
};

// "A4 (210×297 مم)", "A5 (148×210 مم)", "حراري 80 مم", "حراري 58 مم", "ملصق", "مقاس مخصص".
std::string paperSizeLabel(PaperSize paper);
// The layout settings an invoice template gives when it becomes a default: print.default_layout and
// print.pos_layout, "thermal" on a receipt roll and "a4" otherwise; none for other kinds and labels.
std::map<std::string, std::string, std::less<>> layoutSettingsForTemplate(const PrintTemplate& t);
// The question asked before unsaved edits of the working copy are dropped.
inline constexpr std::string_view kTemplateLeaveQuestion = "في القالب تعديلاتٌ لم تُحفظ — أتتركها؟";

class TemplatesManagerState {
public:
    explicit TemplatesManagerState(TemplatesManagerEnv env);
    ~TemplatesManagerState();

    const TemplatesManagerEnv& env() const { return env_; }

    // ---- loading ----
    // The store, built on first use; DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    PrintTemplateStore& store();
    // The same store, shared with a load running on a worker.
    std::shared_ptr<PrintTemplateStore> sharedStore();
    // The starters that are due, every template, and the sample sale when it is not built yet; throws what
    // the store throws. The static form touches nothing of a state, so a worker can run it after the page
    // that started it has closed.
    TemplatesLoad fetch(bool withSample);
    static TemplatesLoad fetchWith(const std::shared_ptr<PrintTemplateStore>& store, const TemplatesManagerEnv& env,
                                   bool withSample);
    bool needsSample() const { return !sample_.has_value(); }
    // Puts a fetched list in place and chooses the working copy: the template `select`, else the one being
    // edited, else the first of the list (none for an empty list); the name text follows the choice.
    void applyLoad(TemplatesLoad load, std::optional<std::int64_t> select = std::nullopt);
    // fetch and applyLoad in one go (commands and tests); a failure is kept as the load error and rethrown.
    void load(std::optional<std::int64_t> select = std::nullopt);
    // A failed first load: the screen shows the text with a retry instead of the placeholder.
    void loadFailed(std::string message);
    void retryStarted();
    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }

    // ---- the list and the selection ----
    const std::vector<PrintTemplate>& templates() const { return templates_; }
    // Invoice, quote and label, each whether or not it holds templates; other kinds are not shown.
    std::vector<TemplateGroup> groups() const;
    bool isSelected(const PrintTemplate& t) const;
    // Makes the listed template with that id the one being edited (a copy); false when there is none.
    bool selectTemplate(std::int64_t id);
    PrintTemplate* working() { return working_ ? &*working_ : nullptr; }
    const PrintTemplate* working() const { return working_ ? &*working_ : nullptr; }
    const DocumentPrintData* sample() const { return sample_ ? &*sample_ : nullptr; }
    std::string nameText;
    bool gridFlag = false;  // the pre-printed preview shows the calibration sheet

    // The working copy differs from its stored row (name text, paper, default flag or options).
    bool hasUnsavedChanges() const;

    // ---- the toolbar ----
    bool mayStore() const;
    TemplatesToolbar toolbar() const;
    bool busy() const { return busy_; }
    // Marks a command as running; false (and nothing changes) when one already runs.
    bool beginCommand();
    void endCommand();

    // ---- commands (each refused while another runs; the screen asks its questions first) ----
    TemplateCommandOutcome createTemplateOfKind(std::string_view kind);
    TemplateCommandOutcome saveEditedTemplate();
    TemplateCommandOutcome copySelectedTemplate();
    TemplateCommandOutcome deleteSelectedTemplate();
    // The ready-made style with that key for the working copy's kind; the label toast when it has none.
    TemplateCommandOutcome applyStyle(std::string_view key);
    TemplateCommandOutcome pickTemplateLogo(const std::filesystem::path& picked);
    void removeTemplateLogo();
    void setFreeDesignMode(bool on);
    void setPrePrintedMode(bool on);
    // After the free designer closed: saved → the working copy is saved; saved as new → a copy with the new
    // design is stored and selected while the stored template stays as it was (`before` is the working
    // copy as it was when the designer opened).
    TemplateCommandOutcome afterFreeDesigner(int result, const PrintTemplate& before);

    // The dialog title of the ready-made styles: "تصميم جاهز لـ«" + name + "»".
    std::string styleDialogTitle() const;
    std::string deleteQuestion() const;

private:
    TemplateCommandOutcome runCommand(const std::function<TemplateCommandOutcome()>& body);
    TemplateCommandOutcome saveWorking();
    const PrintTemplate* storedRowOf(const PrintTemplate& t) const;

    TemplatesManagerEnv env_;
    std::shared_ptr<PrintTemplateStore> store_;
    std::vector<PrintTemplate> templates_;
    std::optional<PrintTemplate> working_;
    std::optional<DocumentPrintData> sample_;
    std::optional<std::string> loadError_;
    bool loading_ = true;
    bool busy_ = false;
};

}  // namespace tesvar
