#pragma once
// The text indexes' lists worked off in the background once a company is open: one slice of each list at a
// time on the shared workers, each job posting the next, so a save or a read of the user (and the other
// computers' saves) waits one short slice at most, never the whole list.

#include <functional>
#include <future>
#include <memory>

#include "database/schema/text_indexes.h"

namespace tesvar {

class DataGateway;

// Starts the work; the future is ready when it has ended: every list empty, the gateway let go or closed
// (the company was closed meanwhile), or an index that cannot be written. `ended` runs just before. It
// never keeps the gateway alive.
std::shared_future<void> catchUpTextIndexesInBackground(std::weak_ptr<DataGateway> gateway,
                                                        int sliceRows = kTextIndexSliceRows,
                                                        std::function<void()> ended = {});

// The company the program now has open (it replaces the one before): from now on a search that finds one of
// its lists behind starts the background work on it, unless that work already runs; while it runs a search
// there takes no slice of its own.
void watchTextIndexes(const std::shared_ptr<DataGateway>& gateway, int sliceRows = kTextIndexSliceRows);
// Starts the background work on the watched company unless it already runs; nothing for another gateway.
void startTextIndexUpkeep(const DataGateway& gateway);
// Whether that work runs now on `gateway` (a search then leaves the lists to it).
bool textIndexUpkeepRuns(const DataGateway& gateway);

}  // namespace tesvar
