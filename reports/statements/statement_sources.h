#pragma once
// The journals the statements tell apart by their source, and which accounts close into the year's result.
// The builder, the year close and the year files all read these, so a journal posted by one is recognised by
// the others. The names themselves live beside the writer of generated journals, which posts them.

#include <string_view>

#include "accounting/journals/journal_sources.h"

namespace tesvar {

namespace statement_sources = journal_sources;

// An account of these categories carries the year's income and costs: its balance goes to the trading or the
// profit and loss account and is closed at the year's end; every other account carries over.
bool isIncomeAccountCategory(std::string_view category);

}  // namespace tesvar
