#pragma once
// What company files of earlier versions hold in a text that today's schema statements no longer send: the
// objects as those versions wrote them, and their tables' column definitions. Recovered from the program's
// own earlier schema code (made by database/tests/data/earlier/make_earlier.sh); only ever added to.

#include <string_view>
#include <vector>

namespace tesvar {

struct EarlierColumn {
    std::string_view table;
    std::string_view definition;
};

// CREATE statements as SQLite keeps them (without IF NOT EXISTS).
const std::vector<std::string_view>& earlierSchemaObjectTexts();
const std::vector<EarlierColumn>& earlierColumnDefinitions();

}  // namespace tesvar
