#pragma once
// The recovery file of a cashier's cart, kept as a snapshot and a journal of changes beside it
// ("<file>.journal"), so that saving a change costs what the change holds, not what the cart holds: a scan
// into a cart of 2 000 lines appends one line's record, synced to disk before the scan returns, as the whole
// file was before. The snapshot is written again (atomically) and the journal started afresh when the journal
// holds more records than the cart has lines (at least 64), when lines moved about, or on the first save of a
// cart, so reading back never replays more than about twice the cart.
//
// Each journal record names the generation of the snapshot it follows (a random number drawn for each
// snapshot); records of another generation (a crash between a new snapshot and the journal's removal) and a
// torn last record (a crash inside a write) are passed over when the file is read back.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "trade/grid/grid_lines.h"

namespace tesvar {

class CartRecoveryFile {
public:
    using LineWriter = nlohmann::json (*)(const DocumentLine&);
    // Whether two lines write the same record: the fields LineWriter writes, compared without writing them.
    using LineEquals = bool (*)(const DocumentLine&, const DocumentLine&);

    CartRecoveryFile() = default;
    CartRecoveryFile(std::filesystem::path snapshot, LineWriter lineToJson, LineEquals sameLine);

    const std::filesystem::path& path() const { return snapshot_; }
    std::filesystem::path journalPath() const;

    // Records the cart: `head` holds every field but the lines ("format" is set here), `keys` name `lines`.
    // Throws when the disk refuses.
    void record(const nlohmann::json& head, const std::vector<LineKey>& keys, const std::vector<DocumentLine>& lines);
    // Removes both files; the next record writes a snapshot.
    void remove();
    // The snapshot with its journal applied, shaped as the snapshot ("lines" an array, the head's fields
    // beside it), or none when there is no readable snapshot. Bounded: `maxBytes` for each file.
    std::optional<nlohmann::json> read(std::uintmax_t maxBytes) const;
    // The next record writes a whole snapshot (after a cart was restored from the file).
    void forgetWritten();

    // Records appended since the last snapshot (for tests and the benchmark).
    std::size_t journalRecords() const { return journalRecords_; }

    static constexpr int kFormat = 3;

private:
    void writeSnapshot(const nlohmann::json& head, const std::vector<LineKey>& keys, const std::vector<DocumentLine>& lines);
    void append(const std::string& records);

    std::filesystem::path snapshot_;
    LineWriter lineToJson_ = nullptr;
    LineEquals sameLine_ = nullptr;
    bool written_ = false;  // a snapshot of this cart is on disk and the fields below are what it and the journal hold
    std::int64_t generation_ = 0;
    std::size_t journalRecords_ = 0;
    std::string writtenHead_;
    std::vector<LineKey> writtenKeys_;
    std::vector<DocumentLine> writtenLines_;  // beside writtenKeys_
};

}  // namespace tesvar
