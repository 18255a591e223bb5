/*
 * Wraps the SQLite C API for the model file: Database opens and owns a connection, and Prepare
 * hands out Statement objects that each own one prepared statement and borrow the connection
 * handle. Every failing call becomes a SqliteError carrying SQLite's own message. A Statement is
 * bound, stepped row by row, read by column, then Reset for reuse. Statements keep the raw
 * connection pointer, so they depend on their Database staying alive.
 */
#include "Sqlite.h"

#include <sqlite3.h>

namespace modelhost {

namespace {
// A null handle means sqlite3_open_v2 could not even allocate a connection, so there is no
// connection to ask for a message.
[[noreturn]] void Raise(sqlite3* db, const std::string& what) {
    throw SqliteError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

void Statement::Finalizer::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    // On failure SQLite leaves raw null, so nothing is finalized when Raise throws.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
        Raise(db, "Cannot access the model file");
    stmt_.reset(raw);
}

Statement::~Statement() = default;

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need not outlive this call.
    if (sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Raise(db_, "Cannot bind a value");
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK)
        Raise(db_, "Cannot bind a value");
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) Raise(db_, "Cannot bind a value");
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, such as SQLITE_BUSY after the timeout or a constraint failure, throws rather
    // than ending the caller's loop.
    Raise(db_, "Cannot access the model file");
}

void Statement::Run() {
    while (Step()) {
    }
    // Reset also clears the bindings, so the statement runs again only after it is bound afresh.
    Reset();
}

void Statement::Reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::Text(int column) const {
    // The text pointer is fetched before sqlite3_column_bytes so that the byte count is that of
    // the UTF-8 form; a NULL column gives a null pointer and so an empty string.
    const auto* text = sqlite3_column_text(stmt_.get(), column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

std::string_view Statement::View(int column) const {
    const auto* text = sqlite3_column_text(stmt_.get(), column);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

Statement::Kind Statement::KindOf(int column) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    return type == SQLITE_NULL ? Kind::Null : type == SQLITE_INTEGER ? Kind::Integer : Kind::Other;
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

void Database::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

Database::Database(const std::filesystem::path& file, Mode mode) : file_(file) {
    const int access = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // NOMUTEX drops SQLite's per-connection locking, so a connection must be used from one thread
    // at a time; without Create, a missing file fails to open.
    const int flags =
        access | SQLITE_OPEN_NOMUTEX | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // The handle is owned before rc is checked because SQLite can hand one back even on failure,
    // and Closer then frees it when Raise throws.
    db_.reset(raw);
    if (rc != SQLITE_OK) Raise(raw, "Cannot open the model file \"" + file.string() + "\"");
    // Waits up to five seconds on a file locked by another connection before a step fails.
    sqlite3_busy_timeout(raw, 5000);
}

Database::~Database() = default;

void Database::Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqliteError("Cannot update the model file: " + message);
    }
}

std::set<std::string> Database::TableNames() {
    Statement query = Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    std::set<std::string> names;
    while (query.Step()) names.insert(query.Text(0));
    return names;
}

std::int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_.get());
}

}  // namespace modelhost
