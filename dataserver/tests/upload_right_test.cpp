// Who may put a whole file in a company's place on the data server: seeding an empty company and restoring
// over one are the owner's acts. A key marked "data" (a device that only reads and writes rows) is refused
// with a sentence, and the company's file stays byte for byte as it was. Against a real server on 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/data_server.h"

namespace tesvar::dataserver {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOwnerKey = "owner-key-acme-0123456789";
constexpr const char* kDataKey = "data-key-acme-0123456789";
constexpr const char* kDataKeyUploadRefused =
    "مفتاح هذا الجهاز للبيانات فقط: لا يرفع قاعدةً للمنشأة ولا يستعيد نسخةً فوقها — يفعل ذلك مالك المنشأة بمفتاحه";

class UploadRightTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataServerConfig config;
        config.dataFolder = folder.file("data");
        config.keys = {{"acme", keyDigestHex(kOwnerKey)}, {"acme", keyDigestHex(kDataKey), SchemaRight::none}};
        config.log = false;
        server = std::make_unique<DataServer>(std::move(config));
        port = server->start("127.0.0.1", 0);
    }
    void TearDown() override { server->stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    // A company file of the program's schema with one partner (a file with anything else is refused whatever
    // the key: that check has tests of its own).
    Bytes companyFile(const std::string& name, const std::string& partner) {
        const std::string path = folder.file(name);
        {
            LocalDatabase db(path);
            db.open();
            ensureSchema(db);
            db.execute("INSERT INTO partners (code, name, kind) VALUES ('C1', ?, 'customer')", {partner});
            db.close();
        }
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every file of the company on the server, as bytes.
    std::string companyBytes() const {
        std::string out;
        for (const char* side : {"", "-wal"}) {
            const fs::path p = folder.file("data/acme.db" + std::string(side));
            std::ifstream in(p, std::ios::binary);
            out += std::string(side) + ":" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return out;
    }

    testing::TempFolder folder;
    std::unique_ptr<DataServer> server;
    int port = 0;
};

TEST_F(UploadRightTest, ADataKeyNeitherSeedsNorRestoresAndTheCompanyFileStaysAsItWas) {
    const Bytes owners = companyFile("owners.db", "مؤسسة النور");
    const Bytes other = companyFile("other.db", "شركة الأفق");
    ServerDatabase data(url(), kDataKey, "acme");
    ServerDatabase owner(url(), kOwnerKey, "acme");

    // An empty company: a data key may not seed it, and it stays empty for the owner to seed.
    for (const char* path : {"/api/seed", "/api/restore"}) {
        SCOPED_TRACE(path);
        const std::string before = companyBytes();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        const auto res = client.Post(path, {{"x-api-key", kDataKey}, {"x-company", "acme"}},
                                     std::string(other.begin(), other.end()), "application/octet-stream");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(nlohmann::json::parse(res->body, nullptr, false).value("error", ""), kDataKeyUploadRefused);
        EXPECT_EQ(companyBytes(), before);
    }
    owner.uploadSeed(owners);
    EXPECT_EQ(queryScalar(owner, "SELECT name FROM partners WHERE code = 'C1'")->toText(), "مؤسسة النور");

    // A company in use: the data key's seed and restore are refused with the sentence, the file untouched.
    const std::string before = companyBytes();
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "seed");
        try {
            if (restore) data.uploadRestore(other);
            else data.uploadSeed(other);
            ADD_FAILURE() << "the data key replaced the company";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kDataKeyUploadRefused);
        }
        EXPECT_EQ(companyBytes(), before) << "the company file changed";
    }
    EXPECT_EQ(queryScalar(data, "SELECT name FROM partners WHERE code = 'C1'")->toText(), "مؤسسة النور");
    // The data key goes on working with rows; the owner may still restore.
    EXPECT_GT(data.execute("INSERT INTO partners (code, name, kind) VALUES ('C2', 'عميل', 'customer')"), 0);
    owner.uploadRestore(other);
    EXPECT_EQ(queryScalar(owner, "SELECT name FROM partners WHERE code = 'C1'")->toText(), "شركة الأفق");
}


// A company whose clinic or hotel a newer program upgraded is refused by the server's seed and restore with
// the sentence a device gives when it cannot open it, and the company on the server stays as it was: no
// device of this version could open what it would become.
TEST_F(UploadRightTest, ACompanyOfANewerClinicOrHotelIsNeitherSeededNorRestored) {
    ServerDatabase owner(url(), kOwnerKey, "acme");
    const Bytes current = companyFile("current.db", "مؤسسة النور");
    struct Case {
        const char* key;
        int version;
    };
    const Case cases[] = {{"clinic_schema_version", kClinicSchemaVersion + 1}, {"hotel_schema_version", kHotelSchemaVersion + 1}};
    auto newer = [&](const Case& c) {
        const std::string path = folder.file(std::string("newer-") + c.key + ".db");
        {
            LocalDatabase db(path);
            db.open();
            ensureSchema(db);
            db.execute("INSERT INTO partners (code, name, kind) VALUES ('C1', 'من نسخة أحدث', 'customer')");
            db.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)", {c.key, std::to_string(c.version)});
            db.close();
        }
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes file = newer(c);
        std::string before = companyBytes();
        try {
            owner.uploadSeed(file);
            ADD_FAILURE() << "seeded";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kNewerCompanyFile);
        }
        EXPECT_EQ(companyBytes(), before) << "the empty company changed";
    }
    owner.uploadSeed(current);
    const std::string before = companyBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            owner.uploadRestore(newer(c));
            ADD_FAILURE() << "restored";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kNewerCompanyFile);
        }
        EXPECT_EQ(companyBytes(), before) << "the company changed";
    }
    EXPECT_EQ(queryScalar(owner, "SELECT name FROM partners WHERE code = 'C1'")->toText(), "مؤسسة النور");
}

}  // namespace
}  // namespace tesvar::dataserver
