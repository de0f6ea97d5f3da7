// The backup file: its layout against the fixed format, damaged and hostile files, and a second,
// independent implementation (Python's hashlib, zlib and cryptography) on either side.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "company/backup/backup_file.h"
#include "core/secrets/crypto.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A string literal converts to string_view up to its first zero byte, so a zero byte that belongs
// to the data has to be added to a std::string first, as sampleDatabase and the "7 bytes" case do.
BackupBytes bytesOf(std::string_view s) { return BackupBytes(s.begin(), s.end()); }

BackupBytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return BackupBytes(std::istreambuf_iterator<char>(in), {});
}

// The stream flushes and closes when it goes out of scope, so the bytes are in the file before the
// caller hands its path to the packer.
void writeAll(const fs::path& p, const BackupBytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A database-sized text with some structure, so gzip has work to do.
BackupBytes sampleDatabase(std::size_t rows = 2000) {
    // The name is 15 characters and the zero pushed after it makes the 16-byte SQLite header; the
    // rows that follow are plain text, so this is not a database SQLite could open.
    std::string s = "SQLite format 3";
    s.push_back('\0');
    for (std::size_t i = 0; i < rows; ++i) s += "row " + std::to_string(i) + " صنف " + std::to_string(i * 7919 % 1000) + "\n";
    return bytesOf(s);
}

// The layout test compares this output byte for byte with what packBackup writes, so level, window
// and memLevel must stay equal to the writer's. No gzip header is set, so zlib leaves the time
// stamp zero and the same input gives the same bytes.
BackupBytes gzipOf(const BackupBytes& data) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus some slack gives room for the whole stream, which lets a single Z_FINISH
    // call complete it; total_out then cuts the buffer to the real length.
    BackupBytes out(deflateBound(&zs, data.size()) + 64);
    zs.next_in = const_cast<std::uint8_t*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// An encrypted file built from the layout alone (not by the writer under test): any flags byte and
// iteration count.
BackupBytes sealedFile(const BackupBytes& database, const std::string& password, std::uint8_t flags,
                       std::uint32_t iterations) {
    // The header grows to 39 bytes: magic at 0, flags at 6, iterations at 7, salt at 11, nonce at
    // 27. The offsets used by the tests below come from this order.
    BackupBytes header = bytesOf("TSVBK1");
    header.push_back(flags);
    // Most significant byte first: 20,000 is 0x4E20 and is stored as 00 00 4E 20.
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<std::uint8_t>(iterations >> shift));
    const crypto::Bytes salt = crypto::randomBytes(16), nonce = crypto::randomBytes(12);
    header.insert(header.end(), salt.begin(), salt.end());
    header.insert(header.end(), nonce.begin(), nonce.end());
    // The key comes from the program's own derivation, so files built here check layout and
    // limits; the derivation itself is checked by the Python files further down.
    const BackupBytes key = deriveBackupKey(password, salt.data(), iterations);
    const BackupBytes stream = gzipOf(database);
    // The complete 39-byte header is authenticated along with the ciphertext, so it must be
    // finished before sealing, and the sealed bytes are appended only afterwards. A later change
    // to the salt or nonce then makes opening fail.
    const crypto::Bytes sealed =
        crypto::aesGcmSeal(key.data(), nonce.data(), stream.data(), stream.size(),
                           std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
    header.insert(header.end(), sealed.begin(), sealed.end());
    return header;
}

// Only BackupFileException is turned into text; an exception of another type escapes and fails the
// test. "no failure" matches none of the expected texts, so a damaged file that is accepted shows
// up as a mismatch.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const BackupFileException& e) {
        return e.what();
    }
    return "no failure";
}

TEST(BackupFile, LayoutOfPlainAndEncryptedFiles) {
    const BackupBytes db = sampleDatabase();
    const BackupBytes plain = packBackup(db);
    ASSERT_GT(plain.size(), 7u);
    EXPECT_EQ(BackupBytes(plain.begin(), plain.begin() + 6), bytesOf("TSVBK1"));
    EXPECT_EQ(plain[6], 0x00);
    EXPECT_EQ(plain[7], 0x1f);  // the gzip wrapper
    EXPECT_EQ(plain[8], 0x8b);
    EXPECT_EQ(BackupBytes(plain.begin() + 7, plain.end()), gzipOf(db)) << "level 6, window 15+16, memLevel 8";

    const BackupBytes sealed = packBackup(db, {.password = "p"});
    EXPECT_EQ(sealed[6], 0x01);
    EXPECT_EQ(BackupBytes(sealed.begin() + 7, sealed.begin() + 11), (BackupBytes{0x00, 0x02, 0x49, 0xF0}));  // 150000
    // 39 bytes of header, the gzip stream at its own length, since GCM adds no padding, and the
    // 16-byte tag. The smallest encrypted file is therefore 55 bytes.
    EXPECT_EQ(sealed.size(), 39 + gzipOf(db).size() + 16);
    // No password and an empty one both give a plain file.
    EXPECT_EQ(packBackup(db, {.password = ""})[6], 0x00);
}

