#include <gtest/gtest.h>

#include "core/testing/child_processes.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/secrets/data_protection.h"
#include "core/secrets/secret_store.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;
using testing::TestHome;

unsigned secretStoreModeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

class FileStoreTest : public ::testing::Test {
protected:
    TestHome home;
    fs::path folder = home.app() / "secrets";
    std::shared_ptr<DataProtection> protection =
        std::make_shared<DataProtection>(home.app() / "user.key", "linux:e3b0c44298fc1c149afbf4c8996fb924");
    FileSecretStore store{folder, protection};

    std::vector<std::uint8_t> fileBytes(std::string_view key) { return *readFileBytes(folder / secretFileName(key)); }
};

TEST(SecretFileNames, UrlSafeBase64WithoutPadding) {
    EXPECT_EQ(secretFileName("gdrive.client_secret"), "Z2RyaXZlLmNsaWVudF9zZWNyZXQ.bin");
    EXPECT_EQ(secretFileName("a"), "YQ.bin");        // "YQ==" loses its padding
    EXPECT_EQ(secretFileName("\xfb\xff"), "-_8.bin");  // "+" and "/" become "-" and "_"
}

TEST_F(FileStoreTest, WritesReadsReplacesAndDeletes) {
    EXPECT_FALSE(store.readSecret("gdrive.client_secret"));
    store.deleteSecret("gdrive.client_secret");  // nothing to delete: no error
    store.writeSecret("gdrive.client_secret", "first");
    store.writeSecret("gdrive.client_secret", "كلمة سرّ ثانية");
    EXPECT_EQ(store.readSecret("gdrive.client_secret"), std::optional<std::string>("كلمة سرّ ثانية"));
    EXPECT_TRUE(fs::exists(folder / "Z2RyaXZlLmNsaWVudF9zZWNyZXQ.bin"));
    EXPECT_EQ(secretStoreModeOf(folder), 0700u);
    EXPECT_EQ(secretStoreModeOf(folder / "Z2RyaXZlLmNsaWVudF9zZWNyZXQ.bin"), 0600u);
    EXPECT_EQ(secretStoreModeOf(home.app() / "user.key"), 0600u);
    // The value is not in the file in the clear.
    const auto raw = fileBytes("gdrive.client_secret");
    const std::string rawText(raw.begin(), raw.end());
    EXPECT_EQ(rawText.find("ثانية"), std::string::npos);
    store.deleteSecret("gdrive.client_secret");
    EXPECT_FALSE(store.readSecret("gdrive.client_secret"));
    EXPECT_FALSE(fs::exists(folder / "Z2RyaXZlLmNsaWVudF9zZWNyZXQ.bin"));
}

TEST_F(FileStoreTest, TheEmptyValueIsStoredAndReadBack) {
    store.writeSecret("k", "");
    EXPECT_EQ(store.readSecret("k"), std::optional<std::string>(""));
}

TEST_F(FileStoreTest, DamagedTruncatedOrForeignFilesReadAsNone) {
    store.writeSecret("k", "value");
    const fs::path file = folder / secretFileName("k");
    const auto good = fileBytes("k");

    auto flipped = good;
    flipped[flipped.size() / 2] ^= 0x01;
    writeFileAtomically(file, flipped.data(), flipped.size());
    EXPECT_FALSE(store.readSecret("k"));

    writeFileAtomically(file, good.data(), 10);
    EXPECT_FALSE(store.readSecret("k"));
    writeFileAtomically(file, "");
    EXPECT_FALSE(store.readSecret("k"));

    // Copied onto another key's name: does not open as that key.
    writeFileAtomically(folder / secretFileName("other"), good.data(), good.size());
    EXPECT_FALSE(store.readSecret("other"));

    // The same folder on another machine (another identifier) does not open.
    writeFileAtomically(file, good.data(), good.size());
    EXPECT_EQ(store.readSecret("k"), std::optional<std::string>("value"));
    FileSecretStore elsewhere(folder, std::make_shared<DataProtection>(home.app() / "user.key", "linux:another-machine"));
    EXPECT_FALSE(elsewhere.readSecret("k"));
    // And with another user's key file.
    FileSecretStore otherUser(folder, std::make_shared<DataProtection>(home.app() / "other.key", "linux:e3b0c44298fc1c149afbf4c8996fb924"));
    otherUser.writeSecret("own", "x");  // creates that user's key
    EXPECT_FALSE(otherUser.readSecret("k"));
}

