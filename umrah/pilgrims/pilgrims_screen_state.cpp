/*
 * Holds what the pilgrims list shows and carries a pilgrim from the database into the editor and
 * back. For the list, beginLoad gives a ticket, load fetches rows and applyLoad stores them if the
 * ticket is still the latest. For the editor, load gathers the data, start fills the fields,
 * values maps them back to column names and save hands them to PilgrimRepository. The editor
 * functions are static and keep no state between calls, so the caller owns the input.
 */
#include "umrah/pilgrims/pilgrims_screen_state.h"

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/pilgrims/pilgrim_rows.h"

namespace tesvar {

// The right is read once here, from the stored contextFor_ since the parameter has been moved
// from; that member is declared first and so is ready. A right that changes later does not alter
// mayEdit_, but the repository tests it again on each write.
PilgrimsScreenState::PilgrimsScreenState(ContextSource contextFor)
    : contextFor_(std::move(contextFor)), mayEdit_(contextFor_().allowed("umrah.pilgrims")) {}

Rows PilgrimsScreenState::load(const UmrahContext& context, const std::string& text) {
    return PilgrimRepository(context).searchPilgrims(text);
}

// Results may arrive in another order than the searches began, so an outdated ticket is dropped
// before anything changes. A failed latest load still counts in loadsShown_ and returns true,
// although the rows stay as they were.
bool PilgrimsScreenState::applyLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows) {
    if (!loads_.isLatest(ticket)) return false;
    if (rows) rows_ = std::move(*rows);
    ++loadsShown_;
    return true;
}

// Counts the loaded rows, not the whole register: load uses the default limit, so the number stops
// at 300.
std::string PilgrimsScreenState::titleText() const { return tr("المعتمرون — ") + std::to_string(rows_.size()); }

// Keeps the order of rows_, so the index of a drawn row can be passed to editableAt.
std::vector<PilgrimRowView> PilgrimsScreenState::rowViews() const {
    std::vector<PilgrimRowView> out;
    for (const Row& p : rows_)
        out.push_back({p.integer("id"), p.text("gender") == "female" ? "user-circle" : "user", pilgrimRowTitle(p),
                       pilgrimRowSubtitle(p)});
    return out;
}

std::optional<std::int64_t> PilgrimsScreenState::editableAt(std::size_t index) const {
    if (!mayEdit_ || index >= rows_.size()) return std::nullopt;
    return rows_[index].integer("id");
}

// When the id is none, or its pilgrim is gone, only the agents are filled in and start then gives
// the form of a new pilgrim.
PilgrimEditorLoad PilgrimEditorState::load(const UmrahContext& context, std::optional<std::int64_t> pilgrimId) {
    PilgrimEditorLoad load;
    PilgrimRepository pilgrims(context);
    if (pilgrimId) load.pilgrim = pilgrims.getPilgrim(*pilgrimId);
    load.agents = UmrahRepository(context).listAgents(true);
    if (load.pilgrim) {
        load.documents = pilgrims.receivedDocumentKinds(*pilgrimId);
        // An unset or non-numeric mahram_id gives none and zero is ruled out, so the name is
        // looked up for a real id only.
        if (const auto mahram = textToIntOrNull((*load.pilgrim)["mahram_id"]); mahram && *mahram > 0)
            load.mahramName = pilgrims.pilgrimName(*mahram);
    }
    return load;
}

