/*
 * Keeps the template being edited as a copy beside the listed records and carries each stored
 * change through one cycle: save or delete through the store, reload the list, then choose a new
 * working copy from it. A load is split into a fetch, which touches none of this state, and an
 * apply step, which replaces the list, the working copy and the name text together. Commands that
 * write run under a busy flag that refuses a second one and turns exceptions into an error toast.
 * Style, logo and mode changes alter only the working copy, so they last only once it is saved.
 */
#include "printing/templates_manager/templates_manager_state.h"

#include <exception>

#include <QImageReader>
#include <QString>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "printing/blocks/block_support.h"
#include "printing/freeform/designer/free_designer_state.h"
#include "printing/freeform/free_design.h"
#include "printing/freeform/page_spec.h"
#include "printing/templates/overlay_positions.h"
#include "printing/templates/template_presets.h"

namespace tesvar {

namespace {

constexpr int kLogoDecodeLimitMiB = 64;
// Counts pixels as width times height. The test is a strict "greater than", so 10000×10000 =
// 100,000,000 still passes and 10001×10000 is refused.
constexpr std::int64_t kLogoDecodePixels = 100'000'000;
constexpr std::string_view kNoDatabase = "لا يوجد اتصال بقاعدة البيانات";

// The order here is the order of the groups on screen. A template whose kind is not in this table
// lands in no group, though it stays in the list and can still be the working copy.
const std::pair<const char*, const char*> kGroups[] = {
    {"invoice", "فاتورة"},
    {"quote", "عرض سعر / طلب"},
    {"label", "ملصق باركود"},
};

TemplateCommandOutcome failure(const std::exception& e) { return {e.what(), true, false}; }

}  // namespace

std::string paperSizeLabel(PaperSize paper) {
    switch (paper) {
        case PaperSize::a4: return "A4 (210×297 مم)";
        case PaperSize::a5: return "A5 (148×210 مم)";
        case PaperSize::thermal80: return "حراري 80 مم";
        case PaperSize::thermal58: return "حراري 58 مم";
        case PaperSize::label: return "ملصق";
        case PaperSize::custom: return "مقاس مخصص";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new paper size is added without a label.
    return "A4 (210×297 مم)";
}

// Both keys get the same value, so ordinary printing and the point of sale follow one layout. An
// invoice on thermal80 gives "thermal" twice and one on a5 gives "a4" twice. An empty map tells
// saveWorking that there is nothing to write.
std::map<std::string, std::string, std::less<>> layoutSettingsForTemplate(const PrintTemplate& t) {
    if (t.kind != "invoice" || t.paper == PaperSize::label) return {};
    const std::string layout = isThermalPaper(t.paper) ? "thermal" : "a4";
    return {{"print.default_layout", layout}, {"print.pos_layout", layout}};
}

TemplatesManagerState::TemplatesManagerState(TemplatesManagerEnv env) : env_(std::move(env)) {}
TemplatesManagerState::~TemplatesManagerState() = default;

PrintTemplateStore& TemplatesManagerState::store() { return *sharedStore(); }

std::shared_ptr<PrintTemplateStore> TemplatesManagerState::sharedStore() {
    // If building the store throws, store_ stays null and the next call tries again. Handing out
    // shared ownership lets a worker finish its load after this state is gone.
    if (!store_) store_ = std::make_shared<PrintTemplateStore>(env_.gateway, env_.hasPermission);
    return store_;
}

TemplatesLoad TemplatesManagerState::fetch(bool withSample) { return fetchWith(sharedStore(), env_, withSample); }

TemplatesLoad TemplatesManagerState::fetchWith(const std::shared_ptr<PrintTemplateStore>& store,
                                               const TemplatesManagerEnv& env, bool withSample) {
    TemplatesLoad load;
    // The starters must be stored before the list is read, or a first run would return a list
    // without them.
    store->ensureStarterPrintTemplates();
    load.templates = store->listPrintTemplates();
    if (withSample) {
        const std::string logo = env.companyLogoPath ? env.companyLogoPath() : std::string();
        load.sample = samplePrintData(env.printContext, logo);
    }
    return load;
}

// Runs after every successful fetch and is the one place that ends the initial loading state. A
// chosen id that is missing from the new list, such as a template just deleted, falls back to the
// first row.
void TemplatesManagerState::applyLoad(TemplatesLoad load, std::optional<std::int64_t> select) {
    templates_ = std::move(load.templates);
    // The first sample is kept for the life of this state. A later load that also carries one does
    // not replace it.
    if (load.sample && !sample_) sample_ = std::move(load.sample);
    loading_ = false;
    loadError_.reset();
    std::optional<std::int64_t> wanted = select;
    if (!wanted && working_) wanted = working_->id;
    const PrintTemplate* chosen = nullptr;
    if (wanted)
        for (const PrintTemplate& t : templates_)
            if (t.id == wanted) {
                chosen = &t;
                break;
            }
    if (!chosen && !templates_.empty()) chosen = &templates_.front();
    if (chosen) {
        // `chosen` points into templates_, so the copy is what lets edits go on without changing
        // the row they are later compared with.
        working_ = copyPrintTemplate(*chosen);
        nameText = working_->name;
    } else {
        working_.reset();
        nameText.clear();
    }
}

void TemplatesManagerState::load(std::optional<std::int64_t> select) {
    try {
        applyLoad(fetch(needsSample()), select);
    } catch (const std::exception& e) {
        // Only a failure before the first successful load becomes the load error. Later the old
        // list stays usable, and the rethrown exception reaches runCommand, which shows it as a
        // toast.
        if (loading_) loadFailed(e.what());
        throw;
    }
}

void TemplatesManagerState::loadFailed(std::string message) { loadError_ = std::move(message); }
// Clears only the message. loading_ is still true after a failed first load, so the toolbar stays
// disabled until applyLoad succeeds.
void TemplatesManagerState::retryStarted() { loadError_.reset(); }

std::vector<TemplateGroup> TemplatesManagerState::groups() const {
    std::vector<TemplateGroup> out;
    for (const auto& [kind, caption] : kGroups) {
        TemplateGroup g{kind, caption, {}};
        // The groups hold pointers into templates_, so they must be built again after each
        // applyLoad, which replaces that vector.
        for (const PrintTemplate& t : templates_)
            if (t.kind == kind) g.templates.push_back(&t);
        out.push_back(std::move(g));
    }
    return out;
}

bool TemplatesManagerState::isSelected(const PrintTemplate& t) const {
    // The id is tested first because two empty optionals compare equal, which would mark a record
    // without an id as selected.
    return working_ && working_->id && t.id == working_->id;
}

// Replaces the working copy and the name text without looking at unsaved edits, so the caller must
// ask beforehand. An unknown id leaves both as they were.
bool TemplatesManagerState::selectTemplate(std::int64_t id) {
    for (const PrintTemplate& t : templates_)
        if (t.id == id) {
            working_ = copyPrintTemplate(t);
            nameText = working_->name;
            return true;
        }
    return false;
}

const PrintTemplate* TemplatesManagerState::storedRowOf(const PrintTemplate& t) const {
    if (!t.id) return nullptr;
    for (const PrintTemplate& s : templates_)
        if (s.id == t.id) return &s;
    return nullptr;
}

bool TemplatesManagerState::hasUnsavedChanges() const {
    if (!working_) return false;
    const PrintTemplate* stored = storedRowOf(*working_);
    if (!stored) return true;
    // The name box is compared as typed, without trimming, so "A " against a stored "A" counts as
    // unsaved until a save trims it. The kind is not compared.
    return nameText != stored->name || working_->paper != stored->paper || working_->is_default != stored->is_default ||
           working_->options != stored->options;
}

bool TemplatesManagerState::mayStore() const {
    return env_.hasPermission && env_.hasPermission("settings.edit");
}

TemplatesToolbar TemplatesManagerState::toolbar() const {
    TemplatesToolbar bar;
    // loading_ counts as not idle, so nothing can be pressed before a first list is in place.
    const bool idle = !busy_ && !loading_;
    const bool may = mayStore();
    const std::string refusal = may ? std::string() : std::string(kNoSettingsEditRight);
    const bool hasWorking = working_.has_value();
    const std::string kind = hasWorking ? working_->kind : std::string();
    bar.create = {idle && may, refusal};
    // Needs no storing right, because a style changes only the working copy. Labels are let
    // through too, and applyStyle answers with a toast when a kind has no styles.
    bar.style = {idle && hasWorking && (kind == "invoice" || kind == "quote" || kind == "label"), {}};
    bar.save = {idle && may && hasWorking, refusal};
    bar.copy = {idle && may && hasWorking, refusal};
    bar.remove = {idle && may && hasWorking && working_->id.has_value(), refusal};
    return bar;
}

bool TemplatesManagerState::beginCommand() {
    if (busy_) return false;
    busy_ = true;
    return true;
}

void TemplatesManagerState::endCommand() { busy_ = false; }

TemplateCommandOutcome TemplatesManagerState::runCommand(const std::function<TemplateCommandOutcome()>& body) {
    if (!beginCommand()) return {};
    // Declared outside the try block, so the busy flag is cleared on every way out: a normal
    // return, a caught exception, or one of another type that passes through.
    struct End {
        TemplatesManagerState* s;
        ~End() { s->endCommand(); }
    } end{this};
    try {
        return body();
    } catch (const std::exception& e) {
        return failure(e);
    }
}

TemplateCommandOutcome TemplatesManagerState::createTemplateOfKind(std::string_view kind) {
    const std::string k(kind);
    return runCommand([this, k] {
        const PaperSize paper = k == "label" ? PaperSize::label : PaperSize::a4;
        PrintTemplate t = makePrintTemplate("قالب " + templateKindTitle(k) + " جديد", k, paper, false);
        const std::int64_t id = store().savePrintTemplate(t);
        working_.reset();  // the new template is chosen, whatever was being edited
        load(id);
        return TemplateCommandOutcome{{}, false, true};
    });
}

// Expects to run inside runCommand, which holds the busy flag and turns what is thrown here into a
// toast.
TemplateCommandOutcome TemplatesManagerState::saveWorking() {
    if (!working_) return {};
    PrintTemplate t = copyPrintTemplate(*working_);
    const std::string name = blocks::trim(nameText);
    t.name = name.empty() ? std::string("قالب") : name;
    bool wasDefault = false;
    if (t.id && *t.id > 0) {
        if (!env_.gateway) throw DbException(std::string(kNoDatabase));
        // Read before the save, which overwrites the flag, and from the database instead of the
        // listed rows, which may be older. With a stored 0 and the default now ticked, the layout
        // settings are written below; with a stored 1 they are left alone.
        wasDefault = queryInt(*env_.gateway, "SELECT is_default FROM print_templates WHERE id = ?", {*t.id}) == 1;
    }
    const std::int64_t id = store().savePrintTemplate(t);
    // The template is stored from here on: what follows never makes the user save again.
    working_ = t;
    nameText = t.name;
    TemplateCommandOutcome outcome;
    outcome.toast = "حُفظ القالب «" + t.name + "»";
    if (t.is_default && !wasDefault) {
        const auto settings = layoutSettingsForTemplate(t);
        if (!settings.empty()) {
            // Caught here and not in runCommand, because the template is already stored: the toast
            // has to say that the save succeeded and only the paper layout failed.
            try {
                if (env_.saveLayoutSettings) env_.saveLayoutSettings(settings);
                outcome.toast = "حُفظ القالب «" + t.name + "» وثُبّت افتراضياً — تُطبع الفاتورة بمقاسه";
            } catch (const std::exception& e) {
                outcome.toast = std::string("حُفظ القالب وتعذّر تثبيت مقاس الطباعة: ") + e.what();
                outcome.error = true;
            }
        }
    }
    load(id);
    outcome.reloaded = true;
    return outcome;
}

TemplateCommandOutcome TemplatesManagerState::saveEditedTemplate() {
    return runCommand([this] { return saveWorking(); });
}

TemplateCommandOutcome TemplatesManagerState::copySelectedTemplate() {
    return runCommand([this] {
        if (!working_) return TemplateCommandOutcome{};
        PrintTemplate copy = copyPrintTemplate(*working_);
        // Without an id the store inserts a new row instead of overwriting the original, and
        // dropping the default flag keeps the copy from competing with it.
        copy.id.reset();
        copy.is_default = false;
        copy.name = working_->name + " — نسخة";
        const std::int64_t id = store().savePrintTemplate(copy);
        load(id);
        return TemplateCommandOutcome{{}, false, true};
    });
}

TemplateCommandOutcome TemplatesManagerState::deleteSelectedTemplate() {
    return runCommand([this] {
        if (!working_ || !working_->id) return TemplateCommandOutcome{};
        store().deletePrintTemplate(*working_->id);
        // Cleared before the reload so that applyLoad does not look for the deleted id and simply
        // takes the first remaining template.
        working_.reset();
        nameText.clear();
        load();
        return TemplateCommandOutcome{{}, false, true};
    });
}

TemplateCommandOutcome TemplatesManagerState::applyStyle(std::string_view key) {
    if (!working_) return {};
    const std::vector<StylePreset> styles = stylePresetsForKind(working_->kind);
    if (styles.empty()) return {"ملصق الباركود مقاسُه هو تصميمه — لا تصاميم له", false, false};
    for (const StylePreset& s : styles)
        if (s.key == key) {
            applyStylePreset(s, *working_);
            return {"طُبّق تصميم «" + s.title + "» — عدّله كما تشاء ثم احفظ", false, false};
        }
    return {};
}

TemplateCommandOutcome TemplatesManagerState::pickTemplateLogo(const std::filesystem::path& picked) {
    if (!working_ || picked.empty()) return {};
    try {
        if (!env_.importLogo) throw DbException(std::string(kNoDatabase));
        // The picture is looked at before anything is stored: its declared size within the decoder's limit,
        // so a file that only claims to be a picture (or a decompression bomb) stores nothing.
        QImageReader reader(QString::fromStdString(picked.string()));
        // The limit is in MiB and is a static setting of QImageReader, so it also holds for
        // readers created later in the process.
        reader.setAllocationLimit(kLogoDecodeLimitMiB);
        // For formats that support it, the size comes from the header without decoding the pixels,
        // so a huge picture is refused cheaply. The product below is widened to 64 bits because
        // 100000×50000 would overflow an int.
        const QSize declared = reader.size();
        if (!reader.canRead() || !declared.isValid() || declared.isEmpty() ||
            static_cast<std::int64_t>(declared.width()) * declared.height() > kLogoDecodePixels)
            throw ValidationError("الملف ليس صورة تُقرأ");
        const std::string name = env_.importLogo(picked);
        // Only a media-store name is kept: every device reads the picture from the company file.
        if (!isMediaStoreName(name)) throw ValidationError("اسم الملف غير صالح");
        working_->setOption("logo_path", name);
        return {};
    } catch (const std::exception& e) {
        return {std::string("تعذّر حفظ الشعار: ") + e.what(), true, false};
    }
}

void TemplatesManagerState::removeTemplateLogo() {
    if (working_) working_->setOption("logo_path", "");
}

void TemplatesManagerState::setFreeDesignMode(bool on) {
    if (!working_) return;
    working_->setOption("free_design", on);
    // A default design is made only when none is stored. Switching the mode off keeps free_layout,
    // so switching it on again brings back the same design.
    if (on && working_->getOptionText("free_layout").empty())
        working_->setOption("free_layout", freeDesignToJson(defaultFreeDesign(*working_)));
}

void TemplatesManagerState::setPrePrintedMode(bool on) {
    if (!working_) return;
    working_->setOption("pre_printed", on);
    if (on) seedOverlayPositions(*working_);
}

TemplateCommandOutcome TemplatesManagerState::afterFreeDesigner(int result, const PrintTemplate& before) {
    const auto r = static_cast<FreeDesignerResult>(result);
    if (!working_ || r == FreeDesignerResult::cancelled) return {};
    // Called outside runCommand on purpose: a nested call would find the busy flag set and be
    // refused.
    if (r == FreeDesignerResult::saved) return saveEditedTemplate();
    return runCommand([this, &before] {
        // The copy has to be taken before the loop below puts the old design back, since the new
        // design exists only in the working copy. runCommand runs the body at once, so holding
        // `before` by reference is fine.
        PrintTemplate copy = copyPrintTemplate(*working_);
        copy.id.reset();
        copy.is_default = false;
        copy.name = before.name + " — نسخة";
        // The template the designer opened on keeps its stored design and its unsaved state.
        for (const char* key : {"free_layout", "free_design"}) {
            if (before.hasOption(key))
                working_->setOption(key, before.options.at(key));
            else
                working_->removeOption(key);
        }
        const std::int64_t id = store().savePrintTemplate(copy);
        load(id);
        return TemplateCommandOutcome{"حُفظ القالب «" + copy.name + "»", false, true};
    });
}

std::string TemplatesManagerState::styleDialogTitle() const {
    // Uses the working copy's name, not the name box, so a name typed but not yet saved does not
    // appear here.
    return "تصميم جاهز لـ«" + (working_ ? working_->name : std::string()) + "»";
}

std::string TemplatesManagerState::deleteQuestion() const {
    return "حذف القالب «" + (working_ ? working_->name : std::string()) + "»؟";
}

}  // namespace tesvar
