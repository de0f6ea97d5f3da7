#pragma once
// Whether a company file from outside (a restored backup, a file in a shared folder, an upload to the data
// server) holds only what the program's own schema code makes.
//
// The reference is built once per process by running the schema code on a scratch database in memory: the
// objects of a new file at the current versions, and every statement the upgrade steps send from the first
// version on (the indexes, triggers and text indexes of older versions, the columns they add). A file's
// objects are compared with it by their normalised SQL text (blanks and comments aside):
// - a table by its parts: every column definition one the program writes for that table (in its CREATE
//   statement or an upgrade's ADD COLUMN), the table constraints and options exactly the program's; a file at
//   the current versions must hold every column, an older one may lack those its upgrade will add;
// - an index, trigger, view or virtual table (and the text index's own tables) by its whole text: at the
//   current versions one of a new file's, in an older file also one an upgrade step sends or an earlier
//   version wrote, a plain index on columns that an upgrade step drops, or an index of one of the program's
//   index names on its table whose keys and condition hold only that table's columns, literals and plain
//   functions (an earlier version's text no longer known; the upgrade makes it again);
// - SQLite's own tables (sqlite_sequence, sqlite_stat1, sqlite_stat4) by their fixed text, automatic indexes
//   by their name.
// Anything else is foreign. Nothing of the file is run while it is checked: only its schema rows are read,
// and the versions (from app_meta) only after every object passed as one of the program's, so app_meta is
// then known to be the program's table. The caller opens the file read-only with the defensive settings.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/schema/schema.h"

namespace tesvar {

class DataGateway;

// One row of a file's sqlite_schema.
struct SchemaObject {
    std::string type;
    std::string name;
    std::optional<std::string> sql;
};

// The first object that the program's schema does not make, as "<type> <name>" (the name left out when it is
// not a plain identifier), or none. `readVersions` is asked only once every object is one the program makes at
// some version; a file at the current versions is then held to a new file's objects. `moreStatements` are
// further CREATE statements whose objects a file may hold (the data server's own tables).
std::optional<std::string> foreignSchemaObject(const std::vector<SchemaObject>& objects,
                                               const std::function<SchemaVersions()>& readVersions,
                                               const std::vector<std::string>& moreStatements = {});

// The rows of the open file's sqlite_schema, then the check above with the file's versions.
std::vector<SchemaObject> readSchemaObjects(DataGateway& file);
std::optional<std::string> foreignSchemaObject(DataGateway& file, const std::vector<std::string>& moreStatements = {});

// Opens the file at `path` read-only with the settings for a file from outside (defensive, no trusted schema,
// no extensions), checks it as above and closes it. None when the file does not exist or is empty (a new
// company is made there). Fails with the gateway's DbException when the file cannot be read.
std::optional<std::string> foreignSchemaObjectInFile(const std::string& path);

// Whether the open file (or the file at `path`, opened as above) was written by a newer program: a version in
// its app_meta, read only when that is the program's own table, above this program's.
bool newerThanProgram(DataGateway& file);
bool newerThanProgramInFile(const std::string& path);

// The statements that drop the indexes and triggers of the open file that every opening makes again (IF NOT
// EXISTS) but that the file holds in a text other than today's: an earlier version wrote them so. Run before
// an upgrade, they leave each such object to be made again in today's text.
std::vector<std::string> outdatedProgramObjects(DataGateway& file);

// The text a schema object is compared by: blanks run together, comments left out, quoted texts kept as they
// are, no trailing ";".
std::string normalisedSchemaText(std::string_view sql);

// The described object in words for a user's message: "مشغّل tg_x", "جدول t".
std::string schemaObjectInWords(const std::string& described);

}  // namespace tesvar
