#include "app/test_support.h"

#include <json/reader.h>

#include <cstdlib>
#include <sstream>

#include "core/password.h"
#include "core/role.h"

namespace ztl {

namespace fs = std::filesystem;

// install() spells this phrase again in form encoding, so a change here must be made there and in
// the hash as well.
const char* const testPassword = "correct horse battery";
const char* const testPasswordHash =
    "pbkdf2-sha256$5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a$"
    "039b53c15999a15871339b65220140d72d76b5e05a30e8de34cfae9d3f71a016";

void ApplicationPeer::age(Application& application, std::chrono::nanoseconds by) {
    application.sessions.limits().age(by);
    for (auto& [token, session] : application.sessions.all()) {
        session.expires -= by;
        session.pendingImportExpires -= by;
    }
}

std::size_t ApplicationPeer::sessionCount(Application& application) {
    return application.sessions.all().size();
}

bool ApplicationPeer::hasSession(Application& application, const std::string& sessionToken) {
    return application.sessions.all().count(sessionToken) > 0;
}

std::string ApplicationPeer::setupToken(Application& application) { return application.setupToken; }

std::uint32_t ApplicationPeer::loginFailures(Application& application,
                                             const std::string& username) {
    return application.sessions.limits().nameFailures(username, Application::Clock::now());
}

std::uint32_t ApplicationPeer::clientFailures(Application& application, const std::string& client) {
    return application.sessions.limits().clientFailures(client, Application::Clock::now());
}

std::size_t ApplicationPeer::failureWindows(Application& application) {
    return application.sessions.limits().size();
}

bool ApplicationPeer::mutexFree(Application& application) {
    std::unique_lock lock(application.mutex, std::try_to_lock);
    return lock.owns_lock();
}

void ApplicationPeer::whileDeriving(Application& application, std::function<void()> action) {
    application.whileDeriving = std::move(action);
}

std::pair<std::string, std::string> ApplicationPeer::openSession(Application& application,
                                                                 std::int64_t userId) {
    Application::Session session;
    session.userId = userId;
    session.csrf = token();
    session.created = Application::Clock::now();
    session.expires = Application::Clock::now() + std::chrono::seconds(1800);
    std::string sessionToken = token();
    application.sessions.all()[sessionToken] = session;
    // As at the end of a sign-in: the user is known as the file has him now.
    app::afterOwnWrites(*application.repository, application.reads, application.sessions);
    return {sessionToken, session.csrf};
}

void ApplicationPeer::setPendingImport(Application& application, const std::string& sessionToken,
                                       const Json::Value& preview) {
    Application::Session& session = application.sessions.all().at(sessionToken);
    session.pendingImport = preview;
    session.pendingImportExpires = Application::Clock::now() + std::chrono::seconds(600);
}

Json::Value ApplicationPeer::pendingImport(Application& application,
                                           const std::string& sessionToken) {
    return application.sessions.all().at(sessionToken).pendingImport;
}

std::map<std::string, Application::Plugin> ApplicationPeer::manifests(Application& application) {
    return application.assets->plugins();
}

Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    // EXPECT, since the ASSERT macros cannot be used in a function that returns a value; after a
    // failure the caller still goes on with what was read.
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text;
    return value;
}

std::string errorCode(const Response& response) {
    // A prefix test, so a charset parameter after the type is accepted.
    if (response.contentType.rfind("application/json", 0) != 0) return "";
    Json::Value body = parse(response.body);
    // The type checks come before indexing by name, which JsonCpp does not allow on an array or a
    // string. A body of {"error":"x"} gives "".
    return body.isObject() && body["error"].isObject() ? body["error"]["code"].asString() : "";
}

void AppTest::SetUp() {
    const fs::path built = fixtures::shareDirectory();
    share = root / "share";
    fs::create_directories(share);
    fs::copy(built, share, fs::copy_options::recursive);
    // These three folders now exist twice; the config points at the copies directly under root,
    // not at those inside share.
    for (const char* folder : {"lang", "themes", "plugins"})
        fs::copy(built / folder, root / folder, fs::copy_options::recursive);

    config.file = root / "config.yaml";
    config.database = root / "data/zentally.sqlite";
    config.languages = root / "lang";
    config.plugins = root / "plugins";
    config.themes = root / "themes";
    config.share = share;
    config.missing = false;
}

