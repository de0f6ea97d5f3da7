// The server client over TLS against a loopback HTTPS listener whose certificate this computer does not
// trust, and then does.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <thread>

#include "database/gateway/server_database.h"
#include "core/testing/temp_folder.h"
#include "dataserver/data_server.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for 127.0.0.1, written as PEM files.
void writeSelfSigned(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* c = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(c, cert);
    std::fclose(c);
    FILE* k = std::fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(ServerDatabaseTls, CertificateIsCheckedAndAnUntrustedOneIsNamed) {
    testing::TempFolder folder;
    const std::string certPath = folder.file("cert.pem"), keyPath = folder.file("key.pem");
    writeSelfSigned(certPath, keyPath);
    httplib::SSLServer server(certPath.c_str(), keyPath.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/api/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    const std::string url = "https://127.0.0.1:" + std::to_string(port);

    {
        ServerDatabase untrusted(url, "k", "acme");
        EXPECT_EQ(untrusted.connectionProblem().value_or(""),
                  "شهادة الخادم 127.0.0.1 لم تُقبل على هذا الجهاز — تحقّق أنّ تاريخ الجهاز وساعته صحيحان، وأنّ برنامج حمايةٍ لا يعترض الاتصال");
        EXPECT_THROW(untrusted.fetchStatus(), ServerUnreachableException);

        ServerDatabase trusted(url, "k", "acme", {.caFile = certPath});
        EXPECT_EQ(trusted.connectionProblem(), std::nullopt);
    }  // the clients close their kept-alive connections before the listener stops

    server.stop();
    serving.join();
}

TEST(ServerDatabaseTls, DataServerSpeaksHttpsWithItsCertificate) {
    testing::TempFolder folder;
    const std::string certPath = folder.file("cert.pem"), keyPath = folder.file("key.pem");
    writeSelfSigned(certPath, keyPath);
    dataserver::DataServerConfig config;
    config.dataFolder = folder.file("data");
    config.keys = {{"acme", dataserver::keyDigestHex("k")}};
    config.tlsCertFile = certPath;
    config.tlsKeyFile = keyPath;
    config.log = false;
    dataserver::DataServer server(config);
    const int port = server.start("127.0.0.1", 0);
    {
        ServerDatabase db("https://127.0.0.1:" + std::to_string(port), "k", "acme", {.caFile = certPath});
        db.execute("CREATE TABLE t (v)");
        db.execute("INSERT INTO t VALUES (1)");
        EXPECT_EQ(queryInt(db, "SELECT v FROM t"), 1);
    }
    server.stop();
}

}  // namespace
}  // namespace tesvar
