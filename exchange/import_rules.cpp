// The import's category rules: "payee contains X → category Y". The household keeps them
// like its categories; the preview gives a matching expense row the rule's category, and the
// import page lists, changes and deletes them.
#include "exchange/import_rules.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/text.h"
#include "exchange/exchange.h"
#include "records/records.h"

namespace ztl {

namespace {

// A rule's text is searched for as the listings search ("q"), so it has their bound.
constexpr std::size_t payeeLimit = longestSearch;

constexpr const char* listQuery =
    "SELECT r.id,r.payee,r.id_category,c.name AS category FROM ztl_import_rules r JOIN "
    "ztl_expenses_categories c ON c.id=r.id_category";

std::string trimmed(const std::string& text) {
    const char* spaces = " \t\r\n";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// The text a rule searches for: without the spaces around it, not empty, within the bound,
// without a NUL character.
std::string payeeOf(const Json::Value& value) {
    if (!value.isString()) throw Error(errors::invalidInput);
    std::string text = trimmed(value.asString());
    if (text.empty() || text.size() > payeeLimit || text.find('\0') != std::string::npos)
        throw Error(errors::invalidInput);
    return text;
}

Json::Value categoryOf(Repository& repository, const Json::Value& value) {
    if (!value.isInt64() || value.asInt64() < 1) throw Error(errors::invalidInput);
    if (repository.query("SELECT id FROM ztl_expenses_categories WHERE id=?", {value}).empty())
        throw Error(errors::invalidReference);
    return value;
}

// Two rules with texts that fold alike would compete for the same payees: the second one is
// refused, whatever its category.
void checkUnique(Repository& repository, const std::string& payee, std::int64_t id) {
    const std::string folded = foldCase(payee);
    std::string other;
    for (const Json::Value& rule : repository.query("SELECT id,payee FROM ztl_import_rules", {})) {
        if (rule["id"].asInt64() == id) continue;
        foldCase(rule["payee"].asString(), other);
        if (other == folded) throw Error(errors::importRuleExists);
    }
}

Json::Value listed(Repository& repository, std::int64_t id) {
    return repository.query(std::string(listQuery) + " WHERE r.id=?", {Json::Int64(id)})[0];
}

}  // namespace

CategoryRules::CategoryRules(Repository& repository) {
    for (const Json::Value& row :
         repository.query("SELECT id,payee,id_category FROM ztl_import_rules", {})) {
        rules.push_back({row, foldCase(row["payee"].asString())});
    }
    std::sort(rules.begin(), rules.end(), [](const Rule& left, const Rule& right) {
        if (left.folded.size() != right.folded.size())
            return left.folded.size() > right.folded.size();
        return left.row["id"].asInt64() < right.row["id"].asInt64();
    });
}

Json::Value CategoryRules::match(const Json::Value& name) const {
    if (!name.isString() || rules.empty()) return Json::Value();
    const std::string folded = foldCase(name.asString());
    for (const Rule& rule : rules)
        if (folded.find(rule.folded) != std::string::npos) return rule.row;
    return Json::Value();
}

Json::Value importRules(Repository& repository, Role role) {
    if (!role.mayImport()) throw Error(errors::forbidden);
    Json::Value answer(Json::objectValue);
    answer["items"] = repository.query(
        std::string(listQuery) + " ORDER BY r.payee COLLATE " + nameCollation + ",r.id", {});
    return answer;
}

Json::Value writeImportRule(Repository& repository, std::string_view method,
                            const Json::Value& body, Role role, std::int64_t id) {
    if (!role.mayImport()) throw Error(errors::forbidden);
    const bool create = method == "POST";
    if (!(create ? id == 0 : (method == "PATCH" || method == "DELETE") && id > 0))
        throw Error(errors::method);
    Transaction transaction(repository);
    if (!create &&
        repository.query("SELECT id FROM ztl_import_rules WHERE id=?", {Json::Int64(id)}).empty())
        throw Error(errors::notFound);
    if (method == "DELETE") {
        repository.execute("DELETE FROM ztl_import_rules WHERE id=?", {Json::Int64(id)});
        transaction.commit();
        return Json::Value();
    }
    if (!body.isObject() || body.empty()) throw Error(errors::invalidInput);
    for (const std::string& member : body.getMemberNames())
        if (member != "payee" && member != "id_category") throw Error(errors::invalidInput);
    // A new rule needs both; a change names what it changes.
    if (create && !(body.isMember("payee") && body.isMember("id_category")))
        throw Error(errors::invalidInput);
    if (body.isMember("payee")) {
        const std::string payee = payeeOf(body["payee"]);
        checkUnique(repository, payee, id);
        if (create) {
            id = repository.execute("INSERT INTO ztl_import_rules(payee,id_category) VALUES(?,?)",
                                    {payee, categoryOf(repository, body["id_category"])});
        } else {
            repository.execute("UPDATE ztl_import_rules SET payee=? WHERE id=?",
                               {payee, Json::Int64(id)});
        }
    }
    if (!create && body.isMember("id_category"))
        repository.execute("UPDATE ztl_import_rules SET id_category=? WHERE id=?",
                           {categoryOf(repository, body["id_category"]), Json::Int64(id)});
    Json::Value rule = listed(repository, id);
    transaction.commit();
    return rule;
}

}  // namespace ztl
