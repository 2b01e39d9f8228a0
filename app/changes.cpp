// The history of changes and the trash: the administrator's page and list of every change,
// the trash of deleted bookings with its put-back, and the undo of a user's last change. Who
// may read or do what is decided in records/history.h.
#include "app/handlers.h"
#include "app/input.h"
#include "core/text.h"
#include "records/history.h"

namespace ztl::app {

namespace {

constexpr std::string_view trashBase = "/api/v1/trash/";
constexpr std::string_view restoreTail = "/restore";

}  // namespace

Response changesRoute(Services& services, RequestContext& context) {
    const std::string& path = context.request.path;
    if (path == "/api/v1/changes/undo") {
        if (!context.post) throw Error(errors::method);
        return data(undoLastChange(services.repository, context.role, context.userId), 200);
    }
    if (!context.get) throw Error(errors::method);
    if (path == "/changes") {
        if (!context.role.administrator()) throw Error(errors::forbidden);
        return workspacePage(services, context, context.text("changes.title"), "changes");
    }
    return data(ledgerChanges(services.repository, context.request, context.role), 200);
}

Response trashRoute(Services& services, RequestContext& context) {
    const std::string& path = context.request.path;
    if (path == "/trash") {
        if (!context.get) throw Error(errors::method);
        return workspacePage(services, context, context.text("trash.title"), "trash");
    }
    if (path == "/api/v1/trash") {
        if (!context.get) throw Error(errors::method);
        return data(trash(services.repository, context.role, context.userId), 200);
    }
    std::string_view tail = std::string_view(path).substr(trashBase.size());
    if (!tail.ends_with(restoreTail)) throw Error(errors::notFound);
    const std::int64_t id = integer(tail.substr(0, tail.size() - restoreTail.size()));
    if (id < 1) throw Error(errors::notFound);
    if (!context.post) throw Error(errors::method);
    return data(restoreFromTrash(services.repository, context.role, context.userId, id), 201);
}

}  // namespace ztl::app
