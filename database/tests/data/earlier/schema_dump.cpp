// Built against the schema code of an earlier commit by make_earlier.sh: makes a company file at that
// commit's versions with a few rows of its own and prints every schema object's text, one per line as
// "<type>\t<name>\t<sql on one line>".
#include <cstdio>
#include <string>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"

using namespace tesvar;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    LocalDatabase db{std::string(argv[1])};
    db.open();
    ensureSchema(db);
    for (int i = 2; i < argc; ++i) db.execute(argv[i]);
    for (const Row& r : db.query("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY name")) {
        std::string sql = r.text("sql");
        for (char& c : sql)
            if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        std::printf("%s\t%s\t%s\n", r.text("type").c_str(), r.text("name").c_str(), sql.c_str());
    }
    db.close();
    return 0;
}
