/*
 * Packs a database into a backup, a short header followed by a gzip stream that AES-256-GCM
 * encrypts when a password is given, and unpacks it again. Both directions move data in pieces
 * from a Source to a Sink, so one pack and one unpack serve memory and files alike. An encrypted
 * backup is first decrypted into a work sink and inflated only after its tag has been verified.
 * Files being written are removed again unless they are committed, so a failure leaves no partial
 * output behind.
 */
#include "company/backup/backup_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>
#include <system_error>

#include "core/secrets/crypto.h"
#include "database/gateway/database_file_header.h"

namespace tesvar {
namespace fs = std::filesystem;
namespace {

// The size of one piece, 1 MiB: it bounds the buffers whatever the file's size and keeps each
// length within the int that OpenSSL takes.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Where bytes come from: the total size is known before the first read.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Up to n bytes; 0 only at the end.
    virtual std::size_t read(std::uint8_t* out, std::size_t n) = 0;
    // Reads exactly n bytes (the caller knows they are there).
    void readExactly(std::uint8_t* out, std::size_t n) {
        // One read may return fewer bytes than asked, so it is repeated; an end reached too early
        // means that the data is shorter than its size promised.
        while (n > 0) {
            const std::size_t got = read(out, n);
            if (got == 0) throw BackupFileException(kDamagedBackupText);
            out += got;
            n -= got;
        }
    }
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
    // The bytes still free where the output goes; none for memory.
    virtual std::optional<std::uint64_t> freeBytes() const { return std::nullopt; }
};

// Holds only a reference, so the bytes must outlive the source and stay unchanged while it is
// read.
class MemorySource : public Source {
public:
    explicit MemorySource(const BackupBytes& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint8_t* out, std::size_t n) override {
        // pos_ never passes the end, because each step takes at most what is left; at the end this
        // gives 0, the sign for no more data.
        const std::size_t take = std::min(n, bytes_.size() - pos_);
        if (take) std::memcpy(out, bytes_.data() + pos_, take);
        pos_ += take;
        return take;
    }

private:
    const BackupBytes& bytes_;
    std::size_t pos_ = 0;
};

class MemorySink : public Sink {
public:
    void write(const std::uint8_t* data, std::size_t n) override { bytes.insert(bytes.end(), data, data + n); }
    BackupBytes bytes;
};

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

class FileSource : public Source {
public:
    explicit FileSource(const fs::path& path) {
        // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_CLOEXEC keeps the
        // descriptor out of programs started later.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) throwErrno("open " + path.string());
        struct stat st{};
        // The check is made on the open descriptor, so it concerns the very file that will be
        // read; a directory, which can be opened for reading, is refused here. The descriptor is
        // closed by hand because a constructor that throws runs no destructor.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw std::system_error(EINVAL, std::generic_category(), "not a regular file: " + path.string());
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() override { ::close(fd_); }
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint8_t* out, std::size_t n) override {
        // A read interrupted by a signal is tried again; a short read is passed on as it is.
        for (;;) {
            const ssize_t got = ::read(fd_, out, n);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) throwErrno("read");
        }
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A new file (never an existing one, never through a link, mode 0600), removed unless committed.
class FileSink : public Sink {
public:
    explicit FileSink(fs::path path) : path_(std::move(path)) {
        // O_EXCL makes creation fail if the name exists. The constructor then throws and no
        // destructor runs, so the unlink there only concerns a file this object created.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throwErrno("create " + path_.string());
    }
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    void write(const std::uint8_t* data, std::size_t n) override {
        // write may accept only part of the data, so the rest is offered again; written_ counts
        // the accepted bytes, and commit returns that count.
        while (n > 0) {
            const ssize_t put = ::write(fd_, data, n);
            if (put < 0) {
                if (errno == EINTR) continue;
                throwErrno("write " + path_.string());
            }
            data += put;
            n -= static_cast<std::size_t>(put);
            written_ += static_cast<std::uint64_t>(put);
        }
    }
    std::optional<std::uint64_t> freeBytes() const override {
        struct statvfs st{};
        // A file system that gives no answer counts as unknown, which the room check treats as
        // enough.
        if (::fstatvfs(fd_, &st) != 0) return std::nullopt;
        // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize: 1 000
        // blocks of 4 096 bytes are 4 096 000 bytes.
        return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
    }
    // Closes the file and keeps it, flushed to disk unless it is only a work file read back at once.
    std::uint64_t commit(bool flush = true) {
        // Until both the flush and the close have succeeded committed_ stays false, so a failure
        // in either makes the destructor remove the file.
        if (flush && ::fsync(fd_) != 0) throwErrno("fsync " + path_.string());
        const int fd = fd_;
        // Cleared before closing, so that after a failed close the destructor does not close the
        // same number again, which might by then belong to another file.
        fd_ = -1;
        if (::close(fd) != 0) throwErrno("close " + path_.string());
        committed_ = true;
        return written_;
    }

private:
    fs::path path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    bool committed_ = false;
};

// gzip of everything the source holds (level 6, window 2^15 with the gzip wrapper, memory level 8).
void deflateInto(Source& in, const std::function<void(const std::uint8_t*, std::size_t)>& out) {
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Frees zlib's state on every way out, also when the source or the output callback throws.
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&zs};
    std::vector<std::uint8_t> inBuf(kChunk), outBuf(kChunk);
    int flush = Z_NO_FLUSH;
    // The loop ends after the read that returns 0, which switches to Z_FINISH; an empty source
    // therefore still gives a complete gzip stream with header and trailer.
    do {
        const std::size_t got = in.read(inBuf.data(), inBuf.size());
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = inBuf.data();
        zs.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer can mean that more is waiting, so deflate is called
        // again until it leaves space; by then it has taken all the input. A piece handed to the
        // callback may be empty.
        do {
            zs.next_out = outBuf.data();
            zs.avail_out = static_cast<uInt>(outBuf.size());
            const int rc = deflate(&zs, flush);
            // Z_BUF_ERROR is let through: it only says that nothing was left to do, as when the
            // previous call filled the buffer exactly.
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            out(outBuf.data(), outBuf.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
}

// How an inflation is bounded: the caller's cap, and for a company database also the size its header
// declares, the free space where it goes and the zero pages a real file can hold.
struct InflateRules {
    std::uint64_t cap = kDefaultMaxUnpackedBytes;
    bool database = false;
};

// How often the free space is looked at again while a database of no declared size is written.
constexpr std::uint64_t kFreeSpaceCheckEvery = std::uint64_t{64} << 20;

// Inflates one gzip stream from the source into the sink. Damage, a cut stream, more output than the cap
// or any byte after the end of the stream fail with kDamagedBackupText. With the database rules the stream
// must begin with a SQLite header; the cap is lowered to the size that header declares, a declared size the
// free space cannot hold fails with kNoRoomForBackupText before any byte is written (one not declared fails
// so as the free space runs out), and a stream of more zero pages than a real file holds, or a freelist its trunk
// pages do not hold, fails as damage as soon as it shows.
std::uint64_t inflateInto(Source& in, std::uint64_t remaining, Sink& out, const InflateRules& rules) {
    std::uint64_t cap = rules.cap;
    // Under the database rules the first bytes are held until the header is read.
    bool decided = !rules.database;
    std::vector<std::uint8_t> head;
    std::optional<DatabasePagesCheck> pagesCheck;
    bool sizeDeclared = false;
    std::uint64_t nextSpaceCheck = kFreeSpaceCheckEvery;
    const auto hasRoomFor = [&](std::uint64_t bytes) {
        const std::optional<std::uint64_t> room = out.freeBytes();
        // The margin is compared first because the numbers are unsigned: with 8 bytes free and a
        // margin of 10 the subtraction would wrap round to a huge amount of room.
        return !room || (*room >= kBackupFreeSpaceMargin && *room - kBackupFreeSpaceMargin >= bytes);
    };
    const auto write = [&](const std::uint8_t* d, std::size_t n) {
        // Every database byte passes the page check before it reaches the sink, so a piece that
        // fails is not written.
        if (pagesCheck && !pagesCheck->take(d, n)) throw BackupFileException(kDamagedBackupText);
        out.write(d, n);
    };
    // Runs once, when the held bytes include the 100 of a SQLite header or the stream has ended.
    // It settles the cap, checks the room and releases the held bytes.
    const auto decide = [&] {
        decided = true;
        const std::optional<DatabaseFileHeader> header = readDatabaseFileHeader(head.data(), head.size());
        if (!header) throw BackupFileException(kDamagedBackupText);
        if (const std::optional<std::uint64_t> size = header->size()) {
            // The declared size may only lower the cap. With a cap of 1 000 pages, a header
            // declaring 10 limits the stream to 10 pages, and one declaring 2 000 is refused.
            if (*size > cap) throw BackupFileException(kDamagedBackupText);
            cap = *size;
            sizeDeclared = true;
            if (!hasRoomFor(cap)) throw BackupFileException(kNoRoomForBackupText);
        }
        // Set up before the held bytes are written, so that the page check sees the database from
        // its first byte.
        pagesCheck.emplace(*header);
        // The held bytes can already be a whole output buffer, and the loop's own test is skipped
        // for them, so they are measured against the new cap here.
        if (head.size() > cap) throw BackupFileException(kDamagedBackupText);
        write(head.data(), head.size());
        head.clear();
    };
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};
    std::vector<std::uint8_t> inBuf(kChunk), outBuf(kChunk);
    std::uint64_t produced = 0;
    // inflate stops either for want of input or because the output was full; only the first needs a read
    // (a full output can leave output pending with every input byte already taken in).
    bool needInput = true;
    for (;;) {
        if (zs.avail_in == 0 && needInput) {
            // remaining keeps reads within the gzip part of the source; once it is used up while
            // inflate still wants input, the stream has been cut short.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(inBuf.size(), remaining));
            const std::size_t got = want ? in.read(inBuf.data(), want) : 0;
            if (got == 0) throw BackupFileException(kDamagedBackupText);  // cut short
            remaining -= got;
            zs.next_in = inBuf.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = outBuf.data();
        zs.avail_out = static_cast<uInt>(outBuf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw BackupFileException(kDamagedBackupText);
        const std::size_t n = outBuf.size() - zs.avail_out;
        // A small input can inflate to a very large output, so the count is tested after each
        // buffer of at most 1 MiB and before that buffer is written.
        produced += n;
        if (!decided) {
            head.insert(head.end(), outBuf.data(), outBuf.data() + n);
            if (head.size() >= 100 || rc == Z_STREAM_END) decide();
        } else {
            if (produced > cap) throw BackupFileException(kDamagedBackupText);
            // Without a declared size the room cannot be tested in advance, so it is looked at
            // again from time to time: first at 64 MiB, and if that is met exactly, next at 128
            // MiB.
            if (rules.database && !sizeDeclared && produced >= nextSpaceCheck) {
                if (!hasRoomFor(n)) throw BackupFileException(kNoRoomForBackupText);
                nextSpaceCheck = produced + kFreeSpaceCheckEvery;
            }
            if (n) write(outBuf.data(), n);
        }
        if (rc == Z_STREAM_END) break;
        // With input at hand and an empty output buffer inflate should move on; if it cannot, the
        // stream is broken. Without input the same code only asks for the next read.
        if (rc == Z_BUF_ERROR && zs.avail_in != 0) throw BackupFileException(kDamagedBackupText);
        needInput = zs.avail_out != 0;
    }
    // A second gzip member or stray bytes are not part of any file this program writes.
    if (zs.avail_in != 0 || remaining != 0) throw BackupFileException(kDamagedBackupText);
    return produced;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The whole header goes in as associated data: it is not encrypted, but the tag covers it, so a
// changed flag, iteration count, salt or nonce makes the final check fail. A null output pointer
// is how OpenSSL is told so, and both directions must pass the same bytes.
CipherCtx newCipher(bool encrypt, const BackupBytes& key, const std::uint8_t* nonce, const std::uint8_t* aad) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce)
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce);
    if (ok != 1) throw std::runtime_error("AES-256-GCM init failed");
    int len = 0;
    const int aadOk = encrypt ? EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(kBackupHeaderSize))
                              : EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(kBackupHeaderSize));
    if (aadOk != 1) throw std::runtime_error("AES-256-GCM associated data failed");
    return ctx;
}

// An empty password counts as none: packing then leaves the backup unencrypted, and unpacking an
// encrypted one asks for a password.
bool hasPassword(const std::optional<std::string>& password) { return password && !password->empty(); }

void pack(Source& in, Sink& out, const PackOptions& options) {
    std::uint8_t header[kBackupHeaderSize];
    std::memcpy(header, kBackupMagic, 6);
    // Without a password only the magic and the flag byte precede the gzip stream; there is no
    // salt, nonce or tag.
    if (!hasPassword(options.password)) {
        header[6] = 0x00;
        out.write(header, kBackupPrefixSize);
        deflateInto(in, [&](const std::uint8_t* d, std::size_t n) { out.write(d, n); });
        return;
    }
    header[6] = 0x01;
    const std::uint32_t it = options.iterations;
    // The iteration count is stored highest byte first: 600 000 is 0x000927C0 and becomes 00 09 27
    // C0. unpack reads it back in the same order.
    header[7] = static_cast<std::uint8_t>(it >> 24);
    header[8] = static_cast<std::uint8_t>(it >> 16);
    header[9] = static_cast<std::uint8_t>(it >> 8);
    header[10] = static_cast<std::uint8_t>(it);
    // Salt and nonce are drawn anew for each backup, since GCM must not meet the same nonce twice
    // under one key. Both are kept in the header, at bytes 11 to 26 and 27 to 38, because
    // unpacking needs them again.
    const crypto::Bytes salt = crypto::randomBytes(16);
    const crypto::Bytes nonce = crypto::randomBytes(12);
    std::memcpy(header + 11, salt.data(), 16);
    std::memcpy(header + 27, nonce.data(), 12);
    const BackupBytes key = deriveBackupKey(*options.password, header + 11, it);
    // The header has to be complete by now, because it is fed to the cipher here and nothing in it
    // may change afterwards.
    CipherCtx ctx = newCipher(true, key, header + 27, header);
    out.write(header, kBackupHeaderSize);
    std::vector<std::uint8_t> sealed(kChunk + 32);
    deflateInto(in, [&](const std::uint8_t* d, std::size_t n) {
        while (n > 0) {
            const std::size_t chunk = std::min(n, kChunk);
            int len = 0;
            if (EVP_EncryptUpdate(ctx.get(), sealed.data(), &len, d, static_cast<int>(chunk)) != 1)
                throw std::runtime_error("AES-256-GCM encryption failed");
            out.write(sealed.data(), static_cast<std::size_t>(len));
            d += chunk;
            n -= chunk;
        }
    });
    // GCM yields its tag only after the final call, so the tag is stored behind the encrypted
    // data.
    int len = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), sealed.data(), &len) != 1) throw std::runtime_error("AES-256-GCM final failed");
    out.write(sealed.data(), static_cast<std::size_t>(len));
    std::uint8_t tag[kBackupTagSize];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kBackupTagSize), tag) != 1)
        throw std::runtime_error("AES-256-GCM tag failed");
    out.write(tag, kBackupTagSize);
}

