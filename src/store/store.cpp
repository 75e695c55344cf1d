#include "store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "lib/identity.h"
#include "store/value_text.h"

namespace quorvia::store {

namespace {

constexpr std::string_view kFileName = "offline.sqlite3";

// Runs on every start, as one batch. The journal mode sticks to the file; synchronous = FULL is
// per connection and is what makes a commit durable before `set_many` returns. The table statement
// leaves an existing file as it is.
constexpr const char* kPrepareSchema =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = FULL;"
    "CREATE TABLE IF NOT EXISTS entries ("
    "part TEXT NOT NULL, "
    "key TEXT NOT NULL, "
    "value TEXT NOT NULL, "
    "PRIMARY KEY (part, key)"
    ") WITHOUT ROWID;";

constexpr std::string_view kSelectValue = "SELECT value FROM entries WHERE part = ?1 AND key = ?2";
constexpr std::string_view kSelectValues = "SELECT value FROM entries WHERE part = ?1 ORDER BY key";
constexpr std::string_view kSelectKeys = "SELECT key FROM entries WHERE part = ?1 ORDER BY key";
constexpr std::string_view kSelectDatabaseSize =
    "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()";
constexpr std::string_view kDelete = "DELETE FROM entries WHERE part = ?1 AND key = ?2";
constexpr std::string_view kUpsert =
    "INSERT INTO entries (part, key, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (part, key) DO UPDATE SET value = excluded.value";

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Statements are prepared afresh for every call: there is no cache that could outlive a fault.
Result<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return store_failed_error();
  }
  return Statement(raw);
}

// Binds without copying: the text must outlive the statement's next step. A null pointer would
// bind SQL NULL, so an empty view is given a real empty string (empty keys are valid keys).
bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  const char* data = text.data() ? text.data() : "";
  return sqlite3_bind_text64(statement, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

// Binds ?1, ?2, ... to the given texts in order.
template <typename... Texts>
Status bind_all(sqlite3_stmt* statement, Texts... texts) {
  int index = 0;
  bool bound = (bind_text(statement, ++index, texts) && ...);
  if (!bound) return store_failed_error();
  return ok_status();
}

// The text of a column of the current row; nullopt when SQLite could not produce it (out of
// memory), which is not the same as an empty text.
std::optional<std::string_view> column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (!text) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::string_view{};
    return std::nullopt;
  }
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Appends the current row's value to `out` (see StoredValueReader::append). Text that is not
// exactly one JSON value (say, written by another program) fails the read, never gives part of one.
Status append_value(StoredValueReader& reader, std::string& out, sqlite3_stmt* statement) {
  auto text = column_text(statement, 0);
  if (!text || !reader.append(out, *text)) return store_failed_error();
  return ok_status();
}

// Room for a whole store's values in one piece: the size of the database, which holds every value's
// text and more. Growing the answer by doubling would copy it over and over and touch fresh memory
// each time; reserving more than the answer needs costs nothing, since memory that is never written
// is never handed out. A failure to ask gives no room, and the answer grows as needed.
std::size_t answer_size_bound(sqlite3* db) {
  constexpr std::size_t kMostReserved = 256 * 1024 * 1024;
  auto size = prepare(db, kSelectDatabaseSize);
  if (!size || sqlite3_step(size->get()) != SQLITE_ROW) return 0;
  const sqlite3_int64 bytes = sqlite3_column_int64(size->get(), 0);
  return bytes > 0 ? std::min(static_cast<std::size_t>(bytes), kMostReserved) : 0;
}

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Some failures end the transaction on their own; "ROLLBACK" goes out only while one is still open,
// so a rollback never fails for want of a transaction.
void roll_back_if_open(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) execute(db, "ROLLBACK");
}

// Writes every entry inside the caller's transaction; stops at the first failure.
Status upsert_all(sqlite3* db, std::string_view part, std::span<const EncodedEntry> entries) {
  QUORVIA_ASSIGN_OR_RETURN(Statement upsert, prepare(db, kUpsert));
  for (const EncodedEntry& entry : entries) {
    QUORVIA_TRY_STATUS(bind_all(upsert.get(), part, std::string_view(entry.key), std::string_view(entry.text)));
    if (sqlite3_step(upsert.get()) != SQLITE_DONE) return store_failed_error();
    sqlite3_reset(upsert.get());
  }
  return ok_status();
}

