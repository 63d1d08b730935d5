#pragma once
// XSLT reports: a part of the tree turned into a page by a stylesheet kept in the
// company's XSLT folder. Below the XSLT root lies one folder per report-capable kind,
// named by the kind's name; the "text/xsl" file items in it are the reports offered
// on an item of that kind. The job exports the item's subtree (toXml with the largest
// depth limit: everything the user may see, in manual order), transforms it and
// writes "result.html" or "result.xml" into the private temporary folder.

#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item.h"

class StatusSink;

// The report-capable kinds, in the kind table's order; ends with -1.
extern const int reportKinds[];

bool isReportKind(int kind);

// Makes sure that the XSLT root exists and holds a folder named by the kind name of
// every report-capable kind whose factory is registered; makes only the missing ones.
// A folder that another client stored since it was looked up serves as made. The
// failures of getVolumeRoot and of storing a folder.
void createReportFolders();

// The stylesheets offered on the item: the file items of MIME type "text/xsl" in its
// kind's folder of the XSLT root, a multi-language document's translations among them
// at its place, in display order; none for another kind or a missing folder.
std::vector<qor::SharedObjectPointer<THE_FILE>> reportStylesheets(THE_ITEM& item);

// The name a stylesheet is offered by: its display name; for a translation the name of
// its local file (overview.xsl and _de give overview_de.xsl), which tells the
// translations of two documents apart.
qor::STRING reportStylesheetName(THE_FILE& stylesheet);

// The status title of the report's job and its steps.
constexpr const char* reportTitle = "Report";
constexpr const char* reportExporting = "Exporting";
constexpr const char* reportTransforming = "Transforming";
constexpr const char* reportWriting = "Writing";

// What a report wrote.
struct ReportResult {
    qor::STRING path; // empty: a stop ended the job before the transform
    bool isXml = false;
};

// The report's job on the calling thread: exports the item, transforms the export with
// the stylesheet (its stored file checked against its checksum; imports and documents
// only from the repository), writes the result into the temporary folder
// (getTempDirectory) as "result.html" for HTML output, else "result.xml". Each step
// reported to the sink under reportTitle; a stop seen before the transform writes
// nothing. The stored file's BadChecksumError; TransformError ("XSLT Failed: ...") when
// the stylesheet does not compile or run; ItemError "No stylesheet: " and the name
// when it is no XSLT document, "Empty report: " and the name when the result is empty.
ReportResult runXsltReport(THE_ITEM& item, THE_FILE& stylesheet, StatusSink& sink);
