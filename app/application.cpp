// Start-up of the application: the database, then the data files it serves (app/assets.h),
// each loaded once here; changed data files take effect on the next start.
#include "app/application.h"

#include <utility>

#include "app/request_context.h"
#include "core/password.h"
#include "storage/storage.h"

namespace ztl {

Application::Application(Config configuration) : config(std::move(configuration)) {
    setupToken = token();

    repository = openDatabase(config.database);
    prepareDatabase(*repository, config.share / "db/zentally.sql");

    assets = std::make_unique<const app::Assets>(config);

    // A fresh database gets its plugin rows when setup completes.
    if (initialized(*repository)) {
        Transaction transaction(*repository);
        app::registerPlugins(*repository, *assets);
        transaction.commit();
    }
}

Application::~Application() = default;

Repository& Application::database() { return *repository; }

}  // namespace ztl
