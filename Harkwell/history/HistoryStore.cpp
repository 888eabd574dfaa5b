// SPDX-License-Identifier: MIT
#include "history/HistoryStore.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

namespace history {
namespace {

// Each entry takes the file from the version before it to its own (user_version i -> i + 1).
// Released entries are never edited; a change of schema is a new entry.
const char* const migrations[] = {
    // 1: answers grouped by round, and running totals kept by a trigger so that the progress
    // queries read a few hundred rows however long the history grows.
    R"sql(
    CREATE TABLE exercises(
        id INTEGER PRIMARY KEY,
        bank TEXT NOT NULL,
        exercise TEXT NOT NULL,
        asked INTEGER NOT NULL DEFAULT 0,
        right INTEGER NOT NULL DEFAULT 0,
        UNIQUE(bank, exercise));
    CREATE TABLE items(
        id INTEGER PRIMARY KEY,
        exercise INTEGER NOT NULL REFERENCES exercises(id),
        item_key TEXT NOT NULL,
        sound_key TEXT NOT NULL,
        question_id TEXT NOT NULL,
        asked INTEGER NOT NULL DEFAULT 0,
        missed INTEGER NOT NULL DEFAULT 0,
        last_asked INTEGER,
        recent INTEGER NOT NULL DEFAULT 0,
        UNIQUE(exercise, item_key));
    CREATE TABLE rounds(
        id INTEGER PRIMARY KEY,
        round_key TEXT NOT NULL UNIQUE,
        exercise INTEGER NOT NULL REFERENCES exercises(id),
        filter TEXT NOT NULL,
        mode TEXT NOT NULL,
        started_at INTEGER NOT NULL);
    CREATE TABLE answers(
        id INTEGER PRIMARY KEY,
        round INTEGER NOT NULL REFERENCES rounds(id),
        position INTEGER NOT NULL,
        answered_at INTEGER NOT NULL,
        exercise INTEGER NOT NULL REFERENCES exercises(id),
        item INTEGER NOT NULL REFERENCES items(id),
        question_id TEXT NOT NULL,
        options TEXT NOT NULL,
        answer TEXT NOT NULL,
        chosen TEXT,
        correct INTEGER NOT NULL,
        answer_ms INTEGER NOT NULL,
        replays INTEGER NOT NULL);
    CREATE INDEX answers_by_time ON answers(answered_at);
    CREATE TABLE confusions(
        exercise INTEGER NOT NULL REFERENCES exercises(id),
        answer TEXT NOT NULL,
        chosen TEXT NOT NULL,
        times INTEGER NOT NULL,
        PRIMARY KEY(exercise, answer, chosen)) WITHOUT ROWID;
    CREATE TRIGGER answers_totals AFTER INSERT ON answers BEGIN
        UPDATE exercises SET asked = asked + 1, right = right + NEW.correct WHERE id = NEW.exercise;
        UPDATE items SET asked = asked + 1, missed = missed + 1 - NEW.correct,
            last_asked = max(coalesce(last_asked, NEW.answered_at), NEW.answered_at),
            recent = ((recent << 1) | (1 - NEW.correct)) & 7,
            question_id = NEW.question_id
            WHERE id = NEW.item;
        INSERT INTO confusions(exercise, answer, chosen, times)
            VALUES (NEW.exercise, NEW.answer, coalesce(NEW.chosen, ''), 1)
            ON CONFLICT(exercise, answer, chosen) DO UPDATE SET times = times + 1;
    END;
    )sql",
};
// One migration per schema version, so the last index plus one is the version a fully migrated
// file reports.
constexpr int knownVersions = static_cast<int>(std::size(migrations));
static_assert(knownVersions == HistoryStore::schemaVersion);

// Day arithmetic here ignores calendar shifts: every day is exactly this many milliseconds after
// the start given by the caller.
constexpr std::int64_t msPerDay = 86'400'000;

// RFC 4180: a field holding a comma, quote, CR or LF is quoted, its quotes doubled.
std::string csvField(const std::string& text) {
    // Plain fields are returned as they are. For example, a"b becomes "a""b" and a,b becomes
    // "a,b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Whole seconds go through gmtime_r, and the remainder becomes the fraction; for example, 1500 ms
// gives ":01.500Z".
std::string isoTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME/.local/share is used, or
// /.local/share when HOME is unset.
std::filesystem::path defaultHistoryFile() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (dataHome != nullptr && *dataHome == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share";
    }
    return base / "harkwell" / "history.sqlite";
}

struct HistoryStore::Prepared {
    Statement findExercise;
    Statement addExercise;
    Statement findItem;
    Statement addItem;
    Statement findRound;
    Statement addRound;
    Statement addAnswer;