// Copies the row into the fields. Without a pilgrim it returns the new title, no id and the
// defaults of PilgrimInput.
PilgrimEditorStart PilgrimEditorState::start(const PilgrimEditorLoad& load) {
    PilgrimEditorStart out;
    out.title = std::string(kNewTitle);
    if (!load.pilgrim) return out;
    const Row& p = *load.pilgrim;
    PilgrimInput& input = out.input;
    out.id = p.integer("id");
    out.title = tr("ملف المعتمر ") + p.text("file_no");
    input.name = p.text("name");
    input.nameEn = p.text("name_en");
    input.birthDate = p.text("birth_date");
    input.nationality = p.text("nationality");
    input.idNo = p.text("id_no");
    input.passportNo = p.text("passport_no");
    input.passportIssue = p.text("passport_issue");
    input.passportExpiry = p.text("passport_expiry");
    input.mobile = p.text("mobile");
    input.email = p.text("email");
    input.city = p.text("city");
    input.vaccineDate = p.text("vaccine_date");
    input.notes = p.text("notes");
    // These three are copied only when stored, so an empty column leaves the default in place:
    // "male", "national" and "husband".
    if (!p.text("gender").empty()) input.gender = p.text("gender");
    if (!p.text("id_type").empty()) input.idType = p.text("id_type");
    if (!p.text("mahram_relation").empty()) input.relation = p.text("mahram_relation");
    // Kept as text because agentChoices uses the agent's id as text for its keys, and the two must
    // match for the current agent to be selected.
    input.agent = p.text("agent_id");
    if (const auto m = p.optionalInteger("mahram_id"); m && *m > 0) input.mahramId = m;
    input.mahramName = load.mahramName;
    input.documents = load.documents;
    return out;
}

std::vector<std::pair<std::string, std::string>> PilgrimEditorState::agentChoices(const PilgrimEditorLoad& load) {
    std::vector<std::pair<std::string, std::string>> agents = {{"", "— مباشر —"}};
    for (const Row& a : load.agents) agents.emplace_back(a.text("id"), a.text("name"));
    return agents;
}

// Decided by the id, not the name: a chosen mahram whose row is gone shows the caption with an
// empty name.
std::string PilgrimEditorState::mahramText(const PilgrimInput& input) {
    return input.mahramId ? tr("المحرم: ") + input.mahramName : tr("المحرم (إن وُجد)");
}

// Id and name change together, so the name of an earlier choice cannot remain beside a new id.
void PilgrimEditorState::chooseMahram(PilgrimInput& input, const std::optional<Row>& pilgrim) {
    input.mahramId = pilgrim ? pilgrim->optionalInteger("id") : std::nullopt;
    input.mahramName = pilgrim ? pilgrim->text("name") : std::string();
}

// `on` is the state before the click, so true means the document is present and must go. This
// writes at once, apart from save, and so needs a pilgrim that already has an id.
void PilgrimEditorState::toggleDocument(const UmrahContext& context, std::int64_t pilgrimId, const std::string& kind, bool on) {
    PilgrimRepository repo(context);
    if (on) repo.removePilgrimDocument(pilgrimId, kind);
    else repo.addPilgrimDocument(pilgrimId, kind);
}

// Uses the same meaning of `on` as toggleDocument. Being a separate step, it leaves the checklist
// as it was when the write throws.
void PilgrimEditorState::documentToggled(PilgrimInput& input, const std::string& kind, bool on) {
    if (on) input.documents.erase(kind);
    else input.documents.insert(kind);
}

// The keys must match the names savePilgrim reads. Values go out as typed, since trimming and
// normalizing happen there. The documents are left out because toggleDocument writes them, and
// mahramName because it is for display only.
UmrahInput PilgrimEditorState::values(const PilgrimInput& input) {
    return {{"name", input.name},
            {"name_en", input.nameEn},
            {"gender", input.gender},
            {"birth_date", input.birthDate},
            {"nationality", input.nationality},
            {"id_type", input.idType},
            {"id_no", input.idNo},
            {"passport_no", input.passportNo},
            {"passport_issue", input.passportIssue},
            {"passport_expiry", input.passportExpiry},
            {"mobile", input.mobile},
            {"email", input.email},
            {"city", input.city},
            {"mahram_id", Value(input.mahramId)},
            {"mahram_relation", input.relation},
            {"vaccine_date", input.vaccineDate},
            {"agent_id", input.agent},
            {"notes", input.notes}};
}

std::int64_t PilgrimEditorState::save(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id) {
    return PilgrimRepository(context).savePilgrim(values, id);
}

}  // namespace tesvar
