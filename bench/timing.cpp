#include "bench/timing.h"

#include "storage/sql_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ztl::bench {

double microseconds(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    // Only the middle element needs its sorted place, so a full sort is avoided. For 3, 1, 2, 4
    // the index is 2 and the result 3. The vector is a copy, so the caller's order stays.
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

double medianMicroseconds(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) samples.push_back(microseconds(work));
    return median(std::move(samples));
}

std::pair<double, double> sideBySide(int runs, const std::function<void()>& ours,
                                     const std::function<void()>& bare) {
    ours();
    bare();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(microseconds(ours));
        b.push_back(microseconds(bare));
    }
    return {median(std::move(a)), median(std::move(b))};
}

void row(const std::string& name, double ours, double bare, const std::string& unit, double ratio,
         double goal) {
    std::printf("@row\t%s\t%.6g\t%.6g\t%s\t%.4f\t%.2f\n", name.c_str(), ours, bare, unit.c_str(),
                ratio, goal);
    // Standard output is fully buffered when it goes to a pipe; flushing hands each row over as
    // soon as it is ready.
    std::fflush(stdout);
}

void timeRow(const std::string& name, double oursMicroseconds, double bareMicroseconds,
             double goal) {
    // Times of 1500 and 1000 microseconds give 1.5 and 1 in ms, with ratio 1.5.
    row(name, oursMicroseconds / 1000.0, bareMicroseconds / 1000.0, "ms",
        oursMicroseconds / bareMicroseconds, goal);
}

Bare::Bare(const std::filesystem::path& path, bool writable) {
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        throw std::runtime_error("Cannot open the benchmark database");
    }
    sqlite3_busy_timeout(db_, 5000);
    // The functions of our own that every connection of the program has, so that a bare
    // side can run the same SQL.
    if (storage::addSqlFunctions(db_) != SQLITE_OK) {
        sqlite3_close(db_);
        throw std::runtime_error("Cannot add the SQL functions");
    }
    if (writable) exec("PRAGMA foreign_keys=ON");
}

Bare::~Bare() { sqlite3_close(db_); }

void Bare::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
}

int Bare::run(const std::string& sql, const std::vector<Json::Value>& params) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers its parameters from 1.
        const int at = static_cast<int>(i + 1);
        const Json::Value& value = params[i];
        // The order counts: JsonCpp's isDouble also accepts integers, so the integer test comes
        // first. A real without a fraction, such as 2.0, passes that test too and is bound as an
        // integer.
        if (value.isNull())
            sqlite3_bind_null(statement, at);
        else if (value.isInt64())
            sqlite3_bind_int64(statement, at, value.asInt64());
        else if (value.isDouble())
            sqlite3_bind_double(statement, at, value.asDouble());
        else
            sqlite3_bind_text(statement, at, value.asCString(), -1, SQLITE_TRANSIENT);
    }
    int rows = 0;
    int code;
    const int columns = sqlite3_column_count(statement);
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    // Adding each value to a member uses the result of the read, so the compiler
                    // has no unused value to drop from the timed work.
                    sink_ += sqlite3_column_int64(statement, c) != 0;
                    break;
                case SQLITE_FLOAT:
                    sink_ += sqlite3_column_double(statement, c) != 0;
                    break;
                case SQLITE_TEXT:
                    sink_ += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                    break;
                default:
                    break;
            }
        }
    }
    // The statement is released before the result code is checked, so the throw below does not
    // leave it open.
    sqlite3_finalize(statement);
    if (code != SQLITE_DONE) throw std::runtime_error("Bare statement failed: " + sql);
    return rows;
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("Failed: " + command);
}

std::string shellWord(const std::string& text) {
    std::string word = "'";
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace ztl::bench
