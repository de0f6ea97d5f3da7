#pragma once
// What the first 100 bytes of a SQLite database file say about the rest of it, and a check of a file's pages
// against them as the file streams in (a backup being unpacked, a database being uploaded), so that a file
// whose header declares what its pages are not is refused while little of it is written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesvar {

inline constexpr std::size_t kDatabaseFileHeaderSize = 100;

// SQLite keeps the page count valid while the change counter equals the version it was written for, as every
// SQLite since 2010 writes it; the freelist's figures are trusted with it.
struct DatabaseFileHeader {
    std::uint64_t pageSize = 0;
    std::uint64_t usableSize = 0;          // the page less the bytes reserved at its end
    std::optional<std::uint64_t> pages;    // the page count, when valid
    std::uint64_t freePages = 0;           // pages on the freelist, when the count is valid
    std::uint64_t firstTrunk = 0;          // the freelist's first trunk page, when the count is valid
    // Page size times page count, when the count is valid.
    std::optional<std::uint64_t> size() const {
        return pages ? std::optional<std::uint64_t>(pageSize * *pages) : std::nullopt;
    }
};

// None when the bytes are no SQLite header, or their figures cannot be one file's: a page size SQLite never
// writes, a freelist as long as the file, a freelist without a first trunk page inside the file (or a trunk
// page named for an empty freelist).
std::optional<DatabaseFileHeader> readDatabaseFileHeader(const std::uint8_t* head, std::size_t size);

// Takes a database file's bytes in order, from its first, and says when its pages cannot be the file its header
// declares:
// - more pages of nothing but zeros than a real file holds. Such a page is a free page (a SQLite built to clear
//   deleted data, as Debian's is, zeroes every page it frees), the one page SQLite leaves unused at the first
//   gibibyte or, rarely, the last page of a long value ending in zeros; a stream of many more is a packed bomb,
//   which is what lets a genuine backup inflate a thousand times its packed size while a forged one stops early;
// - a freelist trunk page, reached in the stream, that lists more pages than fit it, names pages outside the
//   file, or ends the chain short of the freelist's count (a header forged to declare a freelist of every
//   page finds its first trunk page empty);
// - more zero pages than a few that no page before them named as a free page. A page that reads as a trunk
//   page (the next trunk's number and a count of leaves that fit it, every leaf inside the file) names its
//   leaves and its next trunk; a freed page's trunk usually comes before it, since a page freed becomes a leaf
//   of the trunk made before it. So a header whose first trunk sits near the end of the file, or whose chain
//   points back to pages already passed, is refused after some tens of megabytes of zeros, not when the
//   stream reaches the trunk or its end. The zero pages a trunk after them names are allowed a margin of
//   32 MiB and a sixty-fourth of the pages passed.
class DatabasePagesCheck {
public:
    explicit DatabasePagesCheck(const DatabaseFileHeader& header);
    // False once the bytes taken so far cannot be the declared file's.
    bool take(const std::uint8_t* data, std::size_t size);

private:
    bool endPage();
    void nameFrom(const std::uint8_t* page);
    bool named(std::uint64_t page) const;

    static constexpr std::uint64_t kSparePages = 64;
    static constexpr std::uint64_t kUnnamedZeroBytes = std::uint64_t{32} << 20;
    // Pages named as free are kept one bit each for the first this many pages; a zero page beyond counts as
    // named (the header's freelist still bounds them).
    static constexpr std::uint64_t kNamedPagesKept = std::uint64_t{1} << 27;
    std::vector<std::uint64_t> named_;   // one bit a page
    std::vector<std::uint8_t> page_bytes_;  // the current page, once a byte of it is not zero
    std::uint64_t unnamedZeroPages_ = 0;
    DatabaseFileHeader header_;
    std::uint64_t filled_ = 0;      // bytes of the current page taken
    std::uint64_t page_ = 1;        // the current page's number
    std::uint64_t zeroPages_ = 0;
    bool zero_ = true;
    std::uint64_t nextTrunk_ = 0;   // the trunk page the chain reaches next; 0: none left to check
    std::uint64_t chained_ = 0;     // the freelist pages the trunks checked so far account for
    std::uint8_t trunkHead_[8] = {};
    std::uint32_t trunkLeaves_ = 0;
    std::uint64_t nextTrunkRead_ = 0;
    bool trunkBad_ = false;
};

}  // namespace tesvar