// Takes every right of group and others away, and adds none: a file the user made read-only stays
// read-only. Failure (not ours, a read-only disk) is left to the write check after opening.
void make_private(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 0700);
}

// The folder and the store's files hold staff's offline credentials: only this user may read
// them. The data folder is created 0700 (missing parents get the usual 0777 before the umask), and
// one left open by an older version is tightened.
bool make_private_folder(const std::filesystem::path& data_dir) {
  std::error_code ec;
  if (data_dir.has_parent_path()) std::filesystem::create_directories(data_dir.parent_path(), ec);
  if (ec) return false;
  if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!std::filesystem::is_directory(data_dir, ec)) return false;
  make_private(data_dir);
  return true;
}

// The store file is made 0600 before SQLite first opens it (SQLite gives its -wal and -shm files
// the mode of the database file), and files an older version left readable to others are tightened.
void keep_store_files_private(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);  // an empty file is an empty database to SQLite
  for (const char* suffix : {"", "-wal", "-shm"}) make_private(file.string() + suffix);
}

// SQLite quietly opens a file it may not write (immutable, on a read-only disk or folder) for
// reading only, and then every sale would fail to save. A till that cannot save must not start:
// the connection must be writable, and a write transaction must begin, which also catches a
// write-ahead log or shared-memory file that cannot be written. Nothing is written.
bool can_write(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") != 0) return false;
  if (!execute(db, "BEGIN IMMEDIATE")) return false;
  return execute(db, "ROLLBACK");
}

}  // namespace

StoreError invalid_store_error(std::string_view part) {
  return {std::string(kInvalidStore), "There is no offline store called \"" + std::string(part) + "\"."};
}

Status check_store_name(std::string_view part) {
  for (std::string_view name : kStoreNames)
    if (part == name) return ok_status();
  return invalid_store_error(part);
}

namespace {

// `value` as stored text, written in `scratch` first: the scratch buffer keeps its capacity from
// one value to the next, so a value costs one allocation of its exact size instead of the string
// growing step by step as it is written.
Result<std::string> encode_with(std::string& scratch, const Json& value) {
  scratch.clear();
  // Fails on a string that is not valid UTF-8, which JSON text cannot hold.
  if (!append_compact_json(scratch, value) || scratch.size() > kMaxValueBytes) return store_failed_error();
  return std::string(scratch);
}

}  // namespace

Result<std::string> encode_value(const Json& value) {
  std::string text;
  if (!append_compact_json(text, value) || text.size() > kMaxValueBytes) return store_failed_error();
  return text;  // one value alone: written in place, no copy
}

Result<std::vector<EncodedEntry>> encode_entries(std::span<const Entry> entries) {
  std::vector<EncodedEntry> encoded;
  encoded.reserve(entries.size());
  std::string scratch;
  for (const Entry& entry : entries) {
    QUORVIA_ASSIGN_OR_RETURN(std::string text, encode_with(scratch, entry.value));
    encoded.push_back({entry.key, std::move(text)});
  }
  return encoded;
}

StoreError store_failed_error() { return {std::string(kStoreFailed), std::string(kOfflineDataFailed)}; }

Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& data_dir) {
  if (!make_private_folder(data_dir)) return store_failed_error();

  const std::filesystem::path path = data_dir / kFileName;
  const std::string file = path.string();
  // SQLite takes a C string: a path it would cut short at a NUL is a path it cannot take.
  if (file.find('\0') != std::string::npos) return store_failed_error();
  keep_store_files_private(path);

  sqlite3* db = nullptr;
  // NOMUTEX: the Store's own mutex is the only way to the connection, so SQLite's is not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);  // SQLite hands back a handle even when opening fails
    return store_failed_error();
  }
  // Another program may hold the file's write lock for a moment (two copies of the till may run).
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 1);
  if (!execute(db, kPrepareSchema) || !can_write(db)) {
    sqlite3_close_v2(db);
    return store_failed_error();
  }
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() { sqlite3_close_v2(db_); }

Store::Connection::Connection(Store& store, std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)), store_(&store), db_(store.db_), exceptions_in_flight_(std::uncaught_exceptions()) {}

