// The server client over TLS against a loopback HTTPS listener whose certificate this computer does not
// trust, and then does; and the data server itself serving HTTPS with a certificate the tests' authority
// signed. The data server has its own listener (not cpp-httplib), so it takes the shared test certificates
// as files rather than standing on the common loopback fake.

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/errors/errors.h"
#include "core/testing/loopback_https_service.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_certificates.h"
#include "database/gateway/server_database.h"
#include "dataserver/data_server.h"

namespace tesvar {
namespace {

// A listener that answers the client's ping and nothing else.
class PingService : public testing::LoopbackHttpsService {
public:
    explicit PingService(const std::filesystem::path& folder) : LoopbackHttpsService(folder, "ping service") {
        server().Get("/api/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        start();
    }
    ~PingService() override { stop(); }
};

TEST(ServerDatabaseTls, CertificateIsCheckedAndAnUntrustedOneIsNamed) {
    testing::TempFolder folder;
    PingService service(folder.path());
    {
        ServerDatabase untrusted(service.baseUrl(), "k", "acme");
        EXPECT_EQ(untrusted.connectionProblem().value_or(""),
                  "شهادة الخادم 127.0.0.1 لم تُقبل على هذا الجهاز — تحقّق أنّ تاريخ الجهاز وساعته صحيحان، وأنّ برنامج حمايةٍ لا يعترض الاتصال");
        EXPECT_THROW(untrusted.fetchStatus(), ServerUnreachableException);

        ServerDatabase trusted(service.baseUrl(), "k", "acme", {.caFile = service.caFile()});
        EXPECT_EQ(trusted.connectionProblem(), std::nullopt);
    }  // the clients close their kept-alive connections before the listener stops
}

TEST(ServerDatabaseTls, DataServerSpeaksHttpsWithItsCertificate) {
    testing::TempFolder folder;
    const testing::TestCertificates certificates = testing::makeTestCertificates(folder.path());
    dataserver::DataServerConfig config;
    config.dataFolder = folder.file("data");
    config.keys = {{"acme", dataserver::keyDigestHex("k"), dataserver::SchemaRight::any}};
    config.tlsCertFile = certificates.certFile;
    config.tlsKeyFile = certificates.keyFile;
    config.log = false;
    dataserver::DataServer server(config);
    const int port = server.start("127.0.0.1", 0);
    {
        ServerDatabase db("https://127.0.0.1:" + std::to_string(port), "k", "acme", {.caFile = certificates.caFile});
        db.execute("CREATE TABLE t (v)");
        db.execute("INSERT INTO t VALUES (1)");
        EXPECT_EQ(queryInt(db, "SELECT v FROM t"), 1);
    }
    server.stop();
}

}  // namespace
}  // namespace tesvar
