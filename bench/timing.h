// What every benchmark shares: the median-of-runs timing, the bare SQLite connection the
// figures are compared with, and the one line format that scripts/bench gathers into its
// table. A bench's private work directory is ztl::fixtures::TemporaryDirectory.
#pragma once

#include <json/value.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ztl::bench {

using Clock = std::chrono::steady_clock;

// Wall time of one call of `work`, in microseconds.
double microseconds(const std::function<void()>& work);

// The median of `samples` (the upper one of an even count).
double median(std::vector<double> samples);

// Median wall time of `runs` calls of `work` after one unmeasured call that warms the page
// cache and the statement paths, in microseconds.
double medianMicroseconds(int runs, const std::function<void()>& work);

// Medians of `runs` calls of `ours` and of `bare`, taken in turn after one warm-up call of
// each, so that whatever else the machine does at a moment weighs on both sides alike.
std::pair<double, double> sideBySide(int runs, const std::function<void()>& ours,
                                     const std::function<void()>& bare);

// One line of the summary table: "@row", then tab-separated the case, our figure, the bare
// figure, their unit, the ratio (how many times the bare figure ours costs: for times ours
// divided by bare, for rates bare divided by ours) and the goal for that ratio (0: none).
// A figure without a bare counterpart gives bare 0 and ratio 0.
void row(const std::string& name, double ours, double bare, const std::string& unit, double ratio,
         double goal);
// The same for two times: the ratio is ours / bare.
void timeRow(const std::string& name, double oursMicroseconds, double bareMicroseconds,
             double goal);

// A plain SQLite connection for the bare side of a comparison: the same file, no JSON, one
// statement prepared per call as any direct caller would.
class Bare {
public:
    explicit Bare(const std::filesystem::path& path, bool writable = false);
    ~Bare();
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    // Runs a text of statements without parameters; throws with SQLite's message.
    void exec(const std::string& sql);
    // Runs `sql` with the parameters (integers, reals, texts, nulls) and reads every column
    // of every row, as a caller of the statement would. Returns the number of rows.
    int run(const std::string& sql, const std::vector<Json::Value>& params = {});
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::size_t sink_ = 0;
};

// Runs `command` through /bin/sh; throws when it fails.
void shell(const std::string& command);
// One word for /bin/sh, whatever it contains.
std::string shellWord(const std::string& text);

}  // namespace ztl::bench
