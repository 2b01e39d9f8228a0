#include "app/sign_in_limits.h"

#include <algorithm>
#include <iterator>

namespace ztl {

bool SignInLimits::open(const Window& window, Clock::time_point now) {
    return now - window.start <= SignInLimits::window;
}

std::uint32_t SignInLimits::failures(const Table& table, const std::string& key,
                                     Clock::time_point now) {
    auto found = table.find(key);
    return found != table.end() && open(found->second, now) ? found->second.failures : 0;
}

std::int64_t SignInLimits::refusedFor(const Table& table, const std::string& key,
                                      Clock::time_point now) {
    if (failures(table, key, now) < failuresAllowed) return 0;
    auto left = table.at(key).start + window - now;
    // Rounded up, so that the person who waits this long is admitted; never 0, which would
    // read as no refusal.
    return std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

SignInLimits::Clock::time_point SignInLimits::count(Table& table, const std::string& key,
                                                    Clock::time_point now) {
    auto found = table.find(key);
    if (found != table.end() && open(found->second, now)) {
        ++found->second.failures;
        return found->second.start;
    }
    if (found == table.end() && table.size() >= tableLimit) {
        std::erase_if(table, [&](const auto& entry) { return !open(entry.second, now); });
        if (table.size() >= tableLimit) {
            // Every window is open: the one with the fewest failures, the oldest among
            // equals, is the least likely to be under attack.
            auto least =
                std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                    return a.second.failures != b.second.failures
                               ? a.second.failures < b.second.failures
                               : a.second.start < b.second.start;
                });
            table.erase(least);
        }
    }
    table[key] = Window{now, 1};
    return now;
}

void SignInLimits::takeBack(Table& table, const std::string& key, Clock::time_point start) {
    auto found = table.find(key);
    if (found == table.end() || found->second.start != start || found->second.failures == 0) return;
    if (--found->second.failures == 0) table.erase(found);
}

SignInLimits::Attempt SignInLimits::admit(const std::string& name, const std::string& client,
                                          Clock::time_point now) {
    std::int64_t seconds = refusedFor(names, name, now);
    if (!client.empty()) seconds = std::max(seconds, refusedFor(clients, client, now));
    if (seconds > 0) throw RateLimited(seconds);
    Attempt attempt{name, client, count(names, name, now), {}};
    if (!client.empty()) attempt.clientWindow = count(clients, client, now);
    return attempt;
}

SignInLimits::Attempt SignInLimits::admitClient(const std::string& client, Clock::time_point now) {
    if (std::int64_t seconds = refusedFor(clients, client, now); seconds > 0)
        throw RateLimited(seconds);
    return Attempt{"", client, {}, count(clients, client, now)};
}

void SignInLimits::succeeded(const Attempt& attempt) {
    if (!attempt.name.empty()) takeBack(names, attempt.name, attempt.nameWindow);
    if (!attempt.client.empty()) takeBack(clients, attempt.client, attempt.clientWindow);
}

void SignInLimits::clear() {
    names.clear();
    clients.clear();
}

std::uint32_t SignInLimits::nameFailures(const std::string& name, Clock::time_point now) const {
    return failures(names, name, now);
}

std::uint32_t SignInLimits::clientFailures(const std::string& client, Clock::time_point now) const {
    return failures(clients, client, now);
}

void SignInLimits::age(std::chrono::nanoseconds by) {
    for (Table* table : {&names, &clients})
        for (auto& [key, entry] : *table) entry.start -= by;
}

}  // namespace ztl