TEST(BackupFile, ReadsAndRefusesAsTheFormatSays) {
    const BackupBytes db = sampleDatabase();
    const std::string pw = "سرّ المؤسسة";
    const BackupBytes sealed = packBackup(db, {.password = pw});
    // Works on a copy, so each case damages exactly one bit of an otherwise good file.
    const auto flipped = [&](std::size_t at, std::uint8_t bit = 0x01) {
        BackupBytes b = sealed;
        b[at] ^= bit;
        return b;
    };
    // Only bit 0 of the flags selects encryption: 0x02 is read as plain and 0x03 as encrypted.
    BackupBytes plainFlags2 = packBackup(db);
    plainFlags2[6] = 0x02;
    BackupBytes trailing = packBackup(db);
    trailing.push_back(0x00);
    BackupBytes cut = packBackup(db);
    // A gzip stream ends in 8 bytes of checksum and length. Dropping 5 leaves the compressed data
    // whole but the trailer incomplete, which must still be refused.
    cut.resize(cut.size() - 5);
    // 54 is one byte below header plus tag, so the length alone condemns it. The 55-byte case
    // passes that check and fails on the tag instead, hence its different text.
    BackupBytes truncatedSealed(sealed.begin(), sealed.begin() + 54);
    // 4 MiB of zeros packs very small. The same file is refused with a cap of 1 MiB and accepted
    // with a cap of exactly 4 MiB, so the cap is inclusive.
    const BackupBytes bomb = packBackup(BackupBytes(4u << 20, 0));

    struct Case {
        const char* name;
        BackupBytes file;
        std::optional<std::string> password;
        std::string expected;  // "" = unpacks to db
        std::uint64_t cap = kDefaultMaxUnpackedBytes;
    };
    const std::string ok;
    // Two kinds of refusal are kept apart. What breaks the structure or a limit reads as damaged;
    // what only fails authentication reads as a wrong password, because GCM cannot tell a changed
    // byte from a wrong key. Flipping the low iteration bit gives 150,001, a permitted count with
    // another key, so it belongs to the second kind.
    const std::vector<Case> cases{
        {"plain", packBackup(db), std::nullopt, ok},
        {"plain ignores a password", packBackup(db), pw, ok},
        {"flags 0x02 is plain", plainFlags2, std::nullopt, ok},
        {"flags 0x03 is encrypted", sealedFile(db, pw, 0x03, 150000), pw, ok},
        {"another iteration count", sealedFile(db, pw, 0x01, 20000), pw, ok},
        {"encrypted", sealed, pw, ok},
        {"encrypted without a password", sealed, std::nullopt, kEncryptedNeedsPasswordText},
        {"encrypted with an empty password", sealed, "", kEncryptedNeedsPasswordText},
        {"wrong password", sealed, pw + "x", kWrongPasswordText},
        {"bit of the magic", flipped(0), pw, kNotABackupText},
        {"bit 0 of the flags: read as plain", flipped(6), pw, kDamagedBackupText},
        {"low bit of the iteration count", flipped(10), pw, kWrongPasswordText},
        {"bit of the salt", flipped(11 + 5), pw, kWrongPasswordText},
        {"bit of the nonce", flipped(27 + 11, 0x80), pw, kWrongPasswordText},
        {"bit of the ciphertext", flipped(39 + 3), pw, kWrongPasswordText},
        {"bit of the tag", flipped(sealed.size() - 1), pw, kWrongPasswordText},
        {"6 bytes", bytesOf("TSVBK1"), std::nullopt, kNotABackupText},
        {"empty", {}, std::nullopt, kNotABackupText},
        {"7 bytes: prefix only", bytesOf(std::string("TSVBK1") + '\0'), std::nullopt, kDamagedBackupText},
        {"54-byte encrypted file", truncatedSealed, pw, kDamagedBackupText},
        {"55-byte encrypted file", BackupBytes(sealed.begin(), sealed.begin() + 55), pw, kWrongPasswordText},
        {"iteration count 0", sealedFile(db, pw, 0x01, 1) /*patched below*/, pw, kDamagedBackupText},
        {"iteration count 999", sealedFile(db, pw, 0x01, 999), pw, kDamagedBackupText},
        {"iteration count above ten million", sealedFile(db, pw, 0x01, 1) /*patched below*/, pw, kDamagedBackupText},
        {"a byte after the gzip stream", trailing, std::nullopt, kDamagedBackupText},
        {"gzip stream cut short", cut, std::nullopt, kDamagedBackupText},
        {"inflates past the cap", bomb, std::nullopt, kDamagedBackupText, 1u << 20},
        {"inflates exactly to the cap", bomb, std::nullopt, ok, 4u << 20},
    };
    // Taken by value because two cases are patched before use.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // The count is overwritten after sealing, so no key is derived with zero or ten million
        // rounds to build the file. The patch also breaks the tag, so the expected "damaged" text
        // proves the count is refused before authentication; otherwise the wrong-password text
        // would appear.
        if (std::string(c.name) == "iteration count 0") c.file[7] = c.file[8] = c.file[9] = c.file[10] = 0;
        if (std::string(c.name) == "iteration count above ten million") {
            c.file[7] = 0x00, c.file[8] = 0x98, c.file[9] = 0x96, c.file[10] = 0x81;  // 10,000,001
        }
        if (c.expected.empty()) {
            const BackupBytes out = unpackBackup(c.file, c.password, c.cap);
            // The case name chooses the expected content: a successful case with "cap" in its name
            // must give the 4 MiB of zeros, the others the sample database. Renaming a case can
            // therefore change what it checks.
            EXPECT_EQ(out, std::string(c.name).find("cap") != std::string::npos ? BackupBytes(4u << 20, 0) : db);
        } else {
            EXPECT_EQ(failureOf([&] { unpackBackup(c.file, c.password, c.cap); }), c.expected);
        }
    }
}

