#include "app/session_store.h"

#include <algorithm>
#include <vector>

#include "core/password.h"

namespace ztl::app {

Session* SessionStore::find(const std::string& token) {
    auto found = sessions_.find(token);
    return found == sessions_.end() ? nullptr : &found->second;
}

void SessionStore::purge(Clock::time_point now) {
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.expires <= now; });
}

std::string SessionStore::open(std::int64_t userId, const std::string& replacing,
                               Clock::time_point now) {
    sessions_.erase(replacing);
    std::vector<std::map<std::string, Session>::iterator> own;
    for (auto entry = sessions_.begin(); entry != sessions_.end(); ++entry)
        if (entry->second.userId == userId) own.push_back(entry);
    std::sort(own.begin(), own.end(),
              [](auto a, auto b) { return a->second.created < b->second.created; });
    for (std::size_t ended = 0; own.size() - ended >= sessionsPerUser; ++ended)
        sessions_.erase(own[ended]);

    std::string token = ztl::token();
    Session fresh;
    fresh.userId = userId;
    fresh.csrf = ztl::token();
    fresh.created = now;
    fresh.expires = now + sessionLifetime;
    fresh.pendingImportExpires = Clock::time_point();
    sessions_[token] = fresh;
    return token;
}

void SessionStore::end(const std::string& token) { sessions_.erase(token); }

void SessionStore::endOthers(std::int64_t userId, const std::string& keep) {
    std::erase_if(sessions_, [&](const auto& entry) {
        return entry.second.userId == userId && entry.first != keep;
    });
}

void SessionStore::endUser(std::int64_t userId) {
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.userId == userId; });
}

std::set<std::int64_t> SessionStore::users() const {
    std::set<std::int64_t> ids;
    for (const auto& [token, session] : sessions_) ids.insert(session.userId);
    return ids;
}

void SessionStore::clear() {
    sessions_.clear();
    limits_.clear();
}

}  // namespace ztl::app
