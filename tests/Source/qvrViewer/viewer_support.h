#pragma once
// What the report viewer's tests share: a database under the alias LEDRA (SQLite, or
// the private PostgreSQL cluster) holding a table of six items, report definitions
// written into the test's folder, the boxes the viewer shows, and a window started on
// a definition as the command line names it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "Source/qvrViewer/qvr_viewer_form.h"
#include "frond/dialogs.h"
#include "tests/qor/support.h"
#include "tests/support/test_databases.h"

namespace qvr_test {

using qor_test::Engine;

// The items: ids 1 to 6 with a name, a price, a day, a time of day, a time stamp and a
// flag. The days are texts on SQLite and dates on PostgreSQL.
inline void makeItems(const QSqlDatabase& connection, Engine engine)
{
    const bool postgres = engine == Engine::postgres;
    const std::string create = std::string("CREATE TABLE items (id INTEGER, name VARCHAR(40), price ") +
                               (postgres ? "DOUBLE PRECISION" : "DOUBLE") + ", day DATE, at TIME, stamp TIMESTAMP, flag VARCHAR(5))";
    qor_test::execute(connection, {create.c_str()});
    qor_test::execute(connection,
                      {"INSERT INTO items VALUES (1, 'apple', 1.5, '2024-01-05', '08:30:00', '2024-01-05T08:30:00.000', 'yes')",
                       "INSERT INTO items VALUES (2, 'pear', 3.5, '2024-02-10', '12:00:00', '2024-02-10T12:00:00.000', 'no')",
                       "INSERT INTO items VALUES (3, 'plum', 4.25, '2024-03-15', '17:45:00', '2024-03-15T17:45:00.000', 'yes')",
                       "INSERT INTO items VALUES (12, 'fig', 12.0, '2024-12-24', '23:59:00', '2024-12-24T23:59:00.000', 'no')",
                       "INSERT INTO items VALUES (20, 'kiwi', 20.0, '2025-06-01', '06:00:00', '2025-06-01T06:00:00.000', 'yes')",
                       "INSERT INTO items VALUES (21, 'lime', 0.75, '2025-07-04', '09:15:00', '2025-07-04T09:15:00.000', 'no')"});
}

// A box the viewer showed.
struct ShownBox {
    std::string text;
    std::string caption;
    frond::BoxIcon icon;
};

// The test's database under LEDRA, its report files, and the boxes shown meanwhile
// (each answered OK).
class ReportFixture {
public:
    explicit ReportFixture(Engine engine = Engine::sqlite) : engine(engine)
    {
        const qor::vcl::DBconnector connector = databases.add("LEDRA", engine);
        qor_test::Connection opened(connector.connect(false));
        makeItems(opened.db, engine);
    }

    // Writes the definition as a file of the folder; its path.
    std::string writeReport(const std::string& name, const std::string& text) const
    {
        const std::string path = folder / name;
        qor_test::writeBytes(path, text);
        return path;
    }

    // A window on the words, shown; the end of the program it asks for is recorded.
    std::unique_ptr<TqvrViewerForm> open(const QStringList& words)
    {
        auto form = std::make_unique<TqvrViewerForm>(words);
        form->endProgram = [this](int status) { endStatus = status; };
        form->show();
        QApplication::processEvents();
        return form;
    }
    std::unique_ptr<TqvrViewerForm> openReport(const std::string& text, const char* login = "LEDRA")
    {
        return open({QString::fromUtf8(login), QString::fromStdString(writeReport("report.qvr", text))});
    }

    // The texts of the boxes shown, in order.
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownBox& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    Engine engine;
    qor_test::TestDatabases databases;
    qor_test::TempFolder folder;
    std::vector<ShownBox> boxes;
    int endStatus = -1; // none asked for
    frond::MessageBoxHandlerInstaller recorder{[this](const frond::MessageBoxRequest& request) {
        boxes.push_back({request.text.toStdString(), request.caption.toStdString(), request.icon});
        return frond::mrOk;
    }};
};

// The rows of the model, each its cells as texts joined by '|'.
inline std::vector<std::string> rowsOf(const QSqlQueryModel& model)
{
    std::vector<std::string> rows;
    QSqlQueryModel& fetching = const_cast<QSqlQueryModel&>(model);
    while (fetching.canFetchMore())
        fetching.fetchMore();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.data(model.index(row, column)).toString());
        rows.push_back(cells.join(QLatin1Char('|')).toStdString());
    }
    return rows;
}

// A definition of the statement and the param elements.
inline std::string reportWith(const std::string& sql, const std::string& params, const std::string& attributes = "")
{
    return "<?xml version=\"1.0\"?>\n<sql_report" + attributes + "><query><sql>" + sql + "</sql><params>" + params +
           "</params></query></sql_report>\n";
}

} // namespace qvr_test
