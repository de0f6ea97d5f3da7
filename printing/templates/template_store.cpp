/*
 * Keeps print templates in the database: turns rows into templates and back, adds the starters,
 * picks the template to print with and saves or deletes. Reading forgives damaged or older rows by
 * filling in defaults, and listing also fetches the pictures the templates refer to. Saving runs
 * in a transaction that also keeps the default flag unique within a kind and paper family. User
 * edits pass the permission check first, while starters are stored without it, so they appear
 * whoever opens the program.
 */
#include "printing/templates/template_store.h"

#include <set>
#include <sstream>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "database/schema/statement_builders.h"
#include "printing/templates/overlay_positions.h"
#include "printing/templates/template_presets.h"

namespace tesvar {

// Bad cells do not make the row unreadable: each falls back to a plain value. The stored options
// go over the kind's defaults, so a template saved before an option existed still carries it.
PrintTemplate readPrintTemplateRow(const Row& row) {
    TemplateOptions given = TemplateOptions::object();
    const Value& optionsCell = row["options"];
    const std::string text = optionsCell.isNull() ? std::string("{}") : optionsCell.toText();
    // The last argument turns exceptions off, so broken text gives a discarded value. Valid JSON
    // that is no object, such as "[1,2]", is ignored too, and the defaults alone remain.
    auto parsed = TemplateOptions::parse(text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) given = std::move(parsed);

    const Value& kindCell = row["kind"];
    const std::string kind = kindCell.isNull() ? std::string("invoice") : kindCell.toText();
    const Value& paperCell = row["paper"];
    const PaperSize paper = paperCell.isNull() ? PaperSize::a4 : parsePaperSize(paperCell.toText()).value_or(PaperSize::a4);

    PrintTemplate t = makePrintTemplate(row.text("name"), kind, paper, toBoolOrFalse(row["is_default"]), given);
    t.id = row.integer("id");
    // Must follow makePrintTemplate, since it reads "design" from the merged options and its
    // preset has to win over them.
    upgradeTemplateDesign(t);
    return t;
}

// Leaves the id out, as saving passes it separately, and stamps the current time on each call. The
// options are written whole, defaults included. dump() throws on text that is not valid UTF-8,
// which then stops a save before it writes.
ValueMap printTemplateToRow(const PrintTemplate& t) {
    const TemplateOptions& options = t.options.is_object() ? t.options : TemplateOptions::object();
    return {{"name", t.name},
            {"kind", t.kind},
            {"paper", std::string(paperSizeName(t.paper))},
            {"options", options.dump()},
            {"is_default", t.is_default ? 1 : 0},
            {"updated_at", nowIsoText()}};
}

// Tells a bare name from a file path: "logo.png" passes, while "img/logo.png" and "C:\logo.png" do
// not.
bool isMediaStoreName(std::string_view reference) {
    return !reference.empty() && reference.find_first_of("/\\:") == std::string_view::npos;
}

PrintTemplateStore::PrintTemplateStore(DataGateway* gateway, PermissionCheck hasPermission, MediaFetch fetch)
    : gateway_(&requireGateway(gateway)), hasPermission_(std::move(hasPermission)), fetch_(std::move(fetch)) {
    if (!fetch_) {
        // The callback captures the gateway pointer rather than this, so it does not depend on
        // where the store object lives. The gateway itself must outlive the store.
        DataGateway* g = gateway_;
        fetch_ = [g](std::string_view name) {
            MediaStore store(*g);
            cachedMediaPath(store, name);
        };
    }
}

// Fetches in turn, before the list is returned. Each picture has its own try block, so one failure
// does not stop the rest.
void PrintTemplateStore::prefetch(const std::vector<PrintTemplate>& templates) {
    for (const PrintTemplate& t : templates) {
        for (const char* key : {"logo_path", "ovl_bg_path"}) {
            const std::string ref = t.getOptionText(key);
            if (!isMediaStoreName(ref)) continue;
            try {
                fetch_(ref);
            } catch (...) {
                // A picture that cannot be fetched only leaves the preview without it.
            }
        }
    }
}

std::vector<PrintTemplate> PrintTemplateStore::listPrintTemplates(std::optional<std::string> kind) {
    std::string sql = "SELECT * FROM print_templates";
    Args args;
    if (kind) {
        sql += " WHERE kind = ?";
        args.emplace_back(*kind);
    }
    // defaultPrintTemplate relies on this order: wherever it takes the first match, defaults come
    // before others and names decide after that.
    sql += " ORDER BY kind, is_default DESC, name";
    std::vector<PrintTemplate> out;
    for (const Row& row : gateway_->query(sql, args)) out.push_back(readPrintTemplateRow(row));
    prefetch(out);
    return out;
}

namespace {

// A final newline adds no extra entry, and empty text gives an empty list.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace

// Returns how many templates were added: 7 on an empty table, then 0 on the next call. If all
// templates are deleted, the full set comes back, whatever the settings record says.
int PrintTemplateStore::ensureStarterPrintTemplates() {
    return gateway_->transaction([&] {
        // Counted inside the writing transaction: a second device waits for the first one's starters and
        // then finds them.
        const std::int64_t count = queryInt(*gateway_, "SELECT COUNT(*) FROM print_templates");
        std::vector<std::string> recorded;
        if (auto v = queryScalar(*gateway_, "SELECT v FROM settings WHERE k = ?", {std::string(kStartersAddedKey)}))
            recorded = splitLines(v->toText());
        const std::set<std::string> recordedSet(recorded.begin(), recorded.end());

        std::vector<PrintTemplate> due;
        std::vector<PrintTemplate> starters = starterPrintTemplates();
        if (count == 0) {
            due = std::move(starters);
        } else {
            std::set<std::string> names;
            for (const Row& r : gateway_->query("SELECT name FROM print_templates")) names.insert(r.text("name"));
            for (PrintTemplate& s : starters) {
                // With templates already present, only the two dot-matrix starters are offered.
                // The settings record makes that a single offer, so one that was deleted or
                // renamed later is not added again.
                if (s.name != kDotMatrixStarter && s.name != kPrePrintedStarter) continue;
                if (recordedSet.count(s.name) || names.count(s.name)) continue;
                due.push_back(std::move(s));
            }
        }
        for (PrintTemplate& s : due) {
            // Positions have to be filled in before the save, which writes the options as they
            // stand.
            if (s.getOptionBool("pre_printed")) seedOverlayPositions(s);
            saveWithoutCheck(s);
        }
        // Written even when nothing was due, so the offer counts as made. If just one name was
        // recorded, both are appended and one appears twice, which the set absorbs on reading.
        if (!(recordedSet.count(std::string(kDotMatrixStarter)) && recordedSet.count(std::string(kPrePrintedStarter)))) {
            std::vector<std::string> lines = recorded;
            lines.emplace_back(kDotMatrixStarter);
            lines.emplace_back(kPrePrintedStarter);
            std::string joined;
            for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
            gateway_->execute("DELETE FROM settings WHERE k = ?", {std::string(kStartersAddedKey)});
            gateway_->execute("INSERT INTO settings (k, v) VALUES (?, ?)", {std::string(kStartersAddedKey), joined});
        }
        return static_cast<int>(due.size());
    });
}

// Prefers a default on the reference paper, then another default of the family, then the reference
// paper, then the first in the family. A default on thermal58 therefore beats a plain thermal80.
// With no stored template of the kind, an unsaved one without an id is returned.
PrintTemplate PrintTemplateStore::defaultPrintTemplate(std::string_view kind, bool thermal) {
    const std::vector<PrintTemplate> all = listPrintTemplates(std::string(kind));
    if (all.empty()) {
        PrintTemplate t = makePrintTemplate("قالب " + templateKindTitle(kind), std::string(kind),
                                            thermal ? PaperSize::thermal80 : PaperSize::a4);
        return t;
    }
    std::vector<const PrintTemplate*> family;
    // Labels are excluded explicitly, or they would count as page paper when thermal is false.
    for (const PrintTemplate& t : all)
        if (t.paper != PaperSize::label && isThermalPaper(t.paper) == thermal) family.push_back(&t);
    const PaperSize reference = thermal ? PaperSize::thermal80 : PaperSize::a4;
    auto first = [](const std::vector<const PrintTemplate*>& list, auto&& pred) -> const PrintTemplate* {
        for (const PrintTemplate* t : list)
            if (pred(*t)) return t;
        return nullptr;
    };
    auto any = [](const PrintTemplate&) { return true; };
    auto isDefault = [](const PrintTemplate& t) { return t.is_default; };
    auto onReference = [&](const PrintTemplate& t) { return t.paper == reference; };
    auto defaultOnReference = [&](const PrintTemplate& t) { return t.is_default && t.paper == reference; };

    const PrintTemplate* chosen = nullptr;
    if (!family.empty()) {
        if (first(family, isDefault)) {
            chosen = first(family, defaultOnReference);
            if (!chosen) chosen = first(family, isDefault);
        } else {
            chosen = first(family, onReference);
            if (!chosen) chosen = family.front();
        }
    } else {
        // Reached when the kind has templates but none in the wanted family, for example only A4
        // when a receipt is asked for. Any default, or else the first template, is used.
        std::vector<const PrintTemplate*> every;
        for (const PrintTemplate& t : all) every.push_back(&t);
        chosen = first(every, isDefault);
        if (!chosen) chosen = first(every, any);
    }
    // The chosen pointer refers into the local list, so the result must be a copy.
    return copyPrintTemplate(*chosen);
}

// A store made without a permission callback refuses edits.
void PrintTemplateStore::requireEditRight() const {
    if (!hasPermission_ || !hasPermission_("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
}

// Updates when an id is set and inserts otherwise, then sets t.id. Callers must have settled the
// right to write.
std::int64_t PrintTemplateStore::saveWithoutCheck(PrintTemplate& t) {
    return gateway_->transaction([&] {
        const ValueMap row = printTemplateToRow(t);
        std::int64_t id = t.id.value_or(0);
        bool updated = false;
        if (id != 0) {
            const SqlStatement s = buildUpdateStatement("print_templates", row, "id = ?", {id});
            updated = gateway_->execute(s.sql, s.args) > 0;
        }
        // A template whose row another device deleted meanwhile is stored again as a new row rather than
        // reported saved with nothing written.
        if (!updated) {
            const SqlStatement s = buildInsertStatement("print_templates", row);
            id = gateway_->execute(s.sql, s.args);
        }
        // Runs after the insert because the new id is needed to spare this row. Saving a default
        // thermal80 invoice clears the flag on other thermal80 and thermal58 invoices and leaves
        // the A4 default alone.
        if (t.is_default) {
            const std::vector<PaperSize> papers = familyPapers(paperFamily(t.paper));
            std::string sql = "UPDATE print_templates SET is_default = 0 WHERE kind = ? AND id <> ? AND paper IN (";
            Args args{t.kind, id};
            for (std::size_t i = 0; i < papers.size(); ++i) {
                sql += i ? ", ?" : "?";
                args.emplace_back(std::string(paperSizeName(papers[i])));
            }
            sql += ")";
            gateway_->execute(sql, args);
        }
        t.id = id;
        return id;
    });
}

std::int64_t PrintTemplateStore::savePrintTemplate(PrintTemplate& t) {
    requireEditRight();
    // saveWithoutCheck sets the id inside the transaction, so a failure on commit could leave an
    // id that was rolled back.
    const auto before = t.id;
    try {
        return saveWithoutCheck(t);
    } catch (...) {
        t.id = before;  // nothing was stored: the record keeps the id it had
        throw;
    }
}

// Deleting a default promotes no other template; defaultPrintTemplate copes through its fallbacks.
void PrintTemplateStore::deletePrintTemplate(std::int64_t id) {
    requireEditRight();
    gateway_->execute("DELETE FROM print_templates WHERE id = ?", {id});
}

// Starters are added first, so an empty database already yields the label ones. Neither call
// consults the permission callback.
std::vector<PrintTemplate> loadLabelTemplates(DataGateway* gateway, PermissionCheck hasPermission) {
    PrintTemplateStore store(gateway, std::move(hasPermission));
    store.ensureStarterPrintTemplates();
    return store.listPrintTemplates("label");
}

}  // namespace tesvar