// What unpacking needs from the caller: somewhere to hold the opened gzip stream until its tag verified.
struct OpenedStream {
    std::function<Sink&()> sink;
    std::function<std::unique_ptr<Source>()> reopen;
};

// Reads the header, then takes one of two ways: an unencrypted stream is inflated straight into
// the output, an encrypted one goes through the work sink. That sink is only asked for on the
// second way, so an unencrypted backup needs no work file.
std::uint64_t unpack(Source& in, Sink& out, const std::optional<std::string>& password, const InflateRules& cap,
                     const OpenedStream& opened) {
    const std::uint64_t total = in.size();
    std::uint8_t header[kBackupHeaderSize];
    // Reads no more than the file has, so a file of 3 bytes is reported as no backup by the magic
    // check and not as a damaged one.
    const std::size_t prefix = static_cast<std::size_t>(std::min<std::uint64_t>(total, kBackupPrefixSize));
    in.readExactly(header, prefix);
    checkBackupMagic(header, static_cast<std::size_t>(total < kBackupPrefixSize ? total : kBackupPrefixSize));
    if ((header[6] & 0x01) == 0) return inflateInto(in, total - kBackupPrefixSize, out, cap);

    if (!hasPassword(password)) throw BackupFileException(kEncryptedNeedsPasswordText);
    // Also keeps the subtraction for cipherLeft below from wrapping round.
    if (total < kBackupHeaderSize + kBackupTagSize) throw BackupFileException(kDamagedBackupText);
    in.readExactly(header + kBackupPrefixSize, kBackupHeaderSize - kBackupPrefixSize);
    const std::uint32_t it = (std::uint32_t{header[7]} << 24) | (std::uint32_t{header[8]} << 16) |
                             (std::uint32_t{header[9]} << 8) | std::uint32_t{header[10]};
    // The count comes from the file and is not verified yet; the limits keep a damaged value from
    // starting an extremely long key derivation.
    if (it < kMinBackupIterations || it > kMaxBackupIterations) throw BackupFileException(kDamagedBackupText);
    const BackupBytes key = deriveBackupKey(*password, header + 11, it);
    CipherCtx ctx = newCipher(false, key, header + 27, header);

    Sink& gz = opened.sink();
    std::uint64_t cipherLeft = total - kBackupHeaderSize - kBackupTagSize;
    std::vector<std::uint8_t> buf(kChunk), plain(kChunk + 32);
    while (cipherLeft > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), cipherLeft));
        in.readExactly(buf.data(), want);
        cipherLeft -= want;
        int len = 0;
        if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, buf.data(), static_cast<int>(want)) != 1)
            throw std::runtime_error("AES-256-GCM decryption failed");
        // These bytes are not verified yet, so they go to the work sink and not to the output.
        gz.write(plain.data(), static_cast<std::size_t>(len));
    }
    std::uint8_t tag[kBackupTagSize];
    in.readExactly(tag, kBackupTagSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kBackupTagSize), tag) != 1)
        throw std::runtime_error("AES-256-GCM tag failed");
    int len = 0;
    // The final call compares the tag. A wrong password and altered data fail here in the same way
    // and cannot be told apart, so both give the wrong-password text.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data(), &len) != 1) throw BackupFileException(kWrongPasswordText);
    gz.write(plain.data(), static_cast<std::size_t>(len));
    // Only now, with the tag verified, are the opened bytes inflated.
    std::unique_ptr<Source> verified = opened.reopen();
    return inflateInto(*verified, verified->size(), out, cap);
}

}  // namespace

