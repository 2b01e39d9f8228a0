#include "records/json_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/json.h"
#include "core/testing.h"
#include "storage/repository.h"

namespace ztl {
namespace {

// A repository that answers through another's query() alone, so that its rows come through
// the interface's own eachRow.
struct QueryOnly : Repository {
    explicit QueryOnly(Repository& inner) : inner(inner) {}
    Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) override {
        return inner.query(sql, params);
    }
    std::int64_t execute(const std::string& sql, const std::vector<Json::Value>& params) override {
        return inner.execute(sql, params);
    }
    void begin() override {}
    void commit() override {}
    void rollback() override {}
    Repository& inner;
};

class JsonRowsTest : public testing::Test {
protected:
    JsonRowsTest() : db(openDatabase(directory / "rows.sqlite")) {
        db->execute(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, amount REAL, name TEXT, data BLOB, other)", {});
    }

    // The rows of `sql` written straight, through the statement and through query().
    std::pair<std::string, std::string> written(const std::string& sql,
                                                const std::vector<Json::Value>& params = {}) {
        JsonRows direct;
        db->eachRow(sql, params, [&](const RowView& row) { direct.add(row); });
        JsonRows answered;
        QueryOnly(*db).eachRow(sql, params, [&](const RowView& row) { answered.add(row); });
        EXPECT_EQ(direct.size(), answered.size());
        return {direct.text(), answered.text()};
    }

    fixtures::TemporaryDirectory directory;
    std::unique_ptr<Repository> db;
};

TEST_F(JsonRowsTest, WritesWhatTheValueWriterWritesForEveryKindOfColumn) {
    const std::vector<std::vector<Json::Value>> rows = {
        {Json::Int64(1), 0.1, "Rent", Json::Value(), Json::Int64(-9223372036854775807 - 1)},
        {Json::Int64(2), 1e15, "Grüße, 日本語 😀", Json::Value(), 3.0},
        {Json::Int64(3), -0.0, "\x01\x1f\"\\/\b\f\n\r\t\x7f", Json::Value(), "12"},
        {Json::Int64(4), 1e300, "", Json::Value(), Json::Value()},
        {Json::Int64(5), 12.5, Json::Value(), Json::Value(), Json::Int64(9223372036854775807)},
        {Json::Int64(6), 5e-324, std::string("nul\0inside", 10), Json::Value(), -1e-7},
        {Json::Int64(9), 1e16, "x", Json::Value(), 1e17},
        {Json::Int64(10), 123.456, "y", Json::Value(), 0.000123},
        {Json::Int64(11), -1.7976931348623157e308, "z", Json::Value(), 2.2250738585072014e-308},
    };
    for (const auto& row : rows)
        db->execute("INSERT INTO t(id,amount,name,data,other) VALUES(?,?,?,?,?)", row);
    // What the columns cannot get through a bound value: a BLOB, text that is not UTF-8, a
    // real beyond any double, and an integer in a REAL column.
    db->execute(
        "INSERT INTO t(id,amount,name,data,other) VALUES(7,1e999,CAST(X'C328FF' AS TEXT),"
        "X'00FF',CAST(X'E282' AS TEXT))",
        {});
    db->execute("INSERT INTO t(id,amount,name,data,other) VALUES(8,-1e999,'ok',X'',7)", {});
    db->execute("UPDATE t SET amount=20 WHERE id=5", {});

    const struct {
        const char* sql;
    } cases[] = {
        {"SELECT * FROM t ORDER BY id"},
        // Members in name order whatever the column order; the later of two names wins.
        {"SELECT name,id,amount AS zz,other AS a FROM t ORDER BY id"},
        {"SELECT id,name,amount AS id,'x' AS name FROM t ORDER BY id"},
        // Names that need escaping or are not ASCII, and computed values.
        {"SELECT id AS \"quo\"\"te\", name AS \"Ünïcode\", amount*2 AS \"a\\b\", "
         "typeof(other) AS kind, NULL AS missing FROM t ORDER BY id"},
        {"SELECT count(*) AS count, total(amount) AS sum FROM t WHERE id<=6"},
        {"SELECT * FROM t WHERE id>100"},
    };
    for (const auto& c : cases) {
        const auto [direct, answered] = written(c.sql);
        EXPECT_EQ(direct, json(db->query(c.sql, {}))) << c.sql;
        EXPECT_EQ(answered, direct) << c.sql;
    }
    EXPECT_EQ(written("SELECT * FROM t WHERE id>100").first, "[]");
    EXPECT_EQ(written("SELECT id, ? AS p FROM t WHERE id=?", {"a\nb", Json::Int64(2)}).first,
              "[{\"id\":2,\"p\":\"a\\nb\"}]");
}

}  // namespace
}  // namespace ztl
