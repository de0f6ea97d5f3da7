#pragma once
// Where SQLite keeps its statement journals: in memory, in buffers that keep their size for the next statement.

namespace tesvar::detail {

// The name of SQLite's file layer this process opens its files with: every file goes to the platform's layer
// unchanged, except the statement journals, which this layer keeps in memory.
inline constexpr const char* kStatementJournalsLayer = "tesvar-statement-journals";

// Puts that layer in front of SQLite's default one and makes it the default. Called once, by configureSqlite.
void installStatementJournalsInMemory();

}  // namespace tesvar::detail
