// Slow clients against the real program: one address beyond loopback trying to hold every
// connection slot with requests that trickle in a header line at a time. The household's
// own browser on loopback must still be answered, and every trickling request must be cut
// at its deadline although it never falls silent long enough for the idle timeout; so must
// a body that trickles in after slow headers, by the deadline counted from acceptance.
//
// The clients of the first test connect from an address of this machine's own network
// interface, which the server sees as a client beyond loopback, to the program listening on
// every address as in a container. Each test takes about as long as the deadline it
// watches: 10 seconds for the headers, 22 for the body.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/testing.h"
#include "server/connections.h"
#include "server/listener.h"
#include "server/test_support.h"

namespace ztl {
namespace {

// An IPv4 address of one of this machine's interfaces that is up and not loopback; empty
// when there is none.
std::string ownNetworkAddress() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return {};
    std::string found;
    for (const ifaddrs* item = interfaces; item && found.empty(); item = item->ifa_next) {
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
        if (!(item->ifa_flags & IFF_UP) || (item->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr, text,
                    sizeof text);
        found = text;
    }
    ::freeifaddrs(interfaces);
    return found;
}

// A client on `address`, connected to the server's port on the same address, that sends its
// request a piece at a time and can tell, without waiting, whether the server has closed it.
std::unique_ptr<client::Connection> trickle(const std::string& address, std::uint16_t port) {
    return std::make_unique<client::Connection>(address, port, client::defaultPatience, address);
}

TEST(SlowClients, OneAddressCannotHoldEveryConnectionAndATrickleEndsAtItsDeadline) {
    const std::string address = ownNetworkAddress();
    if (address.empty())
        GTEST_SKIP() << "this machine has no network address beyond loopback to connect from";
    fixtures::TemporaryDirectory folder;
    program::Server server(folder.path(), "0.0.0.0");
    ASSERT_TRUE(server.running());

    // As many clients from one address as the server has connection slots, each starting a
    // request that it will never finish.
    std::vector<std::unique_ptr<client::Connection>> clients;
    for (unsigned int i = 0; i < Listener::connectionLimit; ++i) {
        clients.push_back(trickle(address, server.port));
        ASSERT_TRUE(clients.back()->connected()) << i;
        clients.back()->send("GET /api/v1/system/health HTTP/1.1\r\n");
    }

    // The server takes connections in the order they arrived, so every one of them has
    // been admitted or refused when this request is taken.
    const client::Reply answer = client::call(server.port, nullptr, "GET", "/api/v1/system/health");
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 200);

    // Each client sends a header line a second, never idle long enough for the idle
    // timeout, for three times the deadline of a request's headers. The server must have
    // closed every one of them before it is done.
    const auto interval = std::chrono::seconds(1);
    const int lines = 3 * static_cast<int>(Connections::headerTime / interval);
    const auto start = std::chrono::steady_clock::now();
    std::size_t heldAfterOneLine = 0;
    int line = 0;
    for (; line < lines; ++line) {
        // Paced by the clock; a closing connection wakes the wait early, which is harmless.
        const auto due = start + line * interval;
        while (std::chrono::steady_clock::now() < due) {
            std::vector<pollfd> waiting;
            for (const auto& client : clients)
                if (!client->closedByServer()) waiting.push_back({client->native(), POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            if (waiting.empty() || left.count() <= 0) break;
            ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()) + 1);
        }
        std::size_t open = 0;
        for (const auto& client : clients) {
            if (client->closedByServer()) continue;
            client->send("X-Line-" + std::to_string(line) + ": still coming\r\n");
            ++open;
        }
        if (line == 1) heldAfterOneLine = open;
        if (open == 0) break;
    }
    // Those beyond the address's share were refused at once; the others held on until
    // their deadline, well after the first line.
    EXPECT_EQ(heldAfterOneLine, Connections::addressShare);
    EXPECT_LT(line, lines) << "a trickling request was never cut";
    for (const auto& client : clients) EXPECT_TRUE(client->closedByServer());
    EXPECT_EQ(server.stop(), 0);
}

// A request whose headers come slowly and whose body trickles after them must be whole by
// its deadline counted from acceptance: 10 seconds for the headers, another 10 for a body
// and a second per 32 KiB it announces, 22 seconds in all for the 64 KiB announced here.
// The headers take most of their own 10 seconds, so a deadline counted from their end
// would let the connection live well past the 22. Neither bound is a measure of speed: the
// server cannot cut before a deadline that starts at acceptance, which comes after the
// client began to connect, and it has seconds to spare before the latest moment allowed.
TEST(SlowClients, ABodyMustBeWholeByItsDeadlineCountedFromAcceptance) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = std::chrono::seconds(22);
    const auto headersDone = std::chrono::seconds(7);
    // The latest the cut may be seen; counted from the end of the headers it would come
    // 7 seconds after the deadline.
    const auto latest = deadline + std::chrono::seconds(4);
    fixtures::TemporaryDirectory folder;
    program::Server server(folder.path());
    ASSERT_TRUE(server.running());

    const Clock::time_point start = Clock::now();
    client::Connection client("127.0.0.1", server.port);
    ASSERT_TRUE(client.connected());
    // A header line a second, then the body a byte a second: never idle long enough for the
    // idle timeout, and the body never whole before its deadline.
    const auto interval = std::chrono::seconds(1);
    std::vector<std::string> pieces = {"POST /api/v1/expenses HTTP/1.1\r\nHost: 127.0.0.1:" +
                                       std::to_string(server.port) + "\r\n"};
    for (int line = 1; line < headersDone / interval; ++line)
        pieces.push_back("X-Line-" + std::to_string(line) + ": still coming\r\n");
    pieces.push_back("Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n");
    const int bound = static_cast<int>(latest / interval);
    bool cut = false;
    Clock::duration seen{};
    for (int piece = 0; piece <= bound; ++piece) {
        // Paced by the clock; the wait ends early when the server closes the connection.
        const auto due = start + piece * interval;
        while (!cut && Clock::now() < due) {
            pollfd waiting{client.native(), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
            if (left.count() <= 0) break;
            ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
            cut = client.closedByServer();
        }
        cut = cut || client.closedByServer();
        if (cut) {
            seen = Clock::now() - start;
            break;
        }
        client.send(piece < static_cast<int>(pieces.size()) ? pieces[piece] : "x");
    }
    ASSERT_TRUE(cut) << "a trickling body was never cut";
    const auto seconds = std::chrono::duration<double>(seen).count();
    EXPECT_GE(seen, deadline) << "cut after " << seconds << " s, before its deadline";
    EXPECT_LE(seen, latest) << "cut after " << seconds << " s, long after its deadline";
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace ztl