BackupBytes deriveBackupKey(std::string_view password, const std::uint8_t* salt16, std::uint32_t iterations) {
    // OpenSSL takes the count as an int, so a larger value would turn negative in the cast below.
    if (iterations < 1 || iterations > static_cast<std::uint32_t>(INT32_MAX))
        throw std::invalid_argument("PBKDF2 iteration count out of range");
    BackupBytes key(32);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt16, 16,
                          static_cast<int>(iterations), EVP_sha256(), 32, key.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

void checkBackupMagic(const std::uint8_t* data, std::size_t size) {
    // At least seven bytes are needed, the six of the magic and the flag byte that unpack reads
    // next; the size is tested first so that the comparison stays inside the data.
    if (size <= 6 || std::memcmp(data, kBackupMagic, 6) != 0) throw BackupFileException(kNotABackupText);
}

BackupBytes packBackup(const BackupBytes& database, const PackOptions& options) {
    MemorySource in(database);
    MemorySink out;
    pack(in, out, options);
    return std::move(out.bytes);
}

BackupBytes unpackBackup(const BackupBytes& file, const std::optional<std::string>& password, std::uint64_t maxOutput) {
    MemorySource in(file);
    MemorySink out;
    MemorySink gz;
    // The source made by reopen reads gz.bytes by reference, which holds because gz outlives it
    // and is no longer written to by then.
    OpenedStream opened{[&]() -> Sink& { return gz; },
                        [&]() -> std::unique_ptr<Source> { return std::make_unique<MemorySource>(gz.bytes); }};
    unpack(in, out, password, InflateRules{maxOutput}, opened);
    return std::move(out.bytes);
}

std::uint64_t packBackupFile(const fs::path& database, const fs::path& output, const PackOptions& options) {
    FileSource in(database);
    FileSink out(output);
    pack(in, out, options);
    return out.commit();
}

namespace {

// An exception before the final commit removes the output through its sink, so the output file
// remains only when the whole backup has been verified and inflated.
std::uint64_t unpackFile(const fs::path& file, const fs::path& output, const std::optional<std::string>& password,
                         const InflateRules& rules) {
    FileSource in(file);
    FileSink out(output);
    const fs::path gzPath = output.string() + ".gz";
    std::unique_ptr<FileSink> gz;
    // Committing the work file ends its sink's duty to remove it, so this guard does so on success
    // and on failure alike.
    struct Remove {
        const fs::path& p;
        bool armed = false;
        ~Remove() {
            if (armed) ::unlink(p.c_str());
        }
    } removeGz{gzPath};
    OpenedStream opened{[&]() -> Sink& {
                            gz = std::make_unique<FileSink>(gzPath);
                            // Armed only after the file has been created; if a file of that name
                            // already exists, creation throws first and that file is left alone.
                            removeGz.armed = true;
                            return *gz;
                        },
                        [&]() -> std::unique_ptr<Source> {
                            gz->commit(false);
                            return std::make_unique<FileSource>(gzPath);
                        }};
    unpack(in, out, password, rules, opened);
    return out.commit();
}

}  // namespace

// Accepts any content up to maxOutput; the database rules are off.
std::uint64_t unpackBackupFile(const fs::path& file, const fs::path& output, const std::optional<std::string>& password,
                               std::uint64_t maxOutput) {
    return unpackFile(file, output, password, InflateRules{maxOutput});
}

// Turns the database rules on, so the content must begin with a SQLite header and pass the size,
// room and page checks.
std::uint64_t unpackDatabaseBackupFile(const fs::path& file, const fs::path& output,
                                       const std::optional<std::string>& password, std::uint64_t maxOutput) {
    return unpackFile(file, output, password, InflateRules{maxOutput, true});
}

}  // namespace tesvar