    // These statements name tables that only exist after migration, so they must be prepared after
    // migrate() has run.
    explicit Prepared(Database& db)
        : findExercise(db.prepare("SELECT id FROM exercises WHERE bank = ?1 AND exercise = ?2")),
          addExercise(db.prepare("INSERT INTO exercises(bank, exercise) VALUES (?1, ?2)")),
          findItem(db.prepare("SELECT id FROM items WHERE exercise = ?1 AND item_key = ?2")),
          addItem(db.prepare(
              "INSERT INTO items(exercise, item_key, sound_key, question_id) VALUES (?1, ?2, ?3, ?4)")),
          findRound(db.prepare("SELECT id FROM rounds WHERE round_key = ?1")),
          addRound(db.prepare("INSERT INTO rounds(round_key, exercise, filter, mode, started_at) VALUES (?1, "
                              "?2, ?3, ?4, ?5)")),
          addAnswer(db.prepare("INSERT INTO answers(round, position, answered_at, exercise, item, "
                               "question_id, options, answer, "
                               "chosen, correct, answer_ms, replays) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                               "?9, ?10, ?11, ?12)")) {}
};

namespace {

// The folder must exist before SQLite can create the file in it.
const std::filesystem::path& withFolder(const std::filesystem::path& file) {
    // Creation errors are ignored here. If the folder is still missing, opening the database fails
    // and reports the error.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return file;
}

// Looks a row up by `find`, inserting it with `add` when missing; both already bound.
std::int64_t findOrAdd(Database& db, Statement& find, Statement& add) {
    // Resets both statements on every exit, even when an exception is thrown, so the next caller
    // can bind and step them again.
    struct Rewind {
        Statement& a;
        Statement& b;
        ~Rewind() {
            a.reset();
            b.reset();
        }
    } rewind{find, add};
    // An existing row returns its id. Otherwise the insert runs, and the new row's id is taken
    // from the connection.
    if (find.step()) return find.integer(0);
    add.run();
    return db.lastInsertRowId();
}

}  // namespace

// withFolder runs in the initializer list so that the folder exists before db_ opens the file.
HistoryStore::HistoryStore(const std::filesystem::path& file) : file_(file), db_(withFolder(file)) {
    // Another window may be writing: wait for it rather than fail.
    sqlite3_busy_timeout(db_.handle(), 5000);
    db_.exec("PRAGMA journal_mode=WAL");
    // In WAL mode a killed program loses nothing committed; only a power cut may lose the last
    // few answers, which is the price of not waiting for the disk on every answer.
    db_.exec("PRAGMA synchronous=NORMAL");
    migrate();
    prepared_ = std::make_unique<Prepared>(db_);
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::migrate() {
    // The first read happens without a lock, so a file already up to date costs no write
    // transaction.
    auto readVersion = [this] {
        auto statement = db_.prepare("PRAGMA user_version");
        statement.step();
        return static_cast<int>(statement.integer(0));
    };
    if (readVersion() == knownVersions) return;
    Transaction transaction(db_);
    // Read again under the write lock: another process may have migrated meanwhile.
    const int version = readVersion();
    // A version beyond the known migrations is refused rather than run against a schema this code
    // does not know.
    if (version > knownVersions) {
        throw SqliteError(SQLITE_CANTOPEN, "the history was written by a newer version of Harkwell");
    }
    // Applies only the missing steps. A file at version 0 runs migrations[0] and is then marked
    // with version 1, all in one transaction.
    for (int v = version; v < knownVersions; ++v) db_.exec(migrations[v]);
    db_.exec("PRAGMA user_version=" + std::to_string(knownVersions));
    transaction.commit();
}

// Both statements are bound before findOrAdd, because either one may run.
std::int64_t HistoryStore::exerciseID(const RoundInfo& round) {
    auto& p = *prepared_;
    p.findExercise.bind(1, round.bank).bind(2, round.exercise);
    p.addExercise.bind(1, round.bank).bind(2, round.exercise);
    return findOrAdd(db_, p.findExercise, p.addExercise);
}

// Each answer commits on its own, so a later failure cannot take it back.
void HistoryStore::record(const AnswerRecord& answer) {
    Transaction transaction(db_);
    insert(answer);
    transaction.commit();
}

// The commit is reached only after every insert has succeeded.
void HistoryStore::recordAll(const std::vector<AnswerRecord>& answers) {
    Transaction transaction(db_);
    for (const auto& answer : answers) insert(answer);
    transaction.commit();
}

// The exercise, item and round are resolved first, because the answer row refers to all three. The
// insert trigger then updates the exercise and item totals and the confusion counts.
void HistoryStore::insert(const AnswerRecord& answer) {
    auto& p = *prepared_;
    const std::int64_t exercise = exerciseID(answer.round);
    p.findItem.bind(1, exercise).bind(2, answer.itemKey);
    // The sound key and question id are stored only when the item is first created. Later answers
    // update question_id through the trigger.
    p.addItem.bind(1, exercise).bind(2, answer.itemKey).bind(3, answer.soundKey).bind(4, answer.questionID);
    const std::int64_t item = findOrAdd(db_, p.findItem, p.addItem);
    p.findRound.bind(1, answer.round.roundKey);
    // started_at records the answer time of the first answer stored for this round key, since
    // later answers find the existing round.
    p.addRound.bind(1, answer.round.roundKey)
        .bind(2, exercise)
        .bind(3, answer.round.filter)
        .bind(4, answer.round.mode)
        .bind(5, answer.answeredAtMs);
    const std::int64_t round = findOrAdd(db_, p.findRound, p.addRound);
    p.addAnswer.bind(1, round)
        .bind(2, answer.position)
        .bind(3, answer.answeredAtMs)
        .bind(4, exercise)
        .bind(5, item)
        .bind(6, answer.questionID)
        .bind(7, nlohmann::json(answer.options).dump())
        .bind(8, answer.answer)
        .bind(9, answer.chosen)
        .bind(10, static_cast<std::int64_t>(answer.correct ? 1 : 0))
        .bind(11, answer.answerMs)
        .bind(12, answer.replays);
    struct Rewind {
        Statement& s;
        ~Rewind() { s.reset(); }
    } rewind{p.addAnswer};
    p.addAnswer.run();
}

// Lists every exercise with at least one answer, in row-id order. A second query then fills in the
// session, today and week counts of those that have recent answers.
std::vector<ExerciseProgress> HistoryStore::progress(const ProgressWindows& windows) {
    std::vector<ExerciseProgress> result;
    std::map<std::int64_t, std::size_t> indexOf;
    auto totals =
        db_.prepare("SELECT id, bank, exercise, asked, right FROM exercises WHERE asked > 0 ORDER BY id");
    while (totals.step()) {
        // Maps the exercise row id to its place in result, so the grouped recent rows can find
        // their entry.
        indexOf[totals.integer(0)] = result.size();
        ExerciseProgress entry;
        entry.exercise = {totals.text(1), totals.text(2)};
        entry.allTime = {totals.integer(3), totals.integer(4)};
        result.push_back(std::move(entry));
    }
    // Only the recent answers are read, through the index on their time.
    const std::int64_t earliest =
        std::min({windows.sessionStartMs, windows.todayStartMs, windows.weekStartMs});
    auto recent = db_.prepare(
        "SELECT exercise,"
        " sum(answered_at >= ?1), sum(correct AND answered_at >= ?1),"
        " sum(answered_at >= ?2), sum(correct AND answered_at >= ?2),"
        " sum(answered_at >= ?3), sum(correct AND answered_at >= ?3)"
        " FROM answers WHERE answered_at >= ?4 GROUP BY exercise");
    recent.bind(1, windows.sessionStartMs)
        .bind(2, windows.todayStartMs)
        .bind(3, windows.weekStartMs)
        .bind(4, earliest);
    while (recent.step()) {
        const auto found = indexOf.find(recent.integer(0));
        // Each exercise that has answers has asked > 0 through the trigger, so a miss here would
        // be a row added between the two queries.
        if (found == indexOf.end()) continue;
        auto& entry = result[found->second];
        entry.session = {recent.integer(1), recent.integer(2)};
        entry.today = {recent.integer(3), recent.integer(4)};
        entry.week = {recent.integer(5), recent.integer(6)};
    }
    return result;
}

std::vector<DayTally> HistoryStore::trend(const std::optional<ExerciseKey>& exercise,
                                          std::int64_t todayStartMs, int days) {
    // At least one day is returned. For days = 7, first is six days before todayStartMs, and
    // result[6] is today.
    days = std::max(days, 1);
    const std::int64_t first = todayStartMs - static_cast<std::int64_t>(days - 1) * msPerDay;
    std::vector<DayTally> result(static_cast<std::size_t>(days));
    // Every day gets its start even when it has no answers, so a day without answers keeps its
    // default tally.
    for (int d = 0; d < days; ++d) result[static_cast<std::size_t>(d)].dayStartMs = first + d * msPerDay;
    auto query = db_.prepare(
        "SELECT (answered_at - ?1) / 86400000, count(*), sum(correct) FROM answers"
        " WHERE answered_at >= ?1 AND answered_at < ?2"
        " AND (?3 IS NULL OR exercise = (SELECT id FROM exercises WHERE bank = ?3 AND exercise = ?4))"
        " GROUP BY 1");
    // The upper bound is the end of today. Without an exercise, ?3 stays unbound and therefore
    // NULL, which lets the query count answers from every exercise.
    query.bind(1, first).bind(2, todayStartMs + msPerDay);
    if (exercise) {
        query.bind(3, exercise->bank).bind(4, exercise->exercise);
    }
    while (query.step()) {
        const auto day = query.integer(0);
        // The range check keeps a bucket index from the query inside the vector.
        if (day >= 0 && day < days)
            result[static_cast<std::size_t>(day)].tally = {query.integer(1), query.integer(2)};
    }
    return result;
}

std::vector<Confusion> HistoryStore::confusions(const ExerciseKey& exercise) {
    // The most frequent confusions come first, and ties are ordered by answer, then by chosen.
    auto query = db_.prepare(
        "SELECT answer, chosen, times FROM confusions"
        " WHERE exercise = (SELECT id FROM exercises WHERE bank = ?1 AND exercise = ?2)"
        " ORDER BY times DESC, answer, chosen");
    query.bind(1, exercise.bank).bind(2, exercise.exercise);
    std::vector<Confusion> result;
    while (query.step()) {
        std::optional<std::string> chosen = query.text(1);
        // The trigger stores a missing choice (a timeout) as ""; here "" becomes absent again.
        if (chosen->empty()) chosen.reset();
        result.push_back({query.text(0), chosen, query.integer(2)});
    }
    return result;
}

namespace {

// One item row as the core's ItemHistory (seconds, not milliseconds).
ear::ItemHistory itemHistory(const Statement& row, int first) {
    ear::ItemHistory item;
    item.asked = row.integer(first);
    item.missed = row.integer(first + 1);
    // A NULL last_asked leaves lastAsked as the default, meaning the item was never asked.
    if (!row.isNull(first + 2)) item.lastAsked = row.integer(first + 2) / 1000;
    // recent keeps the last three outcomes as bits, with 1 for a miss, so the popcount counts
    // misses among them; for example, 5 (binary 101) gives 2.
    item.recentMisses = std::popcount(static_cast<std::uint64_t>(row.integer(first + 3)));
    return item;
}

// With ?2 NULL, the query covers every exercise of the bank. Items never asked are left out.
constexpr const char* itemsOfBank =
    "SELECT i.item_key, i.sound_key, i.question_id, i.asked, i.missed, i.last_asked, i.recent"
    " FROM items i JOIN exercises e ON e.id = i.exercise"
    " WHERE e.bank = ?1 AND (?2 IS NULL OR e.exercise = ?2) AND i.asked > 0";

}  // namespace

std::vector<WeakItem> HistoryStore::weakestItems(const std::string& bank,
                                                 const std::optional<std::string>& exercise,
                                                 std::int64_t nowMs, std::size_t limit) {
    auto query = db_.prepare(itemsOfBank);
    // An absent exercise is bound so that the query reads it as NULL.
    query.bind(1, bank).bind(2, exercise);
    std::vector<WeakItem> result;
    while (query.step()) {
        const auto item = itemHistory(query, 3);
        result.push_back({query.text(0), query.text(1), query.text(2), item.asked, item.missed,
                          ear::QuestionSelection::weakness(&item, nowMs / 1000)});
    }
    // The sort is stable, so items of equal weakness keep the order the query returned them in.
    // Weakness is computed in seconds, as nowMs / 1000.
    std::stable_sort(result.begin(), result.end(),
                     [](const WeakItem& a, const WeakItem& b) { return a.weakness > b.weakness; });
    // A limit of 0 leaves nothing.
    if (result.size() > limit) result.resize(limit);
    return result;
}

ear::HistorySummary HistoryStore::summary(const std::string& bank, const std::optional<std::string>& exercise,
                                          std::int64_t nowMs) {
    auto query = db_.prepare(itemsOfBank);
    query.bind(1, bank).bind(2, exercise);
    ear::HistorySummary result;
    // Keyed by item_key. When the exercise is absent and two exercises of the bank share an item
    // key, the row read later overwrites the earlier one.
    result.now = nowMs / 1000;
    while (query.step()) result.items[query.text(0)] = itemHistory(query, 3);
    return result;
}

void HistoryStore::exportCsv(std::ostream& out) {
    // The header's columns follow the order of the fields written below, and each record ends with
    // CRLF, as RFC 4180 asks.
    out << "answered_at,round,position,bank,exercise,filter,mode,question_id,item,sound,options,answer,"
           "chosen,"
           "correct,answer_seconds,replays\r\n";
    // One read transaction, so the export is one consistent picture while others write.
    Transaction transaction(db_, false);
    auto query = db_.prepare(
        "SELECT a.answered_at, r.round_key, a.position, e.bank, e.exercise, r.filter, r.mode, a.question_id,"
        " i.item_key, i.sound_key, a.options, a.answer, a.chosen, a.correct, a.answer_ms, a.replays"
        " FROM answers a JOIN rounds r ON r.id = a.round JOIN exercises e ON e.id = a.exercise"
        " JOIN items i ON i.id = a.item ORDER BY a.answered_at, a.id");
    while (query.step()) {
        std::string options;
        try {
            // The JSON array of ids is joined with spaces. Text that does not parse as JSON is
            // exported as it is.
            for (const auto& option : nlohmann::json::parse(query.text(10))) {
                if (!options.empty()) options += ' ';
                options += option.get<std::string>();
            }
        } catch (const nlohmann::json::exception&) {
            options = query.text(10);
        }
        char seconds[32];
        // For example, 1234 ms gives "1.234".
        std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(query.integer(14)) / 1000.0);
        out << isoTime(query.integer(0)) << ',' << csvField(query.text(1)) << ',' << query.integer(2) << ','
            << csvField(query.text(3)) << ',' << csvField(query.text(4)) << ',' << csvField(query.text(5))
            << ',' << csvField(query.text(6)) << ',' << csvField(query.text(7)) << ','
            << csvField(query.text(8)) << ',' << csvField(query.text(9)) << ',' << csvField(options) << ','
            << csvField(query.text(11)) << ',' << csvField(query.text(12)) << ','
            << (query.integer(13) != 0 ? "true" : "false") << ',' << seconds << ',' << query.integer(15)
            << "\r\n";
    }
    // Ends the read transaction; nothing was written.
    transaction.commit();
}

void HistoryStore::deleteAll() {
    // Deleted rows are overwritten with zeros rather than left in free pages.
    db_.exec("PRAGMA secure_delete=ON");
    {
        Transaction transaction(db_);
        // Answers go first because they refer to rounds, items and exercises. Confusions refer to
        // exercises, so they go before those too.
        db_.exec(
            "DELETE FROM answers; DELETE FROM confusions; DELETE FROM rounds; DELETE FROM items;"
            " DELETE FROM exercises;");
        transaction.commit();
    }
    // VACUUM rewrites the file without the freed pages; the checkpoint then empties the log,
    // which would otherwise still hold the old pages.
    db_.exec("VACUUM");
    // TRUNCATE also shrinks the log file to zero bytes.
    db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::int64_t HistoryStore::answerCount() {
    auto query = db_.prepare("SELECT count(*) FROM answers");
    query.step();
    return query.integer(0);
}

}  // namespace history
