#pragma once
// The one object through which every SQL statement of every module runs. Callers write SQL text with
// positional "?" arguments and do not know where the data lives; the variant behind the gateway decides.
//
// Every gateway is safe to call from several threads: it serialises its own statements. A transaction
// asked for inside a running transaction of the same gateway on the same thread joins it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/gateway/sql_statement.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway {
public:
    virtual ~DataGateway() = default;

    virtual Rows query(std::string_view sql, const Args& args = {}) = 0;
    // The rows of a query handed to `each` in their order. A file's rows come one by one as SQLite steps to
    // them, none kept: a long read builds what it needs from them without holding them all first. Here they
    // are read whole first. `each` must not use the gateway (the connection is held while it runs); what it
    // throws ends the read and reaches the caller as a failed query.
    virtual void queryEach(std::string_view sql, const Args& args, const std::function<void(const Row&)>& each) {
        for (const Row& row : query(sql, args)) each(row);
    }
    // The same rows as queryEach's, each handed to `each` as a view of its cells, valid only while `each`
    // runs: a long read takes what it needs from a row without a copy of every cell. A file's rows are read
    // where SQLite holds them; here they are queryEach's rows viewed.
    virtual void queryEachView(std::string_view sql, const Args& args,
                               const std::function<void(const RowView&)>& each) {
        std::vector<CellView> cells;
        queryEach(sql, args, [&](const Row& row) { each(viewOf(row, cells)); });
    }
    // INSERT: the new row id (0 when no row was inserted); UPDATE and DELETE: the number of rows changed;
    // anything else: 0.
    virtual std::int64_t execute(std::string_view sql, const Args& args = {}) = 0;
    // All statements or none.
    virtual void batch(const std::vector<SqlStatement>& statements) = 0;

    // Runs the body as one unit and returns its value. On a file the unit is a real SQLite transaction:
    // committed when the body returns, rolled back when it throws.
    template <class Body>
    std::invoke_result_t<Body> transaction(Body&& body, std::function<void()> onRetry = {}) {
        using R = std::invoke_result_t<Body>;
        if constexpr (std::is_void_v<R>) {
            runTransaction([&] { body(); }, onRetry);
        } else {
            std::optional<R> result;
            runTransaction([&] { result.emplace(body()); }, onRetry);
            return std::move(*result);
        }
    }

    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool ping() = 0;
    // One line for the user: where the statements run.
    virtual std::string describe() const = 0;
    // True when the statements travel to the data server.
    virtual bool isRemote() const = 0;
    // True when the reads of a transaction running on this thread see the writes it has made. A save that
    // must read back what it wrote (a total over its own lines) asks first: on the server gateway a
    // transaction holds its writes back until the body ends.
    virtual bool readsSeeOwnWrites() const { return true; }

protected:
    virtual void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) = 0;
};

// The first cell of a query, or none when there is no row.
std::optional<Value> queryScalar(DataGateway& gateway, std::string_view sql, const Args& args = {});
// The first cell as an integer: none gives 0, a real is truncated toward zero, a text is read as a decimal
// integer (0 when it is not one).
std::int64_t queryInt(DataGateway& gateway, std::string_view sql, const Args& args = {});
// The first cell as a real number: none or an unreadable text gives 0.0.
double queryDouble(DataGateway& gateway, std::string_view sql, const Args& args = {});

// The conversions that queryInt and queryDouble apply, for callers that already hold a value.
std::int64_t valueToIntOrZero(const std::optional<Value>& value);
double valueToDoubleOrZero(const std::optional<Value>& value);

// Ten characters drawn with a cryptographically secure generator from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
std::string randomCode();

}  // namespace tesvar