TEST_F(FileStoreTest, AFailedWriteKeepsTheEarlierValue) {
    store.writeSecret("k", "precious");
    // A key file that is damaged refuses to protect instead of silently making a new key.
    const auto key = *readFileBytes(home.app() / "user.key");
    writeFileAtomically(home.app() / "user.key", "short");
    try {
        store.writeSecret("k", "new");
        FAIL() << "write succeeded with a damaged key";
    } catch (const SecretStoreException& e) {
        EXPECT_STREQ(e.what(), "تعذّر الوصول إلى مخزن الأسرار على الجهاز (DPAPI)");
    }
    writeFileAtomically(home.app() / "user.key", key.data(), key.size());
    EXPECT_EQ(store.readSecret("k"), std::optional<std::string>("precious"));
    // An entry that exists but does not open is not replaced by a fresh value.
    auto flipped = fileBytes("k");
    flipped.back() ^= 1;
    writeFileAtomically(folder / secretFileName("k"), flipped.data(), flipped.size());
    EXPECT_THROW(store.readOrCreateSecret("k", [] { return std::string("fresh"); }), SecretStoreException);
    EXPECT_EQ(fileBytes("k"), flipped);
}

TEST_F(FileStoreTest, ReadOrCreateGivesEveryThreadTheSameValue) {
    std::vector<std::thread> threads;
    std::vector<std::string> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = store.readOrCreateSecret("vault", [i] { return "v" + std::to_string(i); }); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(store.readSecret("vault"), std::optional<std::string>(seen[0]));
}

TEST_F(FileStoreTest, TwoProgramsCreatingOneSecretAgree) {
    const std::string all = testing::answersOfChildren(3, [&](int i) {
        FileSecretStore own(folder, protection);
        return own.readOrCreateSecret("vault.key.v2", [i] { return "key-" + std::to_string(i); });
    });
    const std::string stored = *store.readSecret("vault.key.v2");
    EXPECT_EQ(all, stored + "\n" + stored + "\n" + stored + "\n");
}

TEST(DataProtection, RefusesForeignAndChangedBytesWithTheDpapiText) {
    TestHome home;
    const DataProtection p(home.app() / "user.key", "linux:m1");
    EXPECT_THROW(p.unprotect(bytes("x")), SecretStoreException);  // no key file yet, and too short
    const auto sealed = p.protect(bytes("abc"), "ctx");
    EXPECT_EQ(p.unprotect(sealed, "ctx"), bytes("abc"));
    EXPECT_THROW(p.unprotect(sealed, "other"), SecretStoreException);
    EXPECT_THROW(p.unprotect({}), SecretStoreException);
    EXPECT_THROW(p.unprotect(bytes("TDP1 but far too short")), SecretStoreException);
    const DataProtection elsewhere(home.app() / "user.key", "linux:m2");
    try {
        elsewhere.unprotect(sealed, "ctx");
        FAIL();
    } catch (const SecretStoreException& e) {
        EXPECT_EQ(e.detail(), "DPAPI");
    }
    EXPECT_NE(p.protect(bytes("abc")), p.protect(bytes("abc")));  // fresh nonce
}

TEST(DataProtection, ATestRunWithoutItsOwnFolderNeverTouchesTheUsersKey) {
    testing::TempFolder user;
    testing::ScopedEnv home("HOME", user.path().string());
    testing::ScopedEnv noOverride("TESVAR_HOME", "");
    testing::ScopedEnv noXdg("XDG_DATA_HOME", "");
    const auto sealed = protectBytesForUser(bytes("x"));
    EXPECT_EQ(unprotectBytesForUser(sealed), bytes("x"));
    EXPECT_FALSE(fs::exists(user.path() / ".local" / "share" / "Tesvar" / "user.key"));
}

TEST(DeviceSecretStore, IsTheMemoryStoreUnderTheTestHarness) {
    TestHome home;
    ASSERT_TRUE(isTestRun());
    SecretStore& store = deviceSecretStore();
    EXPECT_NE(dynamic_cast<MemorySecretStore*>(&store), nullptr);
    store.writeSecret("bnpl.TABBY_KEY", "sk_test");
    EXPECT_EQ(store.readSecret("bnpl.TABBY_KEY"), std::optional<std::string>("sk_test"));
    store.deleteSecret("bnpl.TABBY_KEY");
    EXPECT_FALSE(store.readSecret("bnpl.TABBY_KEY"));
    EXPECT_FALSE(fs::exists(home.app() / "secrets"));
    EXPECT_FALSE(fs::exists(home.app() / "user.key"));
}

}  // namespace
}  // namespace tesvar
