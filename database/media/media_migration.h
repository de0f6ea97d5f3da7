#pragma once
// Moves pictures that older databases kept as plain file paths (item pictures beside the database file, the
// company logo, template logos and backgrounds, radiology images) or as a Base64 copy in app_meta into the
// media store, rewrites the references to stored names in one batch, and archives the old item pictures
// folder. Runs once per gateway per process, in the background after the home shell opens.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"

namespace tesvar {

class DataGateway;

struct MediaMigrationResult {
    MediaMigrationReport report;
    // The stored name the company logo got, when it changed.
    std::optional<std::string> newLogoName;
};

// One run. Raises only when the first read of media_files or the batch of rewrites fails; every
// per-picture failure is absorbed. `listPrintTemplates` refreshes the template store's local copies (its
// errors are ignored).
MediaMigrationResult runMediaMigration(DataGateway& gateway, const DatabaseLocation& location,
                                       const std::function<void()>& listPrintTemplates = {});

// The run for a gateway that has not had one in this process; none at once when one already started.
std::optional<MediaMigrationResult> runMediaMigrationOnce(const std::shared_ptr<DataGateway>& gateway,
                                                          const DatabaseLocation& location,
                                                          const std::function<void()>& listPrintTemplates = {});

}  // namespace tesvar