TEST(BackupFile, PasswordIsTakenAsTypedAndEveryPackIsNew) {
    const BackupBytes db = sampleDatabase(50);
    const std::string blanks = "  كلمة سر  ";
    const BackupBytes a = packBackup(db, {.password = blanks});
    const BackupBytes b = packBackup(db, {.password = blanks});
    EXPECT_NE(a, b);
    // Bytes 11 to 26 are the salt and 27 to 38 the nonce. Both must be fresh in each pack:
    // repeating key and nonce together would break GCM's protection.
    EXPECT_NE(BackupBytes(a.begin() + 11, a.begin() + 27), BackupBytes(b.begin() + 11, b.begin() + 27)) << "salt";
    EXPECT_NE(BackupBytes(a.begin() + 27, a.begin() + 39), BackupBytes(b.begin() + 27, b.begin() + 39)) << "nonce";
    EXPECT_EQ(unpackBackup(a, blanks), db);
    EXPECT_EQ(unpackBackup(b, blanks), db);
    EXPECT_EQ(failureOf([&] { unpackBackup(a, std::string("كلمة سر")); }), kWrongPasswordText);
}

// Output far larger than its input, ending on and around the reader's buffer sizes: every byte comes out.
TEST(BackupFile, LongRunsInflateWhole) {
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, (std::size_t{3} << 20) + 12345,
                             std::size_t{24} << 20}) {
        BackupBytes db(size, 0);
        // The stride of 4093 does not line up with power-of-two buffers and the marks count
        // upwards, wrapping at 256, so a block lost, repeated or moved changes the result. Offset
        // 20,465, for example, holds 5.
        for (std::size_t i = 0; i < size; i += 4093) db[i] = static_cast<std::uint8_t>(i / 4093);
        // A non-zero last byte makes a missing tail visible among the zeros.
        db.back() = 0x7f;
        EXPECT_EQ(unpackBackup(packBackup(db), std::nullopt), db) << size;
    }
}

