#pragma once
// The live-schema fixture: two related tables and one with a dotted name, made by
// hand-written SQL on SQLite or on the private PostgreSQL cluster, and the records
// its schema reads as. PARENT holds every column type, a rowid or serial key,
// a unique and a descending index; CHILD a composite primary key, a plain index and
// a foreign key to PARENT.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor/vcl/db_connector.h"
#include "vcl_support.h"

namespace qor_test {

// The same statements for both, but SQLite's BLOB and PostgreSQL's BYTEA. The
// dropped column leaves a gap in PostgreSQL's column numbers of CHILD, which
// field positions must close.
inline void createFixture(const QSqlDatabase& connection, Engine engine)
{
    const bool postgres = engine == Engine::postgres;
    execute(connection, {
        postgres ? "CREATE TABLE PARENT (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, NOTE TEXT, DATA BYTEA, "
                   "SMALL SMALLINT, RATIO FLOAT, SCORE REAL, WEIGHT DOUBLE PRECISION, STAMP TIMESTAMP, BIG BIGINT, "
                   "PRICE NUMERIC(10,2))"
                 : "CREATE TABLE PARENT (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, NOTE TEXT, DATA BLOB, "
                   "SMALL SMALLINT, RATIO FLOAT, SCORE REAL, WEIGHT DOUBLE PRECISION, STAMP TIMESTAMP, BIG BIGINT, "
                   "PRICE NUMERIC(10,2))",
        "CREATE UNIQUE INDEX PARENT_NAME_IDX ON PARENT (NAME)",
        "CREATE INDEX BY_STAMP ON PARENT (STAMP DESC, SMALL DESC)",
        "CREATE TABLE CHILD (PARENT_ID INTEGER NOT NULL, GONE INTEGER, POS SMALLINT NOT NULL, LABEL VARCHAR(10), "
        "CONSTRAINT CHILD_PARENT_FK FOREIGN KEY (PARENT_ID) REFERENCES PARENT (ID), PRIMARY KEY (PARENT_ID, POS))",
        "ALTER TABLE CHILD DROP COLUMN GONE",
        "CREATE INDEX CHILD_LABEL ON CHILD (LABEL)",
        "CREATE TABLE \"ODD.NAME\" (X INTEGER)",
    });
}

// What the fixture reads as. The SQLite form keeps the names as written; PostgreSQL
// folds them to lower case and names the primary keys itself.
inline void expectedFixture(DatabaseSchema& schema, Engine engine)
{
    using namespace qor::vcl;
    const bool postgres = engine == Engine::postgres;
    auto name = [postgres](const char* text) { return postgres ? STRING(text).lowerCaseCopy() : STRING(text); };
    const char* type = postgres ? "QPSQL" : "QSQLITE";

    TableSchema& parent = schema.findOrCreateTable(name("PARENT"));
    parent.tableType = type;
    fillTable(parent,
              {field(1, "ID", fieldTypeInt32), field(2, "NAME", fieldTypeString, 0, 40),
               field(3, "NOTE", fieldTypeBlob, blobSubTypeMemo), field(4, "DATA", fieldTypeBlob, blobSubTypeBinary),
               field(5, "SMALL", fieldTypeInt16), field(6, "RATIO", fieldTypeFloat), field(7, "SCORE", fieldTypeFloat),
               field(8, "WEIGHT", fieldTypeFloat), field(9, "STAMP", fieldTypeTimeStamp), field(10, "BIG", fieldTypeInt64),
               field(11, "PRICE", fieldTypeUnknown)},
              {indexDesc(postgres ? "parent_pkey" : "", primaryKey, {1}), indexDesc("BY_STAMP", descendingKey, {9, 5}),
               indexDesc("PARENT_NAME_IDX", uniqueKey, {2})},
              {required(1), required(2)},
              {reference("CHILD_PARENT_FK", referenceMaster, "CHILD", {{1, 1}})});

    TableSchema& child = schema.findOrCreateTable(name("CHILD"));
    child.tableType = type;
    fillTable(child,
              {field(1, "PARENT_ID", fieldTypeInt32), field(2, "POS", fieldTypeInt16),
               field(3, "LABEL", fieldTypeString, 0, 10)},
              {indexDesc(postgres ? "child_pkey" : "sqlite_autoindex_CHILD_1", primaryKey, {1, 2}),
               indexDesc("CHILD_LABEL", plainKey, {3})},
              {required(1), required(2)},
              {reference("CHILD_PARENT_FK", referenceDependent, "PARENT", {{1, 1}})});

    if (postgres) {
        for (uint32_t t = 0; t < schema.tables.size(); ++t) {
            TableSchema& table = schema.tables.elementAt(t);
            for (uint32_t i = 0; i < table.fields.size(); ++i)
                table.fields.elementAt(i).name = table.fields[i].name.lowerCaseCopy();
            for (uint32_t i = 0; i < table.indexes.size(); ++i)
                table.indexes.elementAt(i).name = table.indexes[i].name.lowerCaseCopy();
            for (uint32_t i = 0; i < table.references.size(); ++i) {
                table.references.elementAt(i).name = table.references[i].name.lowerCaseCopy();
                table.references.elementAt(i).referencedTable = table.references[i].referencedTable.lowerCaseCopy();
            }
        }
    }
}

// A test on the fixture, once per engine: the alias FIXTURE names the fixture's
// database, and `live` is an open connection to it.
class FixtureTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        std::string aliases;
        if (GetParam() == Engine::postgres) {
            SKIP_WITHOUT_POSTGRES();
            postgres = std::make_unique<PostgresDatabase>();
            aliases = postgres->aliasGroup("FIXTURE");
        } else {
            aliases = "[FIXTURE]\ndriver=QSQLITE\ndatabase=" + environment.folder / "fixture.db" + "\n";
        }
        environment.writeAliases(aliases);
        qor::vcl::DBconnector connector;
        connector.aliasName = "FIXTURE";
        live = std::make_unique<Connection>(connector.connect(false));
        createFixture(live->db, GetParam());
    }

    void TearDown() override { live.reset(); }

    // The live file names of the two tables.
    std::string parentName() const { return GetParam() == Engine::postgres ? "parent" : "PARENT"; }
    std::string childName() const { return GetParam() == Engine::postgres ? "child" : "CHILD"; }

    AliasEnvironment environment;
    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<Connection> live;
};

} // namespace qor_test
