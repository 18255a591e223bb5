// A thin owner of an SQLite connection and its prepared statements. Values reach SQL
// only as bound parameters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/Exception.h"

struct sqlite3;
struct sqlite3_stmt;

namespace modelhost {

class SqliteError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement();

    // Parameters count from 1, as SQLite numbers them.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::int64_t value);
    Statement& BindNull(int index);
    // Next row: true while there is one.
    bool Step();
    // Runs a statement that answers no rows.
    void Run();
    void Reset();

    // Columns count from 0; NULL reads as "" or 0.
    std::string Text(int column) const;
    // The column's text without a copy, valid until the next Step or Reset.
    std::string_view View(int column) const;
    std::int64_t Int(int column) const;
    bool IsNull(int column) const;
    enum class Kind { Null, Integer, Other };
    Kind KindOf(int column) const;

  private:
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const;
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

class Database {
  public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    Database(const std::filesystem::path& file, Mode mode);
    Database(Database&&) noexcept = default;
    ~Database();

    Statement Prepare(std::string_view sql) { return Statement(db_.get(), sql); }
    // Runs SQL text of our own (schema, transactions); never outside input.
    void Execute(const std::string& sql);
    std::set<std::string> TableNames();
    std::int64_t LastInsertId() const;
    const std::filesystem::path& File() const { return file_; }

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::filesystem::path file_;
    std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace modelhost
