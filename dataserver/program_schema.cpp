#include <exception>
#include <set>
#include <string>
#include <string_view>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/statement_recorder.h"
#include "dataserver/server_common.h"

// The program's own schema statements, as a key of the program's right may send them.

namespace tesvar::dataserver {

std::string schemaForm(std::string_view sql) {
    std::string out;
    bool blank = false;
    const auto put = [&](char c) {
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    };
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = true;
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A comment ends at its line's end: what follows it on the same line is no statement text.
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
            blank = true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            blank = true;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted text or name is kept as it is, its blanks included.
            const char close = c == '[' ? ']' : c;
            put(c);
            std::size_t j = i + 1;
            while (j < sql.size() && sql[j] != close) out += sql[j++];
            if (j < sql.size()) out += sql[j++];
            i = j;
        } else {
            put(c);
            ++i;
        }
    }
    while (!out.empty() && (out.back() == ';' || out.back() == ' ')) out.pop_back();
    return out;
}

namespace {

const std::set<std::string>& programSchemaForms() {
    static const std::set<std::string> forms = [] {
        LocalDatabase scratch(":memory:", LocalDatabase::Options{.separateConnection = true});
        scratch.open();
        StatementRecorder recorder(scratch);
        // A new file, then every upgrade step from the first version on: what an older file of any version is
        // sent is among them.
        ensureSchema(recorder);
        runSchemaMigrations(recorder, 0);
        upgradeHotelSchema(recorder, 0);
        upgradeClinicSchema(recorder, 0);
        scratch.close();
        std::set<std::string> forms;
        for (const std::string& sql : recorder.statements)
            if (schemaStatementOf(sql).kind != SchemaStatement::Kind::none) forms.insert(schemaForm(sql));
        return forms;
    }();
    return forms;
}

}  // namespace

bool programSchemaStatement(std::string_view sql) { return programSchemaForms().count(schemaForm(sql)) > 0; }

}  // namespace tesvar::dataserver
