#pragma once
// The workbook of pending track-and-trace events the pharmacist uploads to the authority's portal, and its
// export: the file is written with mode 0600 (through the workbook writer's private work folder, no copy
// anywhere else), and only the events written into it are then marked exported. A cancelled save (no path)
// changes nothing.
//
// Every cell is a text cell, so a scanned value such as "=1+1" stays that text; serial and batch are cut at
// 64 characters.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "health/pharmacy/rasd_store.h"

namespace tesvar {

// A pack count with at least one decimal: 1 → "1.0", 1.5 → "1.5", 0.25 → "0.25".
std::string rasdQuantityText(double qty);
// One sheet "Rasd": the headers event, gtin, serial, batch, expiry, qty, created_at and a row per event in
// the order given.
ExcelWorkbook rasdEventsWorkbook(const std::vector<RasdEventRow>& events);
// "صُدّرت N حركة — ارفعها في بوابة رصد".
std::string rasdExportToast(std::size_t count);

// Writes the workbook to the path and marks the events; the number marked exported (none given: 0, nothing
// written or marked). A write failure throws and marks nothing.
std::size_t exportRasdEvents(const RasdStore& store, const std::vector<RasdEventRow>& events,
                             const std::optional<std::filesystem::path>& path);

}  // namespace tesvar
