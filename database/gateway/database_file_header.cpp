#include "database/gateway/database_file_header.h"

#include <algorithm>
#include <cstring>

namespace tesvar {

namespace {

std::uint32_t be32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

bool allZero(const std::uint8_t* d, std::size_t n) { return n == 0 || (d[0] == 0 && std::memcmp(d, d + 1, n - 1) == 0); }

}  // namespace

std::optional<DatabaseFileHeader> readDatabaseFileHeader(const std::uint8_t* head, std::size_t size) {
    if (size < kDatabaseFileHeaderSize || std::memcmp(head, "SQLite format 3", 16) != 0) return std::nullopt;
    DatabaseFileHeader h;
    // 65536 does not fit the two bytes: SQLite stores it as 1.
    h.pageSize = (std::uint64_t{head[16]} << 8) | head[17];
    if (h.pageSize == 1) h.pageSize = 65536;
    if (h.pageSize < 512 || h.pageSize > 65536 || (h.pageSize & (h.pageSize - 1)) != 0) return std::nullopt;
    // SQLite needs at least 480 usable bytes a page.
    if (h.pageSize - head[20] < 480) return std::nullopt;
    h.usableSize = h.pageSize - head[20];
    const std::uint32_t pages = be32(head + 28);
    if (pages != 0 && be32(head + 24) == be32(head + 92)) {
        const std::uint32_t freelist = be32(head + 36), trunk = be32(head + 32);
        // A freelist longer than the file is no database; nor is one whose first trunk page (which page 1,
        // holding this header, never is) lies outside the file, nor a trunk page named for no freelist.
        if (freelist >= pages) return std::nullopt;
        if (freelist > 0 ? trunk < 2 || trunk > pages : trunk != 0) return std::nullopt;
        h.pages = pages;
        h.freePages = freelist;
        h.firstTrunk = trunk;
    }
    return h;
}

DatabasePagesCheck::DatabasePagesCheck(const DatabaseFileHeader& header) : header_(header), nextTrunk_(header.firstTrunk) {
    if (header_.pages && header_.freePages > 0) {
        named_.assign(static_cast<std::size_t>((std::min(*header_.pages, kNamedPagesKept) + 64) / 64), 0);
        if (header_.firstTrunk < kNamedPagesKept) named_[header_.firstTrunk / 64] |= std::uint64_t{1} << (header_.firstTrunk % 64);
    }
}

bool DatabasePagesCheck::named(std::uint64_t page) const {
    if (page >= kNamedPagesKept) return true;
    const std::size_t word = static_cast<std::size_t>(page / 64);
    return word < named_.size() && (named_[word] >> (page % 64) & 1) != 0;
}

// A page that reads as a trunk page names its next trunk and its leaves as free pages.
void DatabasePagesCheck::nameFrom(const std::uint8_t* page) {
    const std::uint64_t next = be32(page), leaves = be32(page + 4);
    if (next > *header_.pages || leaves > header_.usableSize / 4 - 2) return;
    for (std::uint64_t k = 0; k < leaves; ++k) {
        const std::uint64_t leaf = be32(page + 8 + 4 * k);
        if (leaf < 2 || leaf > *header_.pages) return;
    }
    const auto mark = [&](std::uint64_t p) {
        if (p < kNamedPagesKept && p / 64 < named_.size()) named_[static_cast<std::size_t>(p / 64)] |= std::uint64_t{1} << (p % 64);
    };
    if (next != 0) mark(next);
    for (std::uint64_t k = 0; k < leaves; ++k) mark(be32(page + 8 + 4 * k));
}

bool DatabasePagesCheck::take(const std::uint8_t* d, std::size_t n) {
    while (n > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, header_.pageSize - filled_));
        const bool wasZero = zero_;
        zero_ = zero_ && allZero(d, part);
        // A page with a byte that is not zero is kept until its end, to be read as a trunk page.
        if (!zero_ && !named_.empty()) {
            if (wasZero) page_bytes_.assign(static_cast<std::size_t>(filled_), 0);
            page_bytes_.insert(page_bytes_.end(), d, d + part);
        }
        if (page_ == nextTrunk_) {
            // A trunk page: the next trunk's number, how many leaves it lists, then the leaves' numbers.
            for (std::size_t k = 0; k < part; ++k) {
                const std::uint64_t at = filled_ + k;
                if (at < 8) {
                    trunkHead_[at] = d[k];
                    if (at == 7) {
                        nextTrunkRead_ = be32(trunkHead_);
                        trunkLeaves_ = be32(trunkHead_ + 4);
                    }
                    continue;
                }
                const std::uint64_t leaf = (at - 8) / 4;
                if (leaf >= trunkLeaves_ || leaf >= header_.usableSize / 4 - 2) continue;
                const std::size_t byte = static_cast<std::size_t>((at - 8) % 4);
                trunkHead_[byte] = d[k];  // the first four bytes are read already; reused for the leaf
                if (byte == 3) {
                    const std::uint32_t number = be32(trunkHead_);
                    if (number < 2 || number > *header_.pages) trunkBad_ = true;
                }
            }
        }
        filled_ += part;
        d += part;
        n -= part;
        if (filled_ == header_.pageSize && !endPage()) return false;
    }
    return true;
}

bool DatabasePagesCheck::endPage() {
    if (page_ == nextTrunk_) {
        nextTrunk_ = 0;
        // Each trunk lists at most a page's usable bytes less its own two numbers, in four bytes each.
        if (trunkBad_ || trunkLeaves_ > header_.usableSize / 4 - 2) return false;
        chained_ += 1 + std::uint64_t{trunkLeaves_};
        if (chained_ > header_.freePages) return false;
        if (nextTrunkRead_ == 0) {
            if (chained_ != header_.freePages) return false;
        } else if (nextTrunkRead_ > *header_.pages) {
            return false;
        } else if (nextTrunkRead_ > page_) {
            nextTrunk_ = nextTrunkRead_;  // still ahead in the stream; one behind cannot be looked at again
        }
    }
    if (zero_ && ++zeroPages_ > header_.freePages + kSparePages + page_ / 64) return false;
    if (!named_.empty()) {
        if (!zero_) {
            nameFrom(page_bytes_.data());
            page_bytes_.clear();
        } else if (!named(page_) && ++unnamedZeroPages_ > kSparePages + page_ / 64 + kUnnamedZeroBytes / header_.pageSize) {
            return false;
        }
    }
    ++page_;
    filled_ = 0;
    zero_ = true;
    return true;
}

}  // namespace tesvar
