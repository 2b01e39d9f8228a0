// What the real server answers per second next to a bare libmicrohttpd daemon, and what
// memory it holds idle and at its peak during the largest restore it accepts.
//
// Builds a ledger just under the restore limit (64 MiB) in a temporary directory and takes
// its backup. Starts the server on that ledger, signs in, reads its resident size once it
// has answered (idle), restores the backup through the API and reads its peak resident
// size (VmHWM of /proc). Then wrk asks for the signed-in user (GET /api/v1/auth/me) at 1, 16
// and 64 connections, three turns each, against the server and, in turn, against a daemon
// in this process started with the server's threading flags and connection limit, answering
// the same bytes and closing each connection after one answer as the server does; the
// medians are compared. Prints a line of the summary table (see bench/timing.h) per
// figure; the ratio of the rates is bare / ours.
//
// Usage: http_bench [zentally program] [share directory] [seconds per wrk run]
#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/ledger.h"
#include "bench/server.h"
#include "bench/timing.h"
#include "core/file.h"
#include "core/json.h"
#include "core/testing.h"
#include "server/test_client.h"
#include "storage/storage.h"

namespace {

constexpr Json::Int64 euro = 42;
// The server's rate may fall this many times below the bare daemon's.
constexpr double rateGoal = 1.5;
// Grown in steps of this many expenses until the next step could pass the limit.
constexpr int stepRows = 10000;
constexpr int mostRows = 2000000;

// Expenses with long descriptions until the file is close to the limit.
void populate(ztl::Repository& db, const std::filesystem::path& file) {
    db.begin();
    ztl::bench::seedOwner(db);
    db.execute("INSERT INTO ztl_expenses_categories(name) VALUES('General')", {});
    db.execute("INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
               {euro, "Household account", 1000000000.0});
    db.commit();
    const std::int64_t first = 1704067200;
    // Long notes reach the size with fewer rows, which keeps building the ledger short.
    std::string note;
    while (note.size() < 600) note += "Paid by card at the shop on the corner. ";
    double perStep = 0;
    for (int done = 0; done < mostRows; done += stepRows) {
        const double size = static_cast<double>(std::filesystem::file_size(file));
        if (size + 1.2 * perStep > static_cast<double>(ztl::backupLimit)) break;
        db.begin();
        for (int i = done; i < done + stepRows; ++i) {
            db.execute(
                "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,description,"
                "amount,date) VALUES(1,?,1,?,?,?,?)",
                {euro, "Card payment " + std::to_string(i % 997), note + std::to_string(i),
                 1.0 + (i % 5000) / 100.0, static_cast<Json::Int64>(first + 300 * i)});
        }
        db.commit();
        perStep = static_cast<double>(std::filesystem::file_size(file)) - size;
    }
}

// libmicrohttpd with nothing behind it: the same bytes for every request.
class BareDaemon {
public:
    BareDaemon(int port, std::string body) : body_(std::move(body)) {
        daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD,
                                   static_cast<std::uint16_t>(port), nullptr, nullptr,
                                   &BareDaemon::answer, this, MHD_OPTION_CONNECTION_TIMEOUT, 30u,
                                   MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_END);
        if (daemon_ == nullptr) throw std::runtime_error("Cannot start the bare daemon");
    }
    ~BareDaemon() { MHD_stop_daemon(daemon_); }
    BareDaemon(const BareDaemon&) = delete;
    BareDaemon& operator=(const BareDaemon&) = delete;

private:
    static MHD_Result answer(void* self, MHD_Connection* connection, const char*, const char*,
                             const char*, const char*, std::size_t*, void**) {
        auto* daemon = static_cast<BareDaemon*>(self);
        MHD_Response* response = MHD_create_response_from_buffer(
            daemon->body_.size(), daemon->body_.data(), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }

    std::string body_;
    MHD_Daemon* daemon_ = nullptr;
};

struct Load {
    double perSecond = 0;
    long failed = 0;  // socket errors and answers other than 2xx/3xx
};

// One wrk run; its output is kept in `log` for the reader.
Load wrk(int port, const std::string& path, const std::string& cookie, int connections, int seconds,
         const std::filesystem::path& log) {
    const int threads = std::min(connections, 2);
    const std::string command =
        "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
        std::to_string(seconds) + "s" +
        (cookie.empty() ? std::string() : " -H " + ztl::bench::shellWord("Cookie: " + cookie)) +
        " " + ztl::bench::shellWord("http://127.0.0.1:" + std::to_string(port) + path) + " > " +
        ztl::bench::shellWord(log.string()) + " 2>&1";
    ztl::bench::shell(command);
    const std::string output = ztl::readFile(log);
    Load load;
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        throw std::runtime_error("No rate in the wrk output: " + output);
    load.perSecond = std::stod(match[1]);
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
        load.failed += std::stol(match[1]);
    if (std::regex_search(output, match,
                          std::regex(R"(connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        for (int i = 1; i <= 4; ++i) load.failed += std::stol(match[i]);
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const std::filesystem::path program = argc > 1 ? argv[1] : ZENTALLY_PROGRAM;
        const std::filesystem::path share = argc > 2 ? argv[2] : ZENTALLY_SHARE_DIR;
        const int seconds = argc > 3 ? std::atoi(argv[3]) : 3;
        const ztl::fixtures::TemporaryDirectory directory;
        const std::filesystem::path file = directory / "ledger.sqlite";

        std::string backup;
        {
            auto repository = ztl::openDatabase(file);
            ztl::prepareDatabase(*repository, share / "db" / "zentally.sql");
            populate(*repository, file);
            backup = ztl::downloadBackup(*repository);
        }
        std::printf("Backup to restore: %.1f MiB\n", backup.size() / 1048576.0);

        const std::uint16_t port = ztl::client::freePort();
        ztl::bench::writeConfig(directory / "config.yaml", port, file, share);
        ztl::bench::RunningServer server(program, directory / "config.yaml");
        ztl::client::Browser browser =
            ztl::client::signIn(port, ztl::bench::ownerName, ztl::bench::ownerPassword);
        ztl::client::Reply answer = ztl::client::call(port, &browser, "GET", "/api/v1/auth/me");
        if (answer.status != 200)
            throw std::runtime_error("GET /api/v1/auth/me failed: " + answer.body.substr(0, 200));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double idle = ztl::bench::statusKibibytes(server.pid(), "VmRSS") / 1024.0;
        ztl::bench::row("server RSS, idle", idle, 0, "MiB", 0, 0);

        const double restoring = ztl::bench::microseconds([&] {
            answer = ztl::client::call(port, &browser, "POST", "/api/v1/settings/restore", backup,
                                       "application/octet-stream");
        });
        if (answer.status != 204)
            throw std::runtime_error("The restore failed: " + std::to_string(answer.status) + " " +
                                     answer.body.substr(0, 300));
        const double peak = ztl::bench::statusKibibytes(server.pid(), "VmHWM") / 1024.0;
        std::printf("Restore of %.1f MiB through the API: %.0f ms\n", backup.size() / 1048576.0,
                    restoring / 1000);
        ztl::bench::row("server RSS, peak during a 64 MiB restore", peak, 0, "MiB", 0, 0);

        // A restore signs everybody out.
        browser = ztl::client::signIn(port, ztl::bench::ownerName, ztl::bench::ownerPassword);
        answer = ztl::client::call(port, &browser, "GET", "/api/v1/auth/me");
        if (answer.status != 200)
            throw std::runtime_error("GET /api/v1/auth/me failed: " + answer.body.substr(0, 200));
        const std::uint16_t barePort = ztl::client::freePort();
        const BareDaemon bare(barePort, answer.body);

        // Both sides in turn, three times, so that a moment of load on the machine does not
        // decide the figure: the medians are compared.
        constexpr int turns = 3;
        for (int connections : {1, 16, 64}) {
            std::vector<double> oursRates;
            std::vector<double> bareRates;
            long failed = 0;
            for (int turn = 0; turn < turns; ++turn) {
                const Load ours = wrk(port, "/api/v1/auth/me", browser.cookie, connections, seconds,
                                      directory / "wrk-ours.txt");
                const Load plain = wrk(barePort, "/api/v1/auth/me", "", connections, seconds,
                                       directory / "wrk-bare.txt");
                std::printf("wrk -c%d: server %.0f/s (%ld failed), bare %.0f/s (%ld failed)\n",
                            connections, ours.perSecond, ours.failed, plain.perSecond,
                            plain.failed);
                oursRates.push_back(ours.perSecond);
                bareRates.push_back(plain.perSecond);
                failed += ours.failed;
            }
            std::sort(oursRates.begin(), oursRates.end());
            std::sort(bareRates.begin(), bareRates.end());
            const double ours = oursRates[turns / 2];
            const double plain = bareRates[turns / 2];
            // Failed answers make a rate worthless: such a run misses the goal whatever it says.
            ztl::bench::row("GET /api/v1/auth/me, " + std::to_string(connections) + " connection" +
                                (connections == 1 ? "" : "s"),
                            ours, plain, "req/s", failed > 0 ? 99.0 : plain / ours, rateGoal);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "http_bench: %s\n", error.what());
        return 1;
    }
}
