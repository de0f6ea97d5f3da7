#pragma once
// The print templates of the open company, in the table print_templates: listing (with the media the
// templates name fetched into the local cache), the starters a company receives once, the choice of the
// template a document prints with, saving with one default per kind and paper family, and deleting.
//
// Saving and deleting change what every tax invoice of the company shows, so both re-test settings.edit
// here, whatever screen called them. Seeding the starters runs for every user: it only adds what is due.
// Each write is one transaction; the starter check counts again inside it, so two devices opening an empty
// shared file at once get the seven starters once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "printing/templates/print_template.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kStartersAddedKey = "print.starters_added";

// A template row as a record: options that are not a JSON object give the kind's defaults alone, an
// unknown paper gives a4, a null kind "invoice"; an older design key is upgraded in memory.
PrintTemplate readPrintTemplateRow(const Row& row);
// name, kind, paper, options (JSON text), is_default (1 or 0), updated_at; never the id.
ValueMap printTemplateToRow(const PrintTemplate& t);

// A stored media name (no "/", "\" or ":") to fetch into the local cache; file paths are left alone.
bool isMediaStoreName(std::string_view reference);

class PrintTemplateStore {
public:
    // Fetches one stored media name into the local cache; failures are the store's to ignore.
    using MediaFetch = std::function<void(std::string_view name)>;

    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. Without a fetch the names go
    // through cachedMediaPath of the gateway's media store.
    PrintTemplateStore(DataGateway* gateway, PermissionCheck hasPermission, MediaFetch fetch = {});

    // Ordered by kind, default first, name; each template's logo_path and ovl_bg_path fetched before return.
    std::vector<PrintTemplate> listPrintTemplates(std::optional<std::string> kind = std::nullopt);
    // Inserts the starters that are due; gives how many were inserted.
    int ensureStarterPrintTemplates();
    // A copy of the template to print with, or a new unsaved one when the kind has none.
    PrintTemplate defaultPrintTemplate(std::string_view kind, bool thermal = false);
    // Inserts or updates the row, keeps one default per kind and family, sets and gives the id. Refused
    // without settings.edit with kNoSettingsEditRight (ValidationError), nothing written.
    std::int64_t savePrintTemplate(PrintTemplate& t);
    // Refused without settings.edit; the other rows keep their flags.
    void deletePrintTemplate(std::int64_t id);

private:
    void requireEditRight() const;
    std::int64_t saveWithoutCheck(PrintTemplate& t);
    void prefetch(const std::vector<PrintTemplate>& templates);

    DataGateway* gateway_;
    PermissionCheck hasPermission_;
    MediaFetch fetch_;
};

// The label templates of the label printing screen, after the starters that are due have been added. Fails
// with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
std::vector<PrintTemplate> loadLabelTemplates(DataGateway* gateway, PermissionCheck hasPermission);

}  // namespace tesvar
