#pragma once
// A company on the test data server that starts with the program's whole schema, as ensureSchema leaves it
// through a data server (the feed's triggers included): the file is made so once per test program, on a server
// of its own, and each test's server gets a copy of it. A test then still runs ensureSchema through its server
// (one read on a current file); building the schema through the server is what the schema tests check, on an
// empty company of their own.

#include <filesystem>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/data_server.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::testing {

inline const std::filesystem::path& programSchemaCompanyFile() {
    static TempFolder folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = folder.path() / "company.db";
        {
            TestDataServer server;
            ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
            ensureSchema(direct);
            server.server().stop();
            // The server keeps its file open in WAL mode: the file and its log together are the company.
            for (const char* suffix : {"", "-wal"})
                if (std::filesystem::exists(server.companyFile() + suffix))
                    std::filesystem::copy_file(server.companyFile() + suffix, path.string() + suffix);
        }
        // The last connection to close moves the log into the file, so one file is the whole company.
        LocalDatabase whole(path.string());
        whole.open();
        whole.close();
        return path;
    }();
    return file;
}

// Gives the company of the server (before any request reaches it) the program's whole schema.
inline void startWithProgramSchema(const TestDataServer& server, const std::string& company = TestDataServer::kCompany) {
    std::filesystem::create_directories(server.dataFolder());
    std::filesystem::copy_file(programSchemaCompanyFile(), server.companyFile(company),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tesvar::testing
