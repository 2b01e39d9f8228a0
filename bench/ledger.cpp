/*
 * Inserts two rows through the caller's repository and leaves begin and commit to the caller.
 */
#include "bench/ledger.h"

#include "core/password.h"

namespace ztl::bench {

void seedOwner(Repository& ledger) {
    ledger.execute(
        "INSERT INTO ztl_settings(id,instance_name,lang,default_currency,theme,db_version) "
        "VALUES(1,'Bench','en_US',42,'default',?)",
        {currentSchemaVersion});
    // No id is set, yet the benchmarks' accounts use id_user 1, so this must be the first user.
    ledger.execute(
        "INSERT INTO ztl_users(username,password,displayname,is_admin,id_role) "
        "VALUES(?,?,'Bench',1,1)",
        {ownerName, passwordHash(ownerPassword)});
}

}  // namespace ztl::bench
