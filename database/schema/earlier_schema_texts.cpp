// Written by database/tests/data/earlier/earlier_texts.py from the schema of earlier commits; only ever added to.
#include "database/schema/earlier_schema_texts.h"

namespace tesvar {

// Built on the first call and returned by reference, so later calls read the same vector. The
// views point at string literals, which live as long as the program.
const std::vector<std::string_view>& earlierSchemaObjectTexts() {
    static const std::vector<std::string_view> texts = {
        "CREATE INDEX ix_accounts_parent_length_code ON accounts(parent_id, length(code), code)",
        "CREATE INDEX ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) WHERE status <> 'draft' AND net_total - paid_amount > 0.005",
        "CREATE INDEX ix_jl_acc_journal ON journal_lines(account_id, journal_id)",
        "CREATE INDEX ix_jl_account_journal_dates ON journal_lines(account_id, journal_id, doc_date, branch_id, debit, credit)",
        "CREATE INDEX ix_lab_samples_status ON lab_samples(order_id, status)",
        "CREATE INDEX ix_moves_doc ON stock_moves(doc_type, doc_id)",
    };
    return texts;
}

// Holds no entries, so a caller's loop over it runs zero times. An entry gives the table first and
// the column definition second, the order of EarlierColumn's fields.
const std::vector<EarlierColumn>& earlierColumnDefinitions() {
    static const std::vector<EarlierColumn> columns = {
    };
    return columns;
}

}  // namespace tesvar
