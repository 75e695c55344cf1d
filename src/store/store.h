// The offline store: three named key-value stores ("queue", "cache", "local") of JSON values, kept
// in one SQLite file, `offline.sqlite3`, in the per-user data folder.
//
// The store holds the sales a till made without a connection, so every write is all-or-nothing and
// durable before it returns: one connection in write-ahead-log mode with synchronous = FULL, and a
// `set_many` is one transaction. Every failure below a bad store name reads the same to staff
// ("store_failed"); the SQLite or JSON cause underneath is neither shown nor logged.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"
#include "lib/result.h"

struct sqlite3;

namespace quorvia::store {

// The only store names there are, compared byte for byte.
inline constexpr std::array<std::string_view, 3> kStoreNames = {"queue", "cache", "local"};

inline constexpr std::string_view kInvalidStore = "invalid_store";
inline constexpr std::string_view kStoreFailed = "store_failed";

// A store operation's failure is the shared `{code, message}` error.
using StoreError = Error;

// "invalid_store", naming the store exactly as the caller gave it.
StoreError invalid_store_error(std::string_view part);
// "store_failed" with the one sentence staff see for every database or decoding failure.
StoreError store_failed_error();

// The largest value the store takes: its compact JSON text may hold at most this many bytes. A
// page's records are far smaller (a branch's whole price list is a few MiB); a bigger value would
// hold the window for seconds and could fill the disk.
inline constexpr std::size_t kMaxValueBytes = 32 * 1024 * 1024;

// "invalid_store" unless `part` is one of kStoreNames.
Status check_store_name(std::string_view part);

// One key and the value to store under it.
struct Entry {
  std::string key;
  Json value;
};

// An entry ready to write: its value as the compact JSON text that goes into the file.
struct EncodedEntry {
  std::string key;
  std::string text;
};

// A value as the text the store writes. "store_failed" when it is over kMaxValueBytes or cannot
// be written as JSON text (a string that is not UTF-8).
Result<std::string> encode_value(const Json& value);

// Turns values into the text the store writes, without touching the store, so that a caller may
// do it on any thread before it takes its turn. "store_failed" when a value is over
// kMaxValueBytes or cannot be written as JSON text (a string that is not UTF-8).
Result<std::vector<EncodedEntry>> encode_entries(std::span<const Entry> entries);

class Store {
 public:
  // Creates `data_dir` (0700; missing parents 0777 before the umask), opens or creates
  // `data_dir/offline.sqlite3` (0600, as are its -wal and -shm files; older, looser modes are
  // tightened) and prepares it: write-ahead log, synchronous = FULL and the `entries` table. Any
  // failure is "store_failed", including a file that SQLite could open only for reading.
  static Result<std::unique_ptr<Store>> open(const std::filesystem::path& data_dir);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every operation checks the store name first, before it takes the lock, so a bad name is
  // "invalid_store" even when the database is unusable. All of them block until done.

  // The stored value as compact JSON text with sorted members, ready to go into an answer as it
  // is; nullopt when the key was never written (a stored null is "null"). Text in the file that is
  // not exactly one JSON value fails the read.
  Result<std::optional<std::string>> get_text(std::string_view part, std::string_view key);
  // `get_text` as a JSON value.
  Result<std::optional<Json>> get(std::string_view part, std::string_view key);
  // Stores one value: exactly `set_many` with one entry.
  Status set(std::string_view part, std::string_view key, const Json& value);
  // Stores the entries in order, in one transaction: all of them or, on any failure, none. A key
  // given twice ends with its later value.
  Status set_many(std::string_view part, std::span<const Entry> entries);
  // `set_many` for entries encoded beforehand.
  Status write_many(std::string_view part, std::span<const EncodedEntry> entries);
  // The `delete` operation. Removing a key that is not there succeeds.
  Status remove(std::string_view part, std::string_view key);
  // Every value of the store in key order (bytes of the UTF-8 key), as the compact text of one
  // JSON array. One value that is not valid JSON fails the whole call.
  Result<std::string> all_text(std::string_view part);
  // `all_text` as JSON values.
  Result<std::vector<Json>> all(std::string_view part);
  // Every key of the store, in the same order as `all`.
  Result<std::vector<std::string>> keys(std::string_view part);

  // Exclusive use of the connection for the length of one operation. If an exception leaves the
  // holder's scope while it holds the connection, the operation counts as aborted by an internal
  // fault: any open transaction is rolled back and the lock is broken, so this and every later
  // operation fails with "store_failed" until the program restarts. A half-done operation must
  // never be mistaken for a usable store.
  class Connection {
   public:
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    ~Connection();

    sqlite3* handle() const { return db_; }

   private:
    friend class Store;
    Connection(Store& store, std::unique_lock<std::mutex> lock);

    std::unique_lock<std::mutex> lock_;
    Store* store_;
    sqlite3* db_;
    int exceptions_in_flight_;
  };
  Result<Connection> conn();

 private:
  explicit Store(sqlite3* db) : db_(db) {}

  std::mutex mutex_;
  sqlite3* db_;         // guarded by mutex_
  bool broken_ = false;  // guarded by mutex_
};

}  // namespace quorvia::store