// A real company file through the file variants: new files of mode 0600, nothing left behind on failure.
TEST(BackupFile, FilesStreamThroughTheWorkFolder) {
    TempFolder folder;
    {
        LocalDatabase db(folder.file("company.db"));
        db.open();
        db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
        for (int i = 0; i < 300; ++i) db.execute("INSERT INTO items (name) VALUES (?)", {"صنف " + std::to_string(i)});
        db.close();
    }
    const fs::path packed = folder.path() / "c.tesvarbak";
    const fs::path back = folder.path() / "back.db";
    const std::uint64_t size = packBackupFile(folder.file("company.db"), packed, {.password = "pw"});
    EXPECT_EQ(size, fs::file_size(packed));
    struct stat st{};
    ASSERT_EQ(::stat(packed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(packBackupFile(folder.file("company.db"), packed), std::system_error) << "never over a file";

    // A wrong password must leave neither the target nor the ".gz" intermediate beside it; the
    // next call then unpacks to the same path with the right password.
    EXPECT_EQ(failureOf([&] { unpackBackupFile(packed, back, std::string("nope")); }), kWrongPasswordText);
    EXPECT_FALSE(fs::exists(back));
    EXPECT_FALSE(fs::exists(back.string() + ".gz"));
    EXPECT_EQ(unpackBackupFile(packed, back, std::string("pw")), fs::file_size(folder.file("company.db")));
    EXPECT_FALSE(fs::exists(back.string() + ".gz"));
    EXPECT_EQ(readAll(back), readAll(folder.file("company.db")));
}

fs::path fixtureScript() { return fs::path(TESVAR_BACKUP_FIXTURES) / "backup_fixture.py"; }

// Single quotes keep the blanks of a password inside one shell argument, so no argument may itself
// contain a single quote. The result is zero only when the script ran and succeeded.
int runScript(const std::vector<std::string>& args) {
    std::string cmd = "python3";
    for (const std::string& a : args) cmd += " '" + a + "'";
    return std::system(cmd.c_str());
}

// Folds row count and price sum into one number, so a single comparison notices lost rows as well
// as changed prices.
std::int64_t itemsTotal(const fs::path& file) {
    LocalDatabase db(file.string());
    db.open();
    const std::int64_t n = queryInt(db, "SELECT COUNT(*) * 1000000 + SUM(price_halalas) FROM items");
    db.close();
    return n;
}

// Files written once by the Python implementation (a 200-item database, plain, and sealed with 20,000
// iterations under a password with blanks) open here.
TEST(BackupFile, ReadsFilesOfAnIndependentWriter) {
    TempFolder folder;
    const fs::path dir = TESVAR_BACKUP_FIXTURES;
    const struct {
        const char* file;
        std::optional<std::string> password;
    } cases[] = {{"fixtures/plain-python.tesvarbak", std::nullopt},
                 {"fixtures/sealed-python.tesvarbak", std::string("  كلمة سرّ  ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path out = folder.path() / (std::string(fs::path(c.file).stem()) + ".db");
        unpackBackupFile(dir / c.file, out, c.password);
        // 200 rows give 200,000,000 and the prices add up to 125 × 20,100 = 2,512,500, so the
        // expected total is 202,512,500.
        EXPECT_EQ(itemsTotal(out), 200 * 1000000 + 125 * 200 * 201 / 2);
    }
    // The same password without its outer blanks must fail, which shows the reader does not trim
    // what was typed.
    EXPECT_EQ(failureOf([&] { unpackBackupFile(dir / "fixtures/sealed-python.tesvarbak", folder.path() / "x.db",
                                               std::string("كلمة سرّ")); }),
              kWrongPasswordText);
}

TEST(BackupFile, AnIndependentReaderOpensOurFiles) {
    // A missing Python module fails the test here instead of skipping it, so the cross-check
    // cannot drop out unnoticed.
    ASSERT_EQ(std::system("python3 -c 'import cryptography' 2>/dev/null"), 0) << "scripts/bootstrap installs python3-cryptography";
    TempFolder folder;
    const BackupBytes db = sampleDatabase();
    writeAll(folder.path() / "db.bin", db);
    for (const std::optional<std::string>& pw : {std::optional<std::string>(), std::optional<std::string>(" سر 1 ")}) {
        SCOPED_TRACE(pw.value_or("plain"));
        const fs::path packed = folder.path() / (pw ? "sealed.tesvarbak" : "plain.tesvarbak");
        packBackupFile(folder.path() / "db.bin", packed, {.password = pw});
        const fs::path out = folder.path() / (pw ? "sealed.out" : "plain.out");
        std::vector<std::string> args{fixtureScript().string(), "unpack", packed.string(), out.string()};
        if (pw) args.push_back(*pw);
        // Stops the test when the script fails, before the comparison reads an output that may not
        // exist.
        ASSERT_EQ(runScript(args), 0);
        EXPECT_EQ(readAll(out), db);
    }
}

}  // namespace
}  // namespace tesvar
