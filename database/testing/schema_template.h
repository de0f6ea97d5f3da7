#pragma once
// A company file holding the program's whole schema, as ensureSchema makes it on an empty file, made once per
// test program: copySchemaTemplate(path) puts a copy of it at path, before the test opens its file there. The
// test still runs ensureSchema on its own file (one read on a current file), and a test of building the schema
// itself starts from an empty file instead.

#include <filesystem>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"

namespace tesvar::testing {

inline const std::filesystem::path& schemaTemplateFile() {
    static TempFolder folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = folder.path() / "schema.db";
        LocalDatabase db(path.string());
        db.open();
        ensureSchema(db);
        db.close();
        return path;
    }();
    return file;
}

inline void copySchemaTemplate(const std::string& path) {
    std::filesystem::copy_file(schemaTemplateFile(), path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tesvar::testing