void AppTest::TearDown() { app.reset(); }

Application& AppTest::start() {
    // Destroys the old application before the new one is constructed, so that two never hold the
    // same database at once. References from earlier calls dangle afterwards.
    app.reset();
    app = std::make_unique<Application>(config);
    return *app;
}

Application& AppTest::application() {
    if (!app) start();
    return *app;
}

void AppTest::install() {
    // The local variable hides the method of the same name, hence this->.
    Application& application = this->application();
    Request request;
    request.method = "POST";
    request.path = "/setup";
    request.contentType = "application/x-www-form-urlencoded";
    request.body = "csrf=" + ApplicationPeer::setupToken(application) +
                   "&lang=en_US&theme=default&instance_name=&username=admin&password=" +
                   "correct+horse+battery";
    Response response = application.handle(request);
    // A failed ASSERT leaves only install(), not the calling test, and adminId then stays 0.
    ASSERT_EQ(response.status, 303) << response.body;
    ASSERT_EQ(response.location, "/login");
    adminId = sql("SELECT id FROM ztl_users WHERE username='admin'")[0]["id"].asInt64();
}

std::int64_t AppTest::addUser(const std::string& username, int role) {
    return application().database().execute(
        "INSERT INTO ztl_users(username,password,displayname,is_admin,id_role) VALUES(?,?,?,?,?)",
        {username, testPasswordHash, username, Role(role).administrator() ? 1 : 0, role});
}

Login AppTest::signIn(const std::string& username, const std::string& password) {
    Request request;
    request.method = "POST";
    request.path = "/api/v1/auth/login";
    request.contentType = "application/json";
    request.csrf = "login";
    Json::Value body;
    body["username"] = username;
    body["password"] = password;
    request.body = body.toStyledString();
    Response response = application().handle(request);
    EXPECT_EQ(response.status, 200) << response.body;
    Login login;
    // Keeps the part before the attributes: "ztl_session=abc; Path=/" becomes "ztl_session=abc".
    std::string cookie = response.cookie.substr(0, response.cookie.find(';'));
    login.cookie = cookie;
    // Needs an answer that set the cookie: substr throws when the text is shorter than the
    // 12-character prefix. Sign-ins expected to fail belong in call().
    login.token = cookie.substr(std::string("ztl_session=").size());
    login.csrf = parse(response.body)["csrf"].asString();
    return login;
}

Login AppTest::sessionFor(std::int64_t userId) {
    auto [sessionToken, csrf] = ApplicationPeer::openSession(application(), userId);
    return Login{"ztl_session=" + sessionToken, csrf, sessionToken};
}

Response AppTest::send(Request request) { return application().handle(request); }

Response AppTest::get(const std::string& path, const Login* login,
                      std::map<std::string, std::string> query) {
    Request request;
    request.method = "GET";
    request.path = path;
    request.query = std::move(query);
    // Without a login the request goes out anonymous.
    if (login) request.cookie = login->cookie;
    return send(request);
}

Response AppTest::call(const std::string& method, const std::string& path, const Login* login,
                       const std::string& body, const std::string& contentType) {
    Request request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.contentType = contentType;
    if (login) {
        request.cookie = login->cookie;
        // The csrf token always goes with the cookie here; to send one without the other, build a
        // Request and use send().
        request.csrf = login->csrf;
    }
    return send(request);
}

void ApplicationPeer::forgetSettings(Application& application) { application.reads.forget(); }

// A change made here bypasses the requests, so the application reads the settings again.
Json::Value AppTest::sql(const std::string& text, const std::vector<Json::Value>& params) {
    Json::Value rows = application().database().query(text, params);
    ApplicationPeer::forgetSettings(application());
    return rows;
}

}  // namespace ztl
