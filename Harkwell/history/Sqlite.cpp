// SPDX-License-Identifier: MIT
#include "history/Sqlite.hpp"

#include <sqlite3.h>

namespace history {
namespace {

// Prefers the connection's own message and extended code; without a connection only the generic
// text for `code` exists, and a zero extended code falls back to `code` itself.
[[noreturn]] void fail(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    throw SqliteError(extended != 0 ? extended : code, message != nullptr ? message : "sqlite error");
}

// Only SQLITE_OK passes, so this suits calls that return OK on success, not sqlite3_step.
void check(sqlite3* db, int code) {
    if (code != SQLITE_OK) fail(db, code);
}

}  // namespace

// The result code is appended to the message in parentheses, so it shows up in any printed what().
SqliteError::SqliteError(int code, const std::string& message)
    : std::runtime_error(message + " (sqlite " + std::to_string(code) + ")"), code_(code) {}

// primaryCode() drops the extended bits, so every extended variant of CORRUPT or NOTADB counts as
// damage.
bool SqliteError::isDamage() const noexcept {
    const int primary = primaryCode();
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteError::isUnwritable() const noexcept {
    const int primary = primaryCode();
    return primary == SQLITE_READONLY || primary == SQLITE_FULL || primary == SQLITE_IOERR ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // Passing the length lets a string_view without a terminating NUL be compiled; only the first
    // statement in the text is prepared.
    check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// Nulling the source's handle leaves its destructor nothing to finalize, so the statement is
// finalized exactly once.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
    other.statement_ = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(db_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go away before the statement is
    // stepped.
    check(db_,
          sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bindNull(int index) {
    check(db_, sqlite3_bind_null(statement_, index));
    return *this;
}

// Any code other than ROW or DONE, SQLITE_BUSY included, throws; call reset() before stepping
// again.
bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    fail(db_, code);
}

void Statement::run() {
    while (step()) {
    }
}

// The result of sqlite3_reset is ignored because a failing step has already thrown.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// A NULL column yields an empty string, so use isNull() to tell NULL from ''; the length is read
// after the text so embedded NULs are kept.
std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

Database::Database(const std::filesystem::path& file) {
    const int code = sqlite3_open_v2(
        file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails; it is closed here because the
    // destructor does not run after a throwing constructor.
    if (code != SQLITE_OK) {
        const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : code;
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(extended, message);
    }
    // From here on, errors carry extended codes, which SqliteError::code() reports.
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw SqliteError(sqlite3_extended_errcode(db_), reason);
    }
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

Transaction::Transaction(Database& db, bool immediate) : db_(db) {
    db_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

// Rolls back only if commit() never succeeded.
Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.exec("ROLLBACK");
    } catch (const SqliteError&) {
        // A failed statement may already have rolled the transaction back.
    }
}

// If COMMIT throws, open_ stays true, so the destructor still tries ROLLBACK.
void Transaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

}  // namespace history
