#pragma once
// The report's rows written out as files: a CSV file for spreadsheets and an XML
// document. The rows come from an ExportDataSet, the report's statement run anew with
// the values that Start bound, on the calling thread's connection: an export's worker
// reads on a connection of its own thread, never through the window's model.
//
// Column kinds come from the database layer (qor::vcl::resultColumns). Dates and times
// are written in the system's formats, as the parameter editors show them.

#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/models.h"
#include "qor/xml/node.h"

// The rows of one run of a statement, read forward once. The statement runs when its
// fields or rows are first asked for, so that an export opens its file before it
// reads.
class ExportDataSet {
public:
    ExportDataSet(qor::STRING databaseName, qor::STRING sql, std::vector<qor::vcl::NamedValue> values);

    // Runs the statement with the values when it has not run yet; the database
    // layer's errors.
    const std::vector<qor::vcl::ResultColumn>& fields();
    // A number no other data set of the process had: the progress count knows a new
    // export by it, where an address could come again.
    std::uint64_t serial() const { return serialNumber; }
    // Moves to the next row (the first at the first call); false after the last.
    bool next();
    QVariant value(int field) const { return rows->value(field); }

private:
    qor::STRING databaseName;
    qor::STRING sql;
    std::vector<qor::vcl::NamedValue> values;
    std::optional<qor::vcl::ResultRows> rows;
    std::uint64_t serialNumber;
};

// The error that a field of a kind the CSV file has no form for raises.
constexpr const char* unknownTypeText = "Unbekannter Typ";

// One CSV text value: in double quotes; a double quote doubled, an apostrophe and a
// backslash preceded by a backslash, a carriage return dropped.
qor::STRING csvQuote(const qor::STRING& text);

// Asked after every row with the data set; true stops the export after that row.
using ExportProgress = std::function<bool(ExportDataSet& dataSet)>;

// Writes the data set as CSV into the file (made anew): the lower-cased field names,
// then a line per row, fields separated by ',', lines ended by "\n"; texts in UTF-8
// when utf8, else in the ANSI form. A NULL writes nothing; integers are written whole,
// floating-point values with six decimals. OpenWriteError or WriteError when the file
// cannot be written; LibraryException "Unbekannter Typ" at a field of binary or other
// kind, the rows before it staying in the file.
void exportDataSetCsv(ExportDataSet& dataSet, const qor::STRING& fileName, bool utf8, const ExportProgress& progress);

// A name that XML takes: each character that cannot stand in a name becomes '_', and
// '_' goes before a first character that cannot start one; "_" for an empty name.
qor::STRING xmlName(const QString& name);

// The element of the data set's current row: one attribute per field (the name in
// lower case made an XML name), in field order; a memo field a child element holding
// its text as one CDATA section. The caller owns it.
qor::xml::Any* recordToXml(ExportDataSet& dataSet, const qor::STRING& recordName, int precision);
// The element of all rows from the current position on, each by recordToXml.
qor::xml::Any* dataSetToXml(ExportDataSet& dataSet, const qor::STRING& tableName, const qor::STRING& recordName,
                            int precision);

// Writes the data set as export.xml holds it into the file, opened (made anew) first:
// the writer's header, the document type of the table element, the rows by
// dataSetToXml with two decimals. OpenWriteError or WriteError.
void exportDataSetXml(ExportDataSet& dataSet, const qor::STRING& fileName, const qor::STRING& tableName,
                      const qor::STRING& recordName);
