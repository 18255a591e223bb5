// A prepared statement of a benchmark's plain SQL walk: the rows of one owner, bound by its
// id or its GUID text, with the text length of the columns read.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace bench {

class SqlQuery {
  public:
    SqlQuery(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~SqlQuery() { sqlite3_finalize(stmt_); }
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    // Steps the rows of the owner (a negative id binds nothing) and sums the text lengths of
    // the columns [first, last] (-1: the last column) and what `row` answers for each row.
    template <class Row>
    std::size_t Each(std::int64_t id, int first, int last, Row row) {
        sqlite3_reset(stmt_);
        if (id >= 0) sqlite3_bind_int64(stmt_, 1, id);
        return Rows(first, last, row);
    }
    template <class Row>
    std::size_t Each(const unsigned char* text, int first, int last, Row row) {
        sqlite3_reset(stmt_);
        sqlite3_bind_text(stmt_, 1, reinterpret_cast<const char*>(text), -1, SQLITE_TRANSIENT);
        return Rows(first, last, row);
    }

  private:
    template <class Row>
    std::size_t Rows(int first, int last, Row row) {
        std::size_t bytes = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            const int end = last < 0 ? sqlite3_column_count(stmt_) - 1 : last;
            for (int c = first; c <= end; ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c));
            bytes += row(stmt_);
        }
        return bytes;
    }

    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace bench
