#pragma once
// The screens the program can open from its menus, registered under the names the menu uses.

class QWidget;

namespace tesvar {

class AppState;
struct LedgerContext;
struct InventoryContext;

// The ledger services' view of the signed-in session: the settings snapshot, the user's rights and scopes,
// and the audit writer.
LedgerContext ledgerContextFor(const AppState& state);
// The catalogue services' view of it: the ledger's, with the warehouses the user may see.
InventoryContext inventoryContextFor(const AppState& state);

// Opens the migration wizard as a modal dialog over `parent`; the first-run wizard opens it with
// newDatabaseMode on, right after it has made the new company.
void openMigrationWizardDialog(AppState& state, QWidget* parent, bool newDatabaseMode);

// Registers every screen that exists so far; the menu offers an entry only once its screen is here.
void registerScreens(AppState& state);

}  // namespace tesvar