Store::Connection::Connection(Connection&& other) noexcept
    : lock_(std::move(other.lock_)),
      store_(std::exchange(other.store_, nullptr)),
      db_(other.db_),
      exceptions_in_flight_(other.exceptions_in_flight_) {}

Store::Connection::~Connection() {
  // Only a holder being unwound by a new exception was aborted; a normal return is not a fault.
  if (!store_ || std::uncaught_exceptions() <= exceptions_in_flight_) return;
  roll_back_if_open(db_);
  store_->broken_ = true;  // still under the lock: lock_ is released after this body
}

Result<Store::Connection> Store::conn() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (broken_) return store_failed_error();
  return Connection(*this, std::move(lock));
}

Result<std::optional<std::string>> Store::get_text(std::string_view part, std::string_view key) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(Connection connection, conn());
  QUORVIA_ASSIGN_OR_RETURN(Statement select, prepare(connection.handle(), kSelectValue));
  QUORVIA_TRY_STATUS(bind_all(select.get(), part, key));
  switch (sqlite3_step(select.get())) {
    case SQLITE_DONE:
      return std::optional<std::string>();
    case SQLITE_ROW: {
      std::string text;
      StoredValueReader reader;
      QUORVIA_TRY_STATUS(append_value(reader, text, select.get()));
      return std::optional<std::string>(std::move(text));
    }
    default:
      return store_failed_error();
  }
}

Result<std::optional<Json>> Store::get(std::string_view part, std::string_view key) {
  QUORVIA_ASSIGN_OR_RETURN(std::optional<std::string> text, get_text(part, key));
  if (!text) return std::optional<Json>();
  return std::optional<Json>(Json::parse(*text));
}

Status Store::set(std::string_view part, std::string_view key, const Json& value) {
  const Entry entry{std::string(key), value};
  return set_many(part, std::span<const Entry>(&entry, 1));
}

Status Store::set_many(std::string_view part, std::span<const Entry> entries) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(const std::vector<EncodedEntry> encoded, encode_entries(entries));
  return write_many(part, encoded);
}

Status Store::write_many(std::string_view part, std::span<const EncodedEntry> entries) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(Connection connection, conn());
  sqlite3* db = connection.handle();
  if (execute(db, "BEGIN DEFERRED") && upsert_all(db, part, entries).ok() && execute(db, "COMMIT"))
    return ok_status();
  roll_back_if_open(db);
  return store_failed_error();
}

Status Store::remove(std::string_view part, std::string_view key) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(Connection connection, conn());
  QUORVIA_ASSIGN_OR_RETURN(Statement del, prepare(connection.handle(), kDelete));
  QUORVIA_TRY_STATUS(bind_all(del.get(), part, key));
  if (sqlite3_step(del.get()) != SQLITE_DONE) return store_failed_error();
  return ok_status();
}

Result<std::string> Store::all_text(std::string_view part) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(Connection connection, conn());
  QUORVIA_ASSIGN_OR_RETURN(Statement select, prepare(connection.handle(), kSelectValues));
  QUORVIA_TRY_STATUS(bind_all(select.get(), part));
  std::string text = "[";
  text.reserve(answer_size_bound(connection.handle()));
  StoredValueReader reader;
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    if (text.size() > 1) text += ',';
    QUORVIA_TRY_STATUS(append_value(reader, text, select.get()));
  }
  if (step != SQLITE_DONE) return store_failed_error();
  text += ']';
  return text;
}

Result<std::vector<Json>> Store::all(std::string_view part) {
  QUORVIA_ASSIGN_OR_RETURN(std::string text, all_text(part));
  Json values = Json::parse(text);
  return std::move(values.get_ref<Json::array_t&>());
}

Result<std::vector<std::string>> Store::keys(std::string_view part) {
  QUORVIA_TRY_STATUS(check_store_name(part));
  QUORVIA_ASSIGN_OR_RETURN(Connection connection, conn());
  QUORVIA_ASSIGN_OR_RETURN(Statement select, prepare(connection.handle(), kSelectKeys));
  QUORVIA_TRY_STATUS(bind_all(select.get(), part));
  std::vector<std::string> keys;
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    auto key = column_text(select.get(), 0);
    if (!key) return store_failed_error();
    keys.emplace_back(*key);
  }
  if (step != SQLITE_DONE) return store_failed_error();
  return keys;
}

}  // namespace quorvia::store
