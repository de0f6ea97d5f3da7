#pragma once
// The data integrity check: three kinds of damage the ordinary screens cannot show — stock balances that
// differ from the sum of their moves, journals whose debits and credits differ, and document numbers used
// twice within one kind. It only reads. The migration runs it on the target before and after a run and lists
// what is new as warnings.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "accounting/migration/report_printout.h"

namespace tesvar {

class DataGateway;

// The statements of the check, over the gateway it is given.
class IntegrityCheckQueries {
public:
    explicit IntegrityCheckQueries(std::shared_ptr<DataGateway> gateway);
    IntegrityCheckQueries(DataGateway& gateway);  // borrowed, for a run's own transaction

    Rows queryStockBalanceDifferences();
    Rows queryDuplicateDocumentNumbers();
    Rows queryUnbalancedJournals();

private:
    std::shared_ptr<DataGateway> owned_;
    DataGateway* gateway_;
};

struct IntegrityFindings {
    Rows stockDifferences;
    Rows unbalancedJournals;
    Rows duplicateNumbers;
    // The journals out of balance by one to five halalas, within the screen's margin: a migration says these
    // too, since it copies a journal's lines as written.
    Rows slightlyUnbalancedJournals;
};
// The three queries, in the screen's order (duplicates, stock, journals), and the journals out by a halala.
IntegrityFindings runIntegrityQueries(DataGateway& gateway);
// One line per finding of `after` that `before` did not have.
std::vector<std::string> newIntegrityFindings(const IntegrityFindings& before, const IntegrityFindings& after);

// The screen's state.
class IntegrityCheckState {
public:
    struct Services {
        // The open company's gateway; none without an open company.
        std::function<std::shared_ptr<DataGateway>()> gateway;
        std::function<std::string()> today;
    };
    explicit IntegrityCheckState(Services services);

    const IntegrityFindings& findings() const { return findings_; }
    bool hasRun() const { return hasRun_; }
    // Runs the three checks. A failure keeps the earlier lists and state and is thrown to the caller, which
    // shows it as an error toast.
    void run();
    // The two halves of run for a view that queries on a worker thread: the gateway to query (throws without
    // one), then the findings stored on the UI thread.
    std::shared_ptr<DataGateway> gatewayToCheck() const;
    void apply(IntegrityFindings findings);
    ReportPrintout printout() const;
    std::string printNote() const;

    // Texts of the screen.
    static std::string title();
    static std::string emptyText();
    static std::string printLabel();
    static std::string runLabel();
    struct Section {
        std::string title;
        std::vector<std::string> columns;
        std::string successLine;
    };
    static std::vector<Section> sections();
    // One table's cells as shown (names through the interface language).
    std::vector<std::vector<std::string>> stockCells() const;
    std::vector<std::vector<std::string>> journalCells() const;
    std::vector<std::vector<std::string>> duplicateCells() const;

private:
    Services services_;
    std::unique_ptr<IntegrityCheckQueries> service_;
    IntegrityFindings findings_;
    bool hasRun_ = false;
};

}  // namespace tesvar
