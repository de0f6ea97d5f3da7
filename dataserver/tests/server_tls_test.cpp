// The server client over TLS against a loopback HTTPS listener whose certificate this computer does not
// trust, and then does; and the data server itself serving HTTPS with a certificate the tests' authority
// signed. The data server has its own listener (not cpp-httplib), so it takes the shared test certificates
// as files rather than standing on the common loopback fake.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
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
                  "شهادة الخادم 127.0.0.1 لم تصدر عن جهةٍ يثق بها هذا الجهاز — أضِف شهادة الجهة التي أصدرتها إلى شهادات النظام على الجهاز كما يشرح دليل خادم البيانات");
        EXPECT_THROW(untrusted.fetchStatus(), ServerUnreachableException);

        ServerDatabase trusted(service.baseUrl(), "k", "acme", {.caFile = service.caFile()});
        EXPECT_EQ(trusted.connectionProblem(), std::nullopt);
    }  // the clients close their kept-alive connections before the listener stops
}

// The data server with a certificate a device refuses, for each of the reasons a device meets: the sentence
// names the reason and what to mend (the authority, the address, the certificate, the clock), and the one
// accepted certificate connects.
TEST(ServerDatabaseTls, ARefusedCertificateIsRefusedForItsReason) {
    struct Case {
        const char* what;
        testing::ServerCertificateShape shape;
        bool trusted;  // the device trusts the authority that signed it
        const char* sentence;  // empty: it connects
    };
    const long day = 24 * 3600;
    const Case cases[] = {
        {"accepted", {}, true, ""},
        {"untrusted issuer", {}, false,
         "شهادة الخادم 127.0.0.1 لم تصدر عن جهةٍ يثق بها هذا الجهاز — أضِف شهادة الجهة التي أصدرتها إلى شهادات النظام على الجهاز كما يشرح دليل خادم البيانات"},
        {"another name", {.names = "DNS:books.tesvar.invalid"}, true,
         "شهادة الخادم صادرةٌ لاسمٍ غير 127.0.0.1 — اكتب في «رابط الاتصال» اسم الخادم كما تذكره شهادته، أو اطلب شهادةً لهذا الاسم"},
        {"expired", {.validFrom = -30 * day, .validUntil = -day}, true,
         "شهادة الخادم 127.0.0.1 انتهت صلاحيتها — جدّد شهادة الخادم، أو صحّح تاريخ الجهاز إن كان متقدّماً"},
        {"not yet valid", {.validFrom = day, .validUntil = 30 * day}, true,
         "شهادة الخادم 127.0.0.1 لم يبدأ سريانها بحسب تاريخ هذا الجهاز — تحقّق أنّ تاريخ الجهاز وساعته صحيحان"},
    };
    testing::TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path files = folder.path() / ("case" + std::to_string(++n));
        std::filesystem::create_directories(files / "other");
        const testing::TestCertificates certificates = testing::makeTestCertificates(files, c.shape);
        // Another authority: the device's store lacks the one that signed the server's certificate.
        const testing::TestCertificates other = testing::makeTestCertificates(files / "other");
        dataserver::DataServerConfig config;
        config.dataFolder = (files / "data").string();
        config.keys = {{"acme", dataserver::keyDigestHex("k"), dataserver::SchemaRight::any}};
        config.tlsCertFile = certificates.certFile;
        config.tlsKeyFile = certificates.keyFile;
        config.log = false;
        dataserver::DataServer server(config);
        const int port = server.start("127.0.0.1", 0);
        {
            ServerDatabase db("https://127.0.0.1:" + std::to_string(port), "k", "acme",
                              {.caFile = c.trusted ? certificates.caFile : other.caFile});
            EXPECT_EQ(db.connectionProblem().value_or(""), c.sentence) << c.what;
        }
        server.stop();
    }
}

// An https link to the data server as installed, which speaks plain HTTP: the sentence says the server speaks
// no TLS at that address, not that the device's clock may be wrong; the same server by its http link answers.
TEST(ServerDatabaseTls, AnHttpsLinkToAPlainServerSaysItSpeaksNoTls) {
    testing::TempFolder folder;
    const testing::TestCertificates certificates = testing::makeTestCertificates(folder.path());
    dataserver::DataServerConfig config;
    config.dataFolder = folder.file("data");
    config.keys = {{"acme", dataserver::keyDigestHex("k"), dataserver::SchemaRight::any}};
    config.log = false;
    dataserver::DataServer server(config);
    const int port = server.start("127.0.0.1", 0);
    {
        for (const std::string& trusting : {std::string(), certificates.caFile}) {
            ServerDatabase db("https://127.0.0.1:" + std::to_string(port), "k", "acme", {.caFile = trusting});
            EXPECT_EQ(db.connectionProblem().value_or(""),
                      "الخادم 127.0.0.1 لا يتكلّم TLS على هذا العنوان (يردّ دون تشفير) — أعطِ الخادم شهادته كما يشرح دليل خادم البيانات، أو صحّح «رابط الاتصال»");
            EXPECT_THROW(db.fetchStatus(), ServerUnreachableException);
        }
        ServerDatabase plain("http://127.0.0.1:" + std::to_string(port), "k", "acme");
        EXPECT_EQ(plain.connectionProblem(), std::nullopt);
    }
    server.stop();
}

// A TLS hello to the plain server is answered in plain HTTP at once, whatever the hello holds: a hello with no
// line end in it (as a newer TLS library's can be) once waited for a request head it never ended and met the
// end of the connection with no reply, which the client's TLS library told as an unexpected end, not as a
// server that speaks no TLS.
TEST(ServerDatabaseTls, APlainServerAnswersATlsHelloInPlainHttp) {
    testing::TempFolder folder;
    dataserver::DataServerConfig config;
    config.dataFolder = folder.file("data");
    config.keys = {{"acme", dataserver::keyDigestHex("k"), dataserver::SchemaRight::any}};
    config.log = false;
    dataserver::DataServer server(config);
    const int port = server.start("127.0.0.1", 0);
    for (const std::size_t size : {std::size_t(300), std::size_t(1800)}) {
        std::string hello = {char(0x16), char(0x03), char(0x01), char((size - 5) >> 8), char((size - 5) & 0xff), char(0x01)};
        for (std::size_t i = hello.size(); i < size; ++i) hello.push_back(char('A' + i % 26));  // no line end
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
        std::string reply;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << size << ": " << reply;
        EXPECT_NE(reply.find("speaks plain HTTP"), std::string::npos) << size << ": " << reply;
    }
    server.stop();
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
