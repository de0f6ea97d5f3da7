#pragma once
// The states of the pilgrims register and of the pilgrim editor, without any window: the search and its
// newest load, the rows as drawn, the editor's opening read, its fields filled from the file, the agent and
// mahram texts, the documents checklist and the values the save writes. Reads and writes are plain functions
// of a context that the screen runs on a worker.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "ui/widgets/state/latest_load.h"
#include "umrah/common/umrah_context.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

// One pilgrim row as drawn: its icon by gender, title and subtitle.
struct PilgrimRowView {
    std::int64_t id = 0;
    std::string icon;
    std::string title;
    std::string subtitle;
};

class PilgrimsScreenState {
public:
    using ContextSource = std::function<UmrahContext()>;
    explicit PilgrimsScreenState(ContextSource contextFor);

    static constexpr std::string_view kEmptyTitle = "المعتمرون — 0";

    bool mayEdit() const { return mayEdit_; }
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    static Rows load(const UmrahContext& context, const std::string& text);
    // False when a newer load overtook this one; a failed load (none) keeps the rows.
    bool applyLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows);
    int loadsShown() const { return loadsShown_; }
    const Rows& rows() const { return rows_; }
    std::string titleText() const;
    std::vector<PilgrimRowView> rowViews() const;
    // The pilgrim a row opens: none without umrah.pilgrims or outside the rows.
    std::optional<std::int64_t> editableAt(std::size_t index) const;

    UmrahContext context() const { return contextFor_(); }
    const ContextSource& contextSource() const { return contextFor_; }

private:
    ContextSource contextFor_;
    bool mayEdit_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    Rows rows_;
};

// What the editor reads before it opens.
struct PilgrimEditorLoad {
    std::optional<Row> pilgrim;
    Rows agents;
    std::set<std::string> documents;
    std::string mahramName;
};

// The editor's fields, as typed.
struct PilgrimInput {
    std::string name, nameEn, birthDate, nationality, idNo, passportNo, passportIssue, passportExpiry, mobile, email,
        city, vaccineDate, notes;
    std::string gender = "male", idType = "national", relation = "husband", agent;
    std::optional<std::int64_t> mahramId;
    std::string mahramName;
    std::set<std::string> documents;
};

// The editor opened over a load: the pilgrim's id (none for a new one), the window title (the Arabic
// "معتمر جديد" for a new one, translated by the view) and the fields.
struct PilgrimEditorStart {
    std::optional<std::int64_t> id;
    std::string title;
    PilgrimInput input;
};

struct PilgrimEditorState {
    static constexpr std::string_view kNewTitle = "معتمر جديد";

    // The pilgrim (when given), the active agents, its received documents and its mahram's name.
    static PilgrimEditorLoad load(const UmrahContext& context, std::optional<std::int64_t> pilgrimId);
    static PilgrimEditorStart start(const PilgrimEditorLoad& load);
    // "" for direct, then each active agent.
    static std::vector<std::pair<std::string, std::string>> agentChoices(const PilgrimEditorLoad& load);
    // "المحرم: name", or the invitation to choose one.
    static std::string mahramText(const PilgrimInput& input);
    // The mahram picked (a row) or cleared (none).
    static void chooseMahram(PilgrimInput& input, const std::optional<Row>& pilgrim);
    // A document chip clicked while it showed `on`: the write removes or adds the kind.
    static void toggleDocument(const UmrahContext& context, std::int64_t pilgrimId, const std::string& kind, bool on);
    // After the write succeeded: the input follows.
    static void documentToggled(PilgrimInput& input, const std::string& kind, bool on);
    static UmrahInput values(const PilgrimInput& input);
    static std::int64_t save(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id);
};

}  // namespace tesvar
