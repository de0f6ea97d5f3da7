#pragma once
// A real data server for tests: its own data folder, one registered company with a known key, listening on
// a free 127.0.0.1 port for the life of the object.

#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "dataserver/data_server.h"

namespace tesvar::testing {

class TestDataServer {
public:
    static constexpr const char* kCompany = "acme";
    static constexpr const char* kKey = "test-key-acme-0123456789";
    static constexpr const char* kOtherCompany = "other";
    static constexpr const char* kOtherKey = "test-key-other-9876543210";

    explicit TestDataServer(dataserver::DataServerConfig config = {}) {
        config.dataFolder = folder_.file("data");
        // Tests make scratch tables of their own beside the program's schema: these keys have every right the
        // authorizer allows (the program's own right is tested on servers of their own).
        config.keys = {{kCompany, dataserver::keyDigestHex(kKey), dataserver::SchemaRight::any},
                       {kOtherCompany, dataserver::keyDigestHex(kOtherKey), dataserver::SchemaRight::any}};
        config.log = false;
        server_ = std::make_unique<dataserver::DataServer>(std::move(config));
        port_ = server_->start("127.0.0.1", 0);
    }
    ~TestDataServer() { server_->stop(); }

    int port() const { return port_; }
    dataserver::DataServer& server() { return *server_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string companyFile(const std::string& company = kCompany) const { return folder_.file("data/" + company + ".db"); }
    std::string dataFolder() const { return folder_.file("data"); }

private:
    TempFolder folder_;
    std::unique_ptr<dataserver::DataServer> server_;
    int port_ = 0;
};

}  // namespace tesvar::testing
