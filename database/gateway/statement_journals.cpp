// A statement journal holds the first form of every page a statement that may fail halfway changes (each
// write that fires a trigger: every row a kept table counts), so that the statement alone can be undone. It
// lives for one statement and is never read after a crash. SQLite's own in-memory journal grows in chunks of
// 1 KB that it frees at the end of each statement: a row written with its triggers allocated and freed some
// sixty chunks for a dozen pages, which cost an import or a save about as much again as the upkeep itself.
// Written to a temporary file instead, it wrote the same pages through the kernel at every row. Here each
// journal is one buffer that keeps its size from statement to statement until its transaction ends: a
// statement copies its pages into memory already there.

#include "database/gateway/internal/statement_journals.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tesvar::detail {

namespace {

// The memory a journal keeps from one statement to the next: the pages of a few thousand rows' writes.
constexpr sqlite3_int64 kKeptBetweenStatements = 8 << 20;

sqlite3_vfs* platform = nullptr;
sqlite3_vfs layer{};

struct MemoryJournal {
    sqlite3_file base;  // first, as SQLite sees the file through it
    char* data;
    sqlite3_int64 size;
    sqlite3_int64 capacity;
};

MemoryJournal& journalOf(sqlite3_file* file) { return *reinterpret_cast<MemoryJournal*>(file); }

int journalClose(sqlite3_file* file) {
    MemoryJournal& j = journalOf(file);
    std::free(j.data);
    j.data = nullptr;
    j.size = j.capacity = 0;
    return SQLITE_OK;
}

int journalRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    const MemoryJournal& j = journalOf(file);
    const sqlite3_int64 available = std::clamp<sqlite3_int64>(j.size - offset, 0, amount);
    if (available > 0) std::memcpy(out, j.data + offset, static_cast<std::size_t>(available));
    if (available == amount) return SQLITE_OK;
    // SQLite asks for the rest to read as zeros when a file is shorter than it asked.
    std::memset(static_cast<char*>(out) + available, 0, static_cast<std::size_t>(amount - available));
    return SQLITE_IOERR_SHORT_READ;
}

int journalWrite(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset) {
    MemoryJournal& j = journalOf(file);
    const sqlite3_int64 end = offset + amount;
    // A write at the start begins the journal of a new statement: what one large statement needed is not
    // held for the many small ones after it.
    if (offset == 0 && j.capacity > kKeptBetweenStatements) {
        if (void* kept = std::realloc(j.data, static_cast<std::size_t>(kKeptBetweenStatements))) {
            j.data = static_cast<char*>(kept);
            j.capacity = kKeptBetweenStatements;
        }
        j.size = 0;
    }
    if (end > j.capacity) {
        const sqlite3_int64 capacity = std::max<sqlite3_int64>({end, j.capacity * 2, 64 * 1024});
        void* grown = std::realloc(j.data, static_cast<std::size_t>(capacity));
        if (!grown) return SQLITE_IOERR_NOMEM;
        j.data = static_cast<char*>(grown);
        j.capacity = capacity;
    }
    if (offset > j.size) std::memset(j.data + j.size, 0, static_cast<std::size_t>(offset - j.size));
    std::memcpy(j.data + offset, in, static_cast<std::size_t>(amount));
    j.size = std::max(j.size, end);
    return SQLITE_OK;
}

int journalTruncate(sqlite3_file* file, sqlite3_int64 size) {
    MemoryJournal& j = journalOf(file);
    j.size = std::min(j.size, size);
    return SQLITE_OK;
}

int journalSync(sqlite3_file*, int) { return SQLITE_OK; }

int journalFileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = journalOf(file).size;
    return SQLITE_OK;
}

int journalLock(sqlite3_file*, int) { return SQLITE_OK; }

int journalCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int journalFileControl(sqlite3_file*, int op, void* arg) {
    if (op != SQLITE_FCNTL_VFSNAME) return SQLITE_NOTFOUND;
    *static_cast<char**>(arg) = sqlite3_mprintf("%s", kStatementJournalsLayer);
    return SQLITE_OK;
}

int journalSectorSize(sqlite3_file*) { return 0; }

int journalDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

const sqlite3_io_methods kJournalMethods = {
    1,
    &journalClose,
    &journalRead,
    &journalWrite,
    &journalTruncate,
    &journalSync,
    &journalFileSize,
    &journalLock,
    &journalLock,
    &journalCheckReservedLock,
    &journalFileControl,
    &journalSectorSize,
    &journalDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    if (!(flags & SQLITE_OPEN_SUBJOURNAL)) return platform->xOpen(platform, name, file, flags, outFlags);
    MemoryJournal& j = journalOf(file);
    j = MemoryJournal{};
    j.base.pMethods = &kJournalMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

// Everything else is the platform's.
int layerDelete(sqlite3_vfs*, const char* name, int syncDir) { return platform->xDelete(platform, name, syncDir); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return platform->xAccess(platform, name, flags, out); }
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return platform->xFullPathname(platform, name, size, out);
}
void* layerDlOpen(sqlite3_vfs*, const char* name) { return platform->xDlOpen(platform, name); }
void layerDlError(sqlite3_vfs*, int size, char* out) { platform->xDlError(platform, size, out); }
void (*layerDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return platform->xDlSym(platform, handle, symbol); }
void layerDlClose(sqlite3_vfs*, void* handle) { platform->xDlClose(platform, handle); }
int layerRandomness(sqlite3_vfs*, int size, char* out) { return platform->xRandomness(platform, size, out); }
int layerSleep(sqlite3_vfs*, int microseconds) { return platform->xSleep(platform, microseconds); }
int layerCurrentTime(sqlite3_vfs*, double* now) { return platform->xCurrentTime(platform, now); }
int layerGetLastError(sqlite3_vfs*, int size, char* out) {
    return platform->xGetLastError ? platform->xGetLastError(platform, size, out) : 0;
}
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return platform->xCurrentTimeInt64(platform, now); }
int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return platform->xSetSystemCall(platform, name, call);
}
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name) { return platform->xGetSystemCall(platform, name); }
const char* layerNextSystemCall(sqlite3_vfs*, const char* name) { return platform->xNextSystemCall(platform, name); }

}  // namespace

void installStatementJournalsInMemory() {
    platform = sqlite3_vfs_find(nullptr);
    if (!platform) return;
    layer.iVersion = std::min(platform->iVersion, 3);
    layer.szOsFile = std::max(platform->szOsFile, static_cast<int>(sizeof(MemoryJournal)));
    layer.mxPathname = platform->mxPathname;
    layer.zName = kStatementJournalsLayer;
    layer.xOpen = &layerOpen;
    layer.xDelete = &layerDelete;
    layer.xAccess = &layerAccess;
    layer.xFullPathname = &layerFullPathname;
    layer.xDlOpen = &layerDlOpen;
    layer.xDlError = &layerDlError;
    layer.xDlSym = &layerDlSym;
    layer.xDlClose = &layerDlClose;
    layer.xRandomness = &layerRandomness;
    layer.xSleep = &layerSleep;
    layer.xCurrentTime = &layerCurrentTime;
    layer.xGetLastError = &layerGetLastError;
    if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = &layerCurrentTimeInt64;
    if (layer.iVersion >= 3) {
        layer.xSetSystemCall = &layerSetSystemCall;
        layer.xGetSystemCall = &layerGetSystemCall;
        layer.xNextSystemCall = &layerNextSystemCall;
    }
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace tesvar::detail
