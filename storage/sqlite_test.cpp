#include "storage/sqlite.h"

#include "core/error.h"
#include "core/text.h"
#include "storage/testing.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ztl {
namespace {

using storage::Sqlite;

using fixtures::errorOf;

// Runs `action` and returns the message of the std::runtime_error (not ztl::Error) it throws.
template <typename Action>
std::string runtimeErrorOf(Action action) {
    try {
        action();
    } catch (const Error& error) {
        // Caught before std::runtime_error and given a prefix, so a mapped error can't pass for a
        // raw SQLite failure with the same text. Other kinds, such as std::logic_error, go through
        // to the test.
        return std::string("ztl::Error ") + error.what();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty table `t`
// and no rows carry over.
class SqliteTest : public ::testing::Test {
protected:
    SqliteTest() : database(":memory:") {
        // Columns `a` and `b` have no declared type, so SQLite stores what was bound without
        // converting it, which the typeof() checks depend on. `id` is an alias of the rowid, so
        // the number `execute` returns after an insert can be used to find the row.
        database.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b, u TEXT UNIQUE)", {});
    }

    // Every statement handle was finalised or, if kept for reuse, reset: none is left
    // half-stepped holding a read or write lock, whatever happened before.
    void expectNoOpenStatements() {
        // Passing null asks for the connection's first statement, passing a statement asks for the
        // one after it, and null comes back at the end.
        for (sqlite3_stmt* statement = sqlite3_next_stmt(database.handle(), nullptr);
             statement != nullptr; statement = sqlite3_next_stmt(database.handle(), statement)) {
            // A statement counts as busy once it has been stepped but neither finished nor reset.
            // The SQL text is printed to show which one it was.
            EXPECT_EQ(sqlite3_stmt_busy(statement), 0) << sqlite3_sql(statement);
        }
    }

    // The SQL texts of every statement the connection holds.
    std::multiset<std::string> statementTexts() {
        // A multiset keeps duplicates, so the same text prepared twice gives a count of 2 where a
        // plain set would hide it.
        std::multiset<std::string> texts;
        for (sqlite3_stmt* statement = sqlite3_next_stmt(database.handle(), nullptr);
             statement != nullptr; statement = sqlite3_next_stmt(database.handle(), statement)) {
            texts.insert(sqlite3_sql(statement));
        }
        return texts;
    }

    Sqlite database;
};

TEST_F(SqliteTest, BindsEachJsonKindAsItsSqlValue) {
    struct Case {
        Json::Value value;
        const char* type;  // typeof() of the stored value
        Json::Value readBack;
    };
    // The length is passed because construction from the bare literal would stop at the NUL and
    // keep just "a".
    const std::string withNul("a\0b", 3);
    // Not every kind survives the round trip: booleans are stored as the words "true" and "false"
    // and come back as strings, and an unsigned 7 comes back signed. The largest Int64 is the
    // upper edge of what an SQL integer can hold.
    const Case cases[] = {
        {Json::Value(), "null", Json::Value()},
        {Json::Value(Json::Int64(-5)), "integer", Json::Value(Json::Int64(-5))},
        {Json::Value(std::numeric_limits<Json::Int64>::max()), "integer",
         Json::Value(std::numeric_limits<Json::Int64>::max())},
        {Json::Value(Json::UInt64(7)), "integer", Json::Value(Json::Int64(7))},
        {Json::Value(12.5), "real", Json::Value(12.5)},
        {Json::Value("Miete"), "text", Json::Value("Miete")},
        {Json::Value(""), "text", Json::Value("")},
        {Json::Value(withNul), "text", Json::Value(withNul)},
        {Json::Value("\xC3\xA4\xE2\x82\xAC"), "text", Json::Value("\xC3\xA4\xE2\x82\xAC")},
        {Json::Value(true), "text", Json::Value("true")},
        {Json::Value(false), "text", Json::Value("false")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStyledString());
        const std::int64_t id = database.execute("INSERT INTO t(a) VALUES(?)", {c.value});
        // Selecting by the returned row id picks out this case's row, so the rows of earlier cases
        // can stay in the table.
        const Json::Value rows =
            database.query("SELECT a, typeof(a) AS type FROM t WHERE id=?", {id});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["type"].asString(), c.type);
        EXPECT_EQ(rows[0]["a"], c.readBack);
    }
}

TEST_F(SqliteTest, RefusesValuesThatCannotBeBound) {
    // The largest UInt64 lies beyond SQLite's signed 64-bit integers, and arrays and objects have
    // no SQL counterpart.
    const Json::Value cases[] = {
        Json::Value(Json::UInt64(std::numeric_limits<Json::UInt64>::max())),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
    };
    for (const Json::Value& value : cases) {
        SCOPED_TRACE(value.toStyledString());
        EXPECT_THROW(database.execute("INSERT INTO t(a) VALUES(?)", {value}), std::exception);
        // A value that is refused must not keep the statement from being given back.
        expectNoOpenStatements();
    }
    EXPECT_TRUE(database.query("SELECT * FROM t", {}).empty());
}

TEST_F(SqliteTest, ReadsEachStorageClassAsItsJsonValue) {
    struct Case {
        const char* expression;
        Json::Value expected;
    };
    // The text with char(0) in the middle must come back with all 3 bytes, so a reader has to use
    // the column's byte count and not stop at the first NUL.
    const Case cases[] = {
        {"NULL", Json::Value()},
        {"x'00ff'", Json::Value()},  // BLOB reads as null
        {"zeroblob(0)", Json::Value()},
        {"-9223372036854775808", Json::Value(std::numeric_limits<Json::Int64>::min())},
        {"1.5e300", Json::Value(1.5e300)},
        {"'x' || char(0) || 'y'", Json::Value(std::string("x\0y", 3))},
        {"cast(x'ff' AS TEXT)", Json::Value(std::string("\xff"))},  // bytes, unchecked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const Json::Value rows =
            database.query(std::string("SELECT ") + c.expression + " AS v", {});
        ASSERT_EQ(rows.size(), 1u);
        // Reading a missing member of a const Json::Value yields null, so without this check a
        // lost column would pass the cases that expect null.
        ASSERT_TRUE(rows[0].isMember("v"));
        EXPECT_EQ(rows[0]["v"], c.expected);
        EXPECT_EQ(rows[0]["v"].type(), c.expected.type());
    }
}

TEST_F(SqliteTest, QueryShapesRowsByColumnName) {
    // No rows must give an empty array and not null; empty() is true for both, so it couldn't tell
    // them apart.
    EXPECT_EQ(database.query("SELECT * FROM t", {}), Json::Value(Json::arrayValue));
    EXPECT_TRUE(database.query("SELECT * FROM t", {}).isArray());

    database.execute("INSERT INTO t(a,b) VALUES(1,'one'),(2,'two'),(3,'three')", {});
    const Json::Value rows = database.query("SELECT id, b AS label FROM t ORDER BY a DESC", {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["label"], "three");
    EXPECT_EQ(rows[2]["label"], "one");
    // JsonCpp returns member names in sorted order, not in column order; here the two happen to
    // agree.
    EXPECT_EQ(rows[0].getMemberNames(), (std::vector<std::string>{"id", "label"}));

    // Two columns of the same name: the later one wins.
    EXPECT_EQ(database.query("SELECT 1 AS a, 2 AS a", {})[0]["a"], 2);
    // Only the first statement of a text runs.
    EXPECT_EQ(database.query("SELECT 1 AS x; DELETE FROM t", {}).size(), 1u);
    // All 3 rows are still there, so the DELETE behind the semicolon did not run.
    EXPECT_EQ(database.query("SELECT count(*) AS n FROM t", {})[0]["n"], 3);
}

TEST_F(SqliteTest, ExecuteReturnsTheLastInsertedRowId) {
    // An explicit id of 41 sets the largest rowid, so the next insert without an id gets 42.
    EXPECT_EQ(database.execute("INSERT INTO t(id,a) VALUES(41,1)", {}), 41);
    EXPECT_EQ(database.execute("INSERT INTO t(a) VALUES(2)", {}), 42);
    // After an UPDATE it is whatever the last insert left; a first row is no error.
    EXPECT_EQ(database.execute("UPDATE t SET a=3 WHERE id=41", {}), 42);
    EXPECT_EQ(database.execute("SELECT a FROM t", {}), 42);
    // The SELECT above had two rows to give, so a call that stopped at the first without a reset
    // would leave it busy.
    expectNoOpenStatements();
}

TEST_F(SqliteTest, WrongBindingCountRunsNothing) {
    struct Case {
        const char* sql;
        std::vector<Json::Value> params;
    };
    // One value too many, one too few, a value for a statement that takes none, and a value for an
    // empty text, from which SQLite prepares no statement at all.
    const Case cases[] = {
        {"INSERT INTO t(a,b) VALUES(?,?)", {1, 2, 3}},
        {"INSERT INTO t(a,b) VALUES(?,?)", {1}},
        {"INSERT INTO t(a) VALUES(1)", {1}},
        {"", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            database.execute(c.sql, c.params);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Wrong SQL binding count");
        }
        EXPECT_THROW(database.query(c.sql, c.params), std::logic_error);
        expectNoOpenStatements();
    }
    // The count has to be checked before the first step: had any of the inserts run, with missing
    // parameters read as NULL, there would be a row here.
    EXPECT_TRUE(database.query("SELECT * FROM t", {}).empty());
}

TEST_F(SqliteTest, MapsFailuresToErrors) {
    database.execute(
        "CREATE TABLE guarded (id INTEGER PRIMARY KEY, v INTEGER NOT NULL CHECK (v > 0), "
        "parent INTEGER REFERENCES t (id))",
        {});
    database.execute("INSERT INTO t(id,u) VALUES(1,'taken')", {});
    for (const char* message :
         {"invalid_balance", "posting_amount_required", "posting_currency_mismatch",
          "opening_balance_required", "some_other_rule", "Invalid_balance", "invalid_balance "}) {
        // 99 satisfies the column's own NOT NULL and CHECK rules and no parent is given, so the
        // trigger's RAISE is the one thing that can fail the insert.
        database.execute(
            std::string("CREATE TRIGGER \"raise ") + message +
                "\" BEFORE INSERT ON guarded WHEN NEW.v = 99 BEGIN SELECT RAISE(ABORT, '" +
                message + "'); END",
            {});
        // The four known messages must match exactly to become an error of their own with status
        // 422. A different capital or a trailing space is enough to fall back to the general
        // "constraint" with 409, as "Invalid_balance" does.
        const bool known = std::string(message) == "invalid_balance" ||
                           std::string(message) == "posting_amount_required" ||
                           std::string(message) == "posting_currency_mismatch" ||
                           std::string(message) == "opening_balance_required";
        SCOPED_TRACE(message);
        const std::pair<std::string, int> expected =
            known ? std::pair<std::string, int>(message, 422)
                  : std::pair<std::string, int>("constraint", 409);
        EXPECT_EQ(errorOf([&] { database.execute("INSERT INTO guarded(v) VALUES(99)", {}); }),
                  expected);
        // Dropped before the next round so that a single trigger answers each insert.
        database.execute(std::string("DROP TRIGGER \"raise ") + message + "\"", {});
    }

    struct Case {
        const char* sql;
        std::pair<std::string, int> expected;
    };
    // Each statement breaks one rule alone. NULL, for example, passes CHECK (v > 0) because the
    // comparison gives NULL and not false, so it is NOT NULL that refuses it; in the last case v=1
    // is valid and only parent 7 has no row in `t`.
    const Case cases[] = {
        {"INSERT INTO t(u) VALUES('taken')", {"constraint", 409}},           // unique
        {"INSERT INTO t(id) VALUES(1)", {"constraint", 409}},                // primary key
        {"INSERT INTO guarded(v) VALUES(NULL)", {"constraint", 409}},        // not null
        {"INSERT INTO guarded(v) VALUES(-1)", {"constraint", 409}},          // check
        {"INSERT INTO guarded(v,parent) VALUES(1,7)", {"constraint", 409}},  // foreign key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { database.execute(c.sql, {}); }), c.expected);
        // An INSERT sent through `query` fails in the same way, so both entry points must use the
        // same mapping.
        EXPECT_EQ(errorOf([&] { database.query(c.sql, {}); }), c.expected);
        expectNoOpenStatements();
        // The connection keeps working after the failure.
        EXPECT_EQ(database.query("SELECT count(*) AS n FROM t", {})[0]["n"], 1);
    }
    EXPECT_TRUE(database.query("SELECT * FROM guarded", {}).empty());
}

TEST_F(SqliteTest, OtherFailuresAreRuntimeErrorsWithTheirCode) {
    struct Case {
        const char* sql;
        const char* message;
    };
    // The first two fail while being prepared and COMMIT fails when stepped, so both stages must
    // report the code. 1 is SQLITE_ERROR, SQLite's general error.
    const Case cases[] = {
        {"SELEC 1", "SQLite operation failed (1)"},
        {"SELECT * FROM missing", "SQLite operation failed (1)"},
        {"COMMIT", "SQLite operation failed (1)"},  // no transaction open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(runtimeErrorOf([&] { database.query(c.sql, {}); }), c.message);
        EXPECT_EQ(runtimeErrorOf([&] { database.execute(c.sql, {}); }), c.message);
        expectNoOpenStatements();
    }
}

TEST_F(SqliteTest, TransactionsAreFlat) {
    database.rollback();  // nothing open: nothing visible happens
    database.begin();
    database.execute("INSERT INTO t(a) VALUES(1)", {});
    // A second begin is refused but leaves the first transaction open, which is why the rollback
    // after it still removes the inserted row.
    EXPECT_EQ(runtimeErrorOf([&] { database.begin(); }), "SQLite operation failed (1)");
    database.rollback();
    EXPECT_TRUE(database.query("SELECT * FROM t", {}).empty());

    database.begin();
    database.execute("INSERT INTO t(a) VALUES(2)", {});
    database.commit();
    EXPECT_EQ(database.query("SELECT a FROM t", {})[0]["a"], 2);
    // With the transaction already committed there is nothing left to undo, so the row stays.
    database.rollback();
    EXPECT_EQ(database.query("SELECT count(*) AS n FROM t", {})[0]["n"], 1);
}

TEST_F(SqliteTest, KeepsEachStatementOnceAndDropsTheLeastRecentlyUsed) {
    const std::string insert = "INSERT INTO t(a) VALUES(?)";
    // The values 0, 1 and 2 add up to the 3 expected below, which shows that each run used its own
    // binding and not the one kept from the run before.
    for (int i = 0; i < 3; ++i) database.execute(insert, {i});
    EXPECT_EQ(database.query("SELECT sum(a) AS s FROM t", {})[0]["s"], 3);
    EXPECT_EQ(database.query("SELECT sum(a) AS s FROM t", {})[0]["s"], 3);
    EXPECT_EQ(statementTexts().count(insert), 1u);
    EXPECT_EQ(statementTexts().count("SELECT sum(a) AS s FROM t"), 1u);

    // Filling the cache with other texts pushes out the oldest, never the one just used.
    for (std::size_t i = 0; i < Sqlite::statementLimit; ++i) {
        // Running the insert in each round renews its last use, while the sum query is not touched
        // again and grows old.
        database.execute(insert, {100});
        EXPECT_EQ(database.query("SELECT " + std::to_string(i) + " AS v", {})[0]["v"],
                  static_cast<Json::Int64>(i));
    }
    // The loop adds 64 different SELECT texts to the insert and the sum query, more than the limit
    // allows. What remains is the insert and the 63 latest SELECTs, so "SELECT 0 AS v" has gone as
    // well as the sum.
    EXPECT_EQ(database.keptStatements(), Sqlite::statementLimit);
    // SQLite's own list has the same size, so the statements pushed out were finalised and not
    // merely forgotten by the wrapper.
    EXPECT_EQ(statementTexts().size(), Sqlite::statementLimit);
    EXPECT_EQ(statementTexts().count(insert), 1u);
    EXPECT_EQ(statementTexts().count("SELECT sum(a) AS s FROM t"), 0u);
    // The sum query is prepared anew and still gives the right answer: 3 from the start plus 64
    // times 100, or 6403.
    EXPECT_EQ(database.query("SELECT sum(a) AS s FROM t", {})[0]["s"],
              3 + 100 * static_cast<int>(Sqlite::statementLimit));
    expectNoOpenStatements();
}

TEST_F(SqliteTest, AKeptStatementWorksAfterAFailure) {
    const std::string insert = "INSERT INTO t(u) VALUES(?)";
    database.execute(insert, {"taken"});
    // The same kept statement now fails at three stages in turn: when stepped, when its parameters
    // are counted, and when a value is bound. The insert of "free" afterwards works only if each
    // failure left it reset.
    EXPECT_EQ(errorOf([&] { database.execute(insert, {"taken"}); }),
              (std::pair<std::string, int>("constraint", 409)));
    EXPECT_THROW(database.execute(insert, {"a", "b"}), std::logic_error);
    EXPECT_THROW(database.execute(insert, {Json::Value(Json::arrayValue)}), std::exception);
    database.execute(insert, {"free"});
    // A query that failed half-way through its rows is reset before its next use.
    const std::string division =
        "SELECT u, abs(CASE WHEN u='free' THEN -9223372036854775807-1 "
        "ELSE 1 END) AS v FROM t ORDER BY id";
    // The row 'taken' yields 1 first. For 'free' the query asks for abs() of the smallest 64-bit
    // integer, which has no positive counterpart, so SQLite reports an overflow after one row has
    // already been read.
    EXPECT_EQ(runtimeErrorOf([&] { database.query(division, {}); }), "SQLite operation failed (1)");
    expectNoOpenStatements();
    database.execute("DELETE FROM t WHERE u='free'", {});
    // With the failing row deleted, the same text must start again from the first row and not go
    // on from where it stopped.
    EXPECT_EQ(database.query(division, {}), database.query("SELECT 'taken' AS u, 1 AS v", {}));
    // A text SQLite cannot prepare is not kept.
    const std::size_t kept = database.keptStatements();
    EXPECT_THROW(database.query("SELEC 1", {}), std::runtime_error);
    // The count is unchanged, so the failed text left no entry behind, not even one without a
    // statement.
    EXPECT_EQ(database.keptStatements(), kept);
}

TEST_F(SqliteTest, AKeptStatementSeesTheStateAfterARollback) {
    const std::string insert = "INSERT INTO t(a) VALUES(?)";
    const std::string count = "SELECT count(*) AS n FROM t";
    database.begin();
    database.execute(insert, {1});
    EXPECT_EQ(database.query(count, {})[0]["n"], 1);
    database.rollback();
    // The same query saw 1 inside the transaction, so a 0 here means that it read the table again
    // and kept no result.
    EXPECT_EQ(database.query(count, {})[0]["n"], 0);
    database.begin();
    database.execute(insert, {2});
    database.commit();
    EXPECT_EQ(database.query(count, {})[0]["n"], 1);
    // A failed commit (none open) leaves the kept COMMIT usable for the next transaction.
    EXPECT_THROW(database.commit(), std::runtime_error);
    database.begin();
    database.execute(insert, {3});
    database.commit();
    EXPECT_EQ(database.query(count, {})[0]["n"], 2);
}

TEST_F(SqliteTest, AKeptStatementFollowsSchemaChanges) {
    const std::string all = "SELECT * FROM t WHERE id=?";
    // The table's description is remembered too, and must follow every change.
    auto described = [&] {
        // Joins the column names in table order with a blank after each, giving "id a b u " for
        // the table as first created.
        std::string names;
        for (const Json::Value& column : database.tableColumns("t"))
            names += column["name"].asString() + " ";
        return names;
    };
    // An unknown table is described by an empty array and not by an error.
    EXPECT_EQ(database.tableColumns("missing").size(), 0u);
    const std::int64_t id = database.execute("INSERT INTO t(a,b) VALUES(1,2)", {});
    EXPECT_EQ(database.query(all, {id})[0].size(), 4u);
    const std::string before = described();
    // The leading blanks and the lower-case keyword are deliberate: the statement must be
    // recognised as a schema change in this form too, or the remembered description would go
    // stale.
    database.execute("  alter TABLE t ADD COLUMN c DEFAULT 'new'", {});
    EXPECT_EQ(database.query(all, {id})[0]["c"], "new");
    // SQLite appends an added column at the end, so the new description is the old one followed by
    // "c ".
    EXPECT_EQ(described(), before + "c ");

    // A script or an online copy over the connection may replace every table: nothing
    // prepared before it is kept.
    database.run(
        "DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, z);"
        "INSERT INTO t(z) VALUES('script');");
    EXPECT_EQ(database.keptStatements(), 0u);
    EXPECT_EQ(database.query(all, {1}), database.query("SELECT 1 AS id, 'script' AS z", {}));
    EXPECT_EQ(described(), "id z ");
    database.run("CREATE TABLE missing (id INTEGER PRIMARY KEY, w REFERENCES t(id));");
    EXPECT_EQ(database.foreignKeys("missing")[0]["table"], "t");

    Sqlite other(":memory:");
    other.run("CREATE TABLE t (id INTEGER PRIMARY KEY, y); INSERT INTO t(y) VALUES('copied');");
    // `database` is the target here, so it is the receiving connection that must drop its
    // statements and descriptions.
    other.copyTo(database);
    EXPECT_EQ(database.keptStatements(), 0u);
    EXPECT_EQ(database.query(all, {1}), database.query("SELECT 1 AS id, 'copied' AS y", {}));
    EXPECT_EQ(described(), "id y ");
    // The copied database has no table `missing`, so the foreign key remembered a few lines
    // earlier must have been forgotten.
    EXPECT_EQ(database.foreignKeys("missing").size(), 0u);
}

// The same text asked for again while the first use is still stepping (an SQL function
// calling back into the connection) gets a statement of its own.
TEST_F(SqliteTest, AStatementStillSteppingIsNotHandedOutAgain) {
    const std::string nested = "SELECT depth(?) AS d, id FROM t ORDER BY id";
    // The lambda captures nothing, as it must to convert to the plain function pointer SQLite
    // takes. The connection therefore arrives as user data, and the query text is written out
    // again inside.
    auto depth = [](sqlite3_context* context, int, sqlite3_value** arguments) {
        auto* self = static_cast<Sqlite*>(sqlite3_user_data(context));
        const sqlite3_int64 level = sqlite3_value_int64(arguments[0]);
        sqlite3_int64 rows = 0;
        // Level 0 ends the recursion; each higher level runs the same text one level lower while
        // its own statement is still stepping.
        if (level > 0) {
            rows = static_cast<sqlite3_int64>(
                self->query("SELECT depth(?) AS d, id FROM t ORDER BY id", {Json::Int64(level - 1)})
                    .size());
            self->forgetStatements();  // also while the outer statements still step
        }
        // Puts the level and the inner row count into one number: level 0 gives 0, level 1 gives
        // 100 + 2 = 102 and level 2 gives 202.
        sqlite3_result_int64(context, level * 100 + rows);
    };
    ASSERT_EQ(sqlite3_create_function(database.handle(), "depth", 1, SQLITE_UTF8, &database, depth,
                                      nullptr, nullptr),
              SQLITE_OK);
    database.execute("INSERT INTO t(id) VALUES(1)", {});
    database.execute("INSERT INTO t(id) VALUES(2)", {});
    const Json::Value rows = database.query(nested, {2});
    ASSERT_EQ(rows.size(), 2u);
    // 202 means that the outermost call saw both rows of the query below it, so the nested uses
    // did not disturb each other.
    EXPECT_EQ(rows[0]["d"], 202);
    EXPECT_EQ(rows[1]["id"], 2);
    EXPECT_EQ(database.query(nested, {0})[1]["d"], 0);
    expectNoOpenStatements();
    // Several statements with this text were in use at once during the recursion; the extra ones
    // must have been finalised when given back, leaving a single copy.
    EXPECT_EQ(statementTexts().count(nested), 1u);
}

// A repository whose rollback fails, for the guard's destructor.
struct FailingRollback : fixtures::OtherRepository {
    void rollback() override { throw std::runtime_error("rollback failed"); }
    int commits = 0;
    // Counts the calls so that the test can tell whether the guard passed its commit on.
    void commit() override { ++commits; }
};

TEST(TransactionGuard, AFailingRollbackNeitherEndsTheProgramNorHidesTheFirstError) {
    FailingRollback repository;
    // Left without commit: the rollback's exception stays inside the destructor.
    EXPECT_NO_THROW({ Transaction transaction(repository); });
    // Left by an exception: that exception is the one the caller sees.
    EXPECT_EQ(errorOf([&] {
                  Transaction transaction(repository);
                  throw Error(errors::busy);
              }),
              (std::pair<std::string, int>("busy", 503)));
    // After a commit nothing is rolled back.
    {
        Transaction transaction(repository);
        transaction.commit();
    }
    EXPECT_EQ(repository.commits, 1);
}

TEST_F(SqliteTest, RunExecutesAWholeScriptThroughTheMapping) {
    database.run("CREATE TABLE s (v UNIQUE); INSERT INTO s VALUES(1); INSERT INTO s VALUES(2);");
    EXPECT_EQ(database.query("SELECT count(*) AS n FROM s", {})[0]["n"], 2);
    // 3 is new and 1 is a duplicate, so the error comes from the second statement; a failure in
    // the middle of a script must be mapped like one at its start.
    EXPECT_EQ(errorOf([&] { database.run("INSERT INTO s VALUES(3); INSERT INTO s VALUES(1);"); }),
              (std::pair<std::string, int>("constraint", 409)));
    EXPECT_EQ(runtimeErrorOf([&] { database.run("CREATE TABLE"); }), "SQLite operation failed (1)");
}

TEST(SqliteConnectionTest, EveryConnectionEnforcesForeignKeys) {
    Sqlite database(":memory:");
    // SQLite keeps this setting per connection and not in the file, so it has to be turned on each
    // time a database is opened.
    EXPECT_EQ(database.query("PRAGMA foreign_keys", {})[0]["foreign_keys"], 1);
}

// The name collation is there on every connection, under its fixed name, and orders as
// ztl::compareNames does: by the folded text, then by the bytes.
TEST(SqliteConnectionTest, EveryConnectionOrdersNamesAsPeopleExpect) {
    Sqlite database(":memory:");
    database.execute("CREATE TABLE names (id INTEGER PRIMARY KEY, name TEXT)", {});
    const std::vector<std::string> ordered = {"Apfel",
                                              "apfel",
                                              "\xC3\x84pfel",
                                              "\xC3\x84rzte",
                                              "dm Drogerie",
                                              "\xC3\xA9t\xC3\xA9",
                                              "Stra\xC3\x9F"
                                              "e",
                                              "Strasser",
                                              "Wochenmarkt",
                                              "Zoo"};
    // Inserted back to front, so that neither the ids nor the bytes give the expected order.
    for (auto name = ordered.rbegin(); name != ordered.rend(); ++name)
        database.execute("INSERT INTO names(name) VALUES(?)", {Json::Value(*name)});
    std::string sql = std::string("SELECT name FROM names ORDER BY name COLLATE ") + nameCollation;
    std::vector<std::string> got;
    for (const Json::Value& row : database.query(sql, {})) got.push_back(row["name"].asString());
    EXPECT_EQ(got, ordered);

    // Only identical texts are equal, so DISTINCT and comparisons keep every spelling apart.
    EXPECT_EQ(database.query("SELECT COUNT(DISTINCT name COLLATE " + std::string(nameCollation) +
                                 ") AS n FROM names",
                             {})[0]["n"],
              10);
    EXPECT_EQ(database.query(
                  "SELECT 'apfel' = 'Apfel' COLLATE " + std::string(nameCollation) + " AS same",
                  {})[0]["same"],
              0);
}

// ztl_sum adds amounts as a person does by hand: the rounding that plain addition of doubles
// leaves (7.67 + 33.34 + 8.99 is 50.00000000000001 there) is kept aside and added back, in
// the aggregate and in a window alike; otherwise it answers as SUM does.
TEST(SqliteConnectionTest, EveryConnectionSumsAmountsWithoutLosingCents) {
    Sqlite database(":memory:");
    database.execute("CREATE TABLE amounts (id INTEGER PRIMARY KEY, grp INTEGER, amount)", {});
    struct Case {
        const char* what;
        std::vector<Json::Value> amounts;
        Json::Value expected;
    };
    std::vector<Case> cases = {
        {"a receipt meeting a budget of 50", {7.67, 33.34, 8.99}, 50.0},
        {"ten times ten cents", std::vector<Json::Value>(10, 0.1), 1.0},
        {"a large amount does not swallow the cents", {1e12, 0.01, -1e12}, 0.01},
        {"whole numbers stay whole", {Json::Int64(5), Json::Int64(-2)}, Json::Int64(3)},
        {"no number is NULL", {Json::Value()}, Json::Value()},
        {"text that is no number counts as nothing", {Json::Value("x"), 2.5}, 2.5},
    };
    std::int64_t group = 0;
    for (const Case& c : cases) {
        ++group;
        for (const Json::Value& amount : c.amounts)
            database.execute("INSERT INTO amounts(grp,amount) VALUES(?,?)",
                             {Json::Int64(group), amount});
        const Json::Value got = database.query(
            "SELECT " + std::string(sumFunction) + "(amount) AS s FROM amounts WHERE grp=?",
            {Json::Int64(group)})[0]["s"];
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(got.type(), c.expected.type()) << c.what;
    }

    // As a running sum, and with a frame whose start moves so that rows are taken back out:
    // over 10^12, 0.01 and -10^12 the running sum ends at 0.01 (plain addition: 0.009765625),
    // the sum of each row and the one before it is 10^12, 10^12 + 0.01 and -10^12 + 0.01.
    const std::string running =
        "SELECT " + std::string(sumFunction) + "(amount) OVER (ORDER BY id) AS upto," +
        sumFunction + "(amount) OVER (ORDER BY id ROWS 1 PRECEDING) AS pair FROM amounts " +
        "WHERE grp=3 ORDER BY id";
    const Json::Value rows = database.query(running, {});
    ASSERT_EQ(rows.size(), 3u);
    const std::int64_t uptoCents[] = {100000000000000, 100000000000001, 1};
    const std::int64_t pairCents[] = {100000000000000, 100000000000001, -99999999999999};
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(std::llround(rows[i]["upto"].asDouble() * 100), uptoCents[i]) << i;
        EXPECT_EQ(std::llround(rows[i]["pair"].asDouble() * 100), pairCents[i]) << i;
    }
    EXPECT_EQ(rows[2]["upto"].asDouble(), 0.01);
}

TEST(SqliteConnectionTest, OpenDatabaseCreatesMissingDirectories) {
    fixtures::TemporaryDirectory directory;
    const std::filesystem::path file = directory / "a/b/c/ledger.sqlite";
    auto repository = openDatabase(file);
    // SQLite may put off creating the file until it is first needed, so a table is written before
    // the file is looked for.
    repository->execute("CREATE TABLE t (v)", {});
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    // A cast to a reference throws std::bad_cast if the object is of another class, so this
    // confirms which implementation openDatabase returns.
    EXPECT_NO_THROW(dynamic_cast<Sqlite&>(*repository));
}

// The ledger holds password hashes and every booking: whatever the mask, the folders made
// for it and each file SQLite keeps beside it are the owner's alone.
TEST(SqliteConnectionTest, ALedgerAndItsJournalsAreTheOwnersAloneWhateverTheMask) {
    fixtures::TemporaryDirectory directory;
    const std::filesystem::path file = directory / "data/ledgers/zentally.sqlite";
    for (const unsigned mask : {0000u, 0022u, 0277u}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(directory / "data");
        const fixtures::FileMask permissive(mask);
        auto repository = openDatabase(file);
        EXPECT_EQ(fixtures::accessOf(directory / "data"), "700");
        EXPECT_EQ(fixtures::accessOf(directory / "data/ledgers"), "700");
        EXPECT_EQ(fixtures::accessOf(file), "600");

        repository->execute("CREATE TABLE t (v)", {});
        repository->begin();
        repository->execute("INSERT INTO t VALUES(1)", {});
        EXPECT_EQ(fixtures::accessOf(file.string() + "-journal"), "600");
        repository->commit();

        repository->query("PRAGMA journal_mode=WAL", {});
        repository->execute("INSERT INTO t VALUES(2)", {});
        EXPECT_EQ(fixtures::accessOf(file.string() + "-wal"), "600");
        EXPECT_EQ(fixtures::accessOf(file.string() + "-shm"), "600");
        // A second connection, as a restore opens beside the application's, changes nothing.
        Sqlite second(file);
        EXPECT_EQ(second.query("SELECT count(*) AS n FROM t", {})[0]["n"], 2);
        EXPECT_EQ(fixtures::accessOf(file), "600");
    }
}

TEST(SqliteConnectionTest, AnExistingLedgerAndFolderKeepTheirAccess) {
    fixtures::TemporaryDirectory directory;
    const std::filesystem::path file = directory / "shared/zentally.sqlite";
    std::filesystem::create_directory(directory / "shared");
    std::filesystem::permissions(directory / "shared", std::filesystem::perms(0750));
    Sqlite(file).execute("CREATE TABLE t (v)", {});
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    auto repository = openDatabase(file);
    EXPECT_EQ(repository->query("SELECT count(*) AS n FROM t", {})[0]["n"], 0);
    EXPECT_EQ(fixtures::accessOf(directory / "shared"), "750");
    EXPECT_EQ(fixtures::accessOf(file), "640");
}

TEST(SqliteConnectionTest, OpeningADirectoryFails) {
    fixtures::TemporaryDirectory directory;
    // 14 is SQLITE_CANTOPEN, the code for a database file that can't be opened.
    EXPECT_EQ(runtimeErrorOf([&] { Sqlite database(directory.path()); }),
              "SQLite operation failed (14)");
}

TEST(SqliteConnectionTest, AnotherWriterBeyondTheTimeoutIsBusy) {
    fixtures::TemporaryDirectory directory;
    Sqlite first(directory / "ledger.sqlite");
    Sqlite second(directory / "ledger.sqlite");
    first.execute("CREATE TABLE t (v)", {});
    first.begin();
    first.execute("INSERT INTO t VALUES(1)", {});
    // The error must come from begin itself, so begin has to claim the write lock at once; a
    // deferred BEGIN would succeed and fail only at the first write. The call waits out the busy
    // timeout, which makes this test take several seconds.
    EXPECT_EQ(errorOf([&] { second.begin(); }), (std::pair<std::string, int>("busy", 503)));
    // The commit releases the write lock, so the second connection's next begin succeeds.
    first.commit();
    second.begin();
    second.execute("INSERT INTO t VALUES(2)", {});
    second.commit();
    EXPECT_EQ(first.query("SELECT count(*) AS n FROM t", {})[0]["n"], 2);
}

// Two connections on one file, as the server and another program hold it: only the other's
// commits move the data version, and what the server keeps of the file's tables follows
// the other's changes to them.
TEST(SqliteConnectionTest, TheDataVersionMovesForTheCommitsOfOtherConnectionsOnly) {
    fixtures::TemporaryDirectory directory;
    Sqlite server(directory / "ledger.sqlite");
    Sqlite other(directory / "ledger.sqlite");
    server.execute("CREATE TABLE t (v)", {});
    const struct {
        const char* change;
        std::function<void()> make;
        bool moves;
    } cases[] = {
        {"an own statement", [&] { server.execute("INSERT INTO t VALUES(1)", {}); }, false},
        {"an own transaction",
         [&] {
             Transaction transaction(server);
             server.execute("INSERT INTO t VALUES(2)", {});
             transaction.commit();
         },
         false},
        {"the other's read", [&] { other.query("SELECT * FROM t", {}); }, false},
        {"the other's statement", [&] { other.execute("INSERT INTO t VALUES(3)", {}); }, true},
        {"the other's transaction rolled back",
         [&] {
             Transaction transaction(other);
             other.execute("INSERT INTO t VALUES(4)", {});
         },
         false},
        {"the other's transaction",
         [&] {
             Transaction transaction(other);
             other.execute("UPDATE t SET v=v+10", {});
             transaction.commit();
         },
         true},
        {"the other's new column", [&] { other.execute("ALTER TABLE t ADD COLUMN w", {}); }, true},
    };
    for (const auto& each : cases) {
        const std::int64_t before = server.dataVersion();
        each.make();
        EXPECT_EQ(server.dataVersion() != before, each.moves) << each.change;
    }

    // The server described the tables before the other changed them, and again after.
    EXPECT_EQ(server.tableColumns("t").size(), 2u);
    other.execute("ALTER TABLE t ADD COLUMN x REFERENCES t(rowid)", {});
    EXPECT_EQ(server.tableColumns("t").size(), 3u);
    EXPECT_EQ(server.foreignKeys("t").size(), 1u);
    other.execute("CREATE TABLE u (id INTEGER PRIMARY KEY, t REFERENCES t(v))", {});
    EXPECT_EQ(server.foreignKeys("u").size(), 1u);
    other.run("DROP TABLE u; CREATE TABLE u (id INTEGER PRIMARY KEY);");
    EXPECT_EQ(server.foreignKeys("u").size(), 0u);
}

TEST(SqliteConnectionTest, OnlineCopyHoldsTheWholeDatabase) {
    fixtures::TemporaryDirectory directory;
    Sqlite source(directory / "source.sqlite");
    source.run("CREATE TABLE t (v); INSERT INTO t VALUES('kept');");
    {
        // The inner block closes the target's connection, so the check below reads what reached
        // the file and not what that connection still held.
        Sqlite target(directory / "target.sqlite");
        source.copyTo(target);
    }
    Sqlite copy(directory / "target.sqlite");
    EXPECT_EQ(copy.query("SELECT v FROM t", {})[0]["v"], "kept");
}

}  // namespace
}  // namespace ztl
