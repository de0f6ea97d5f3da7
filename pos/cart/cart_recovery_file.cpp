/*
 * Saves a cart by comparing it with a copy of what was last written and storing the difference.
 * record() turns the differences into JSON lines, then either hands them to append() or gives them
 * up and has writeSnapshot() replace the whole file. read() goes the other way: it loads the
 * snapshot, replays the journal records of its generation in order and returns one document. The
 * written copy, the generation and the record count must match the disk, so record() updates them
 * only after its write has succeeded; when it throws, the caller must call forgetWritten() before
 * the next save.
 */
#include "pos/cart/cart_recovery_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/files/file_io.h"

namespace tesvar {

namespace {

using nlohmann::json;

// Journal records beyond which the snapshot is written again: the cart's line count, and never fewer than
// this, so a short cart is not rewritten at every change either.
constexpr std::size_t kMinJournalRecords = 64;

// A snapshot's generation: drawn at random, so a new program's first snapshot never shares one with the
// journal an earlier run left beside the file it replaces.
std::int64_t freshGeneration() {
    // Each draw gives 32 bits; joined they make 64, and the shift by one clears the sign bit, so
    // the number is never negative in the signed type.
    std::random_device device;
    const std::uint64_t high = device(), low = device();
    return static_cast<std::int64_t>(((high << 32) | low) >> 1);
}

// Yields empty text when no bytes come back, which read() takes as no snapshot, or as a journal
// without records.
std::string fileText(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    const auto bytes = readFileBytes(path, maxBytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

// The two functions must cover the same fields: one that lineToJson writes and sameLine overlooks
// could change without a record being made.
CartRecoveryFile::CartRecoveryFile(std::filesystem::path snapshot, LineWriter lineToJson, LineEquals sameLine)
    : snapshot_(std::move(snapshot)), lineToJson_(lineToJson), sameLine_(sameLine) {}

std::filesystem::path CartRecoveryFile::journalPath() const {
    std::filesystem::path journal = snapshot_;
    journal += ".journal";
    return journal;
}

void CartRecoveryFile::forgetWritten() {
    written_ = false;
    writtenKeys_.clear();
    writtenLines_.clear();
    writtenHead_.clear();
}

// The snapshot goes first: a journal alone is never read, whereas a snapshot left without its
// journal would bring back an older cart.
void CartRecoveryFile::remove() {
    std::error_code ec;
    std::filesystem::remove(snapshot_, ec);
    std::filesystem::remove(journalPath(), ec);
    forgetWritten();
    journalRecords_ = 0;
}

void CartRecoveryFile::writeSnapshot(const json& head, const std::vector<LineKey>& keys, const std::vector<DocumentLine>& lines) {
    json doc = head;
    json lineArray = json::array();
    for (const DocumentLine& l : lines) lineArray.push_back(lineToJson_(l));
    doc["format"] = kFormat;
    const std::int64_t generation = freshGeneration();
    doc["generation"] = generation;
    doc["keys"] = keys;
    doc["lines"] = std::move(lineArray);
    std::error_code ec;
    std::filesystem::create_directories(snapshot_.parent_path(), ec);
    // generation_ follows only after this succeeds; were it set before and the write failed, later
    // records would name a snapshot that is not on disk.
    writeFileAtomically(snapshot_, doc.dump(), 0600);
    // The journal of the older generation is passed over from here on; removing it is tidiness.
    generation_ = generation;
    std::filesystem::remove(journalPath(), ec);
    journalRecords_ = 0;
}

void CartRecoveryFile::append(const std::string& records) {
    const std::filesystem::path journal = journalPath();
    // O_NOFOLLOW makes the open fail when the journal's name is a symbolic link; the mode gives a
    // new file to its owner alone.
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + journal.string());
    std::string_view rest = records;
    // write() may take only part of the text, so the rest is offered again; an interrupted call is
    // repeated.
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept before close(), which may set errno itself.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "write " + journal.string());
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // As durable as the whole file's atomic write was: on disk before the change counts as kept.
    if (::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "fdatasync " + journal.string());
    }
    ::close(fd);
}

void CartRecoveryFile::record(const json& head, const std::vector<LineKey>& keys, const std::vector<DocumentLine>& lines) {
    const std::string headText = head.dump();
    bool whole = !written_;
    bool sameOrder = false;  // the written lines are the cart's first lines, in their order (a scan adds at the end)
    std::string records;
    std::size_t count = 0;
    std::vector<std::size_t> changed;  // in the usual change: the written lines that changed where they stand
    const auto add = [&](json record) {
        record["g"] = generation_;
        records += record.dump();
        records += '\n';
        ++count;
    };
    // Names the line it follows in the new cart. Records are replayed in order, so that line is
    // already in place: written keys 1, 2 and a cart of 1, 3, 2 give set 3 after 1.
    const auto added = [&](std::size_t i) {
        add(json{{"set", keys[i]}, {"after", i == 0 ? json(nullptr) : json(keys[i - 1])}, {"line", lineToJson_(lines[i])}});
    };
    if (!whole) {
        // The size is tested first, since std::equal would otherwise read past the end of a
        // shorter keys.
        sameOrder = keys.size() >= writtenKeys_.size() && std::equal(writtenKeys_.begin(), writtenKeys_.end(), keys.begin());
        if (sameOrder) {
            // The usual change: lines compared where they stand, new ones at the end.
            for (std::size_t i = 0; i < writtenKeys_.size(); ++i) {
                if (sameLine_(writtenLines_[i], lines[i])) continue;
                add(json{{"set", keys[i]}, {"line", lineToJson_(lines[i])}});
                changed.push_back(i);
            }
            for (std::size_t i = writtenKeys_.size(); i < keys.size(); ++i) added(i);
        } else {
            // Lines gone or put between others: the survivors must keep their order, or the cart is written whole.
            std::unordered_map<LineKey, std::size_t> was;
            was.reserve(writtenKeys_.size());
            for (std::size_t i = 0; i < writtenKeys_.size(); ++i) was.emplace(writtenKeys_[i], i);
            const std::unordered_set<LineKey> now(keys.begin(), keys.end());
            for (LineKey k : writtenKeys_)
                if (!now.count(k)) add(json{{"remove", k}});
            std::size_t last = 0;
            bool first = true;
            for (std::size_t i = 0; i < keys.size() && !whole; ++i) {
                const auto it = was.find(keys[i]);
                if (it == was.end()) {
                    added(i);
                    continue;
                }
                // The journal has no record for a move, so the old positions must rise. Written 1,
                // 2, 3 and now 2, 1, 3 give positions 1 then 0, and the cart is written whole.
                if (!first && it->second < last) whole = true;
                first = false;
                last = it->second;
                if (!sameLine_(writtenLines_[it->second], lines[i])) add(json{{"set", keys[i]}, {"line", lineToJson_(lines[i])}});
            }
        }
        if (headText != writtenHead_) add(json{{"head", head}});
        // A pure reordering makes no record either, so whole must be ruled out before returning
        // without a write.
        if (!whole && count == 0) return;
        // With 10 lines, a journal of 63 records takes one more, but at 64 the next change writes
        // a snapshot.
        if (journalRecords_ + count > std::max(kMinJournalRecords, keys.size())) whole = true;
    }
    if (whole) {
        writeSnapshot(head, keys, lines);
        writtenLines_ = lines;
    } else {
        append(records);
        journalRecords_ += count;
        // Only the touched lines are copied here, so a scan into a long cart does not copy the
        // whole cart.
        if (sameOrder) {
            for (std::size_t i : changed) writtenLines_[i] = lines[i];
            const auto from = static_cast<std::ptrdiff_t>(writtenKeys_.size());
            writtenLines_.insert(writtenLines_.end(), lines.begin() + from, lines.end());
            writtenKeys_.insert(writtenKeys_.end(), keys.begin() + from, keys.end());
        } else {
            writtenLines_ = lines;
            writtenKeys_ = keys;
        }
    }
    if (whole) writtenKeys_ = keys;
    written_ = true;
    writtenHead_ = headText;
}

std::optional<json> CartRecoveryFile::read(std::uintmax_t maxBytes) const {
    const std::string snapshotText = fileText(snapshot_, maxBytes);
    if (snapshotText.empty()) return std::nullopt;
    json doc = json::parse(snapshotText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    if (doc.value("format", 0) != kFormat) return doc;  // an older program's file: the snapshot alone
    if (!doc.contains("lines") || !doc.at("lines").is_array() || !doc.contains("keys") || !doc.at("keys").is_array() ||
        doc.at("keys").size() != doc.at("lines").size() || !doc.contains("generation") || !doc.at("generation").is_number_integer())
        return std::nullopt;
    const std::int64_t generation = doc.at("generation").get<std::int64_t>();
    std::vector<std::pair<LineKey, json>> lines;
    try {
        for (std::size_t i = 0; i < doc.at("keys").size(); ++i)
            lines.emplace_back(doc.at("keys").at(i).get<LineKey>(), doc.at("lines").at(i));
    } catch (const json::exception&) {
        return std::nullopt;
    }
    const auto find = [&](LineKey key) {
        return std::find_if(lines.begin(), lines.end(), [key](const auto& l) { return l.first == key; });
    };
    const std::string journal = fileText(journalPath(), maxBytes);
    std::size_t at = 0;
    while (at < journal.size()) {
        const std::size_t end = journal.find('\n', at);
        if (end == std::string::npos) break;  // a record cut short by a crash inside its write
        const json record = json::parse(std::string_view(journal).substr(at, end - at), nullptr, false);
        at = end + 1;
        // Later records build on earlier ones, so replay stops at a damaged one and keeps what was
        // applied so far.
        if (record.is_discarded() || !record.is_object()) break;
        // Passed over rather than ending the replay: if the old journal could not be removed,
        // records of the current generation follow the old ones in the same file.
        if (!record.contains("g") || !record.at("g").is_number_integer() || record.at("g").get<std::int64_t>() != generation)
            continue;
        try {
            if (record.contains("head") && record.at("head").is_object()) {
                for (const auto& [field, value] : record.at("head").items())
                    if (field != "lines" && field != "keys" && field != "generation" && field != "format") doc[field] = value;
            } else if (record.contains("remove")) {
                const auto it = find(record.at("remove").get<LineKey>());
                if (it != lines.end()) lines.erase(it);
            } else if (record.contains("set") && record.contains("line") && record.at("line").is_object()) {
                const LineKey key = record.at("set").get<LineKey>();
                if (auto it = find(key); it != lines.end()) {
                    it->second = record.at("line");
                } else {
                    // Stays at the front for a null or absent predecessor; one that is not found
                    // sends the line to the end.
                    auto place = lines.begin();
                    if (record.contains("after") && !record.at("after").is_null()) {
                        const auto after = find(record.at("after").get<LineKey>());
                        place = after == lines.end() ? lines.end() : after + 1;
                    }
                    lines.emplace(place, key, record.at("line"));
                }
            }
        } catch (const json::exception&) {
            break;
        }
    }
    json keysOut = json::array(), linesOut = json::array();
    for (auto& [key, line] : lines) {
        keysOut.push_back(key);
        linesOut.push_back(std::move(line));
    }
    doc["keys"] = std::move(keysOut);
    doc["lines"] = std::move(linesOut);
    return doc;
}

}  // namespace tesvar
