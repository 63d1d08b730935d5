#pragma once
// TqvrViewerForm: the report viewer's window. It runs one report definition against a
// database alias: the command line names the login and the report file, the
// definition's parameters become editors in the parameter box, and Start binds their
// values to the report's statement and shows its rows in the grid. The chart, printing
// and the exports stand on what it reads.
//
// A handler's failure is shown in the exception box (frond/exception_box.h) and the
// window stays; what a failing step would have done after it is not done.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Source/qvrViewer/parameter_gui.h"
#include "Source/qvrViewer/report_chart.h"
#include "Source/qvrViewer/report_definition.h"
#include "qor/array.h"
#include "qor/string.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/xml/node.h"

class QChart;
class QChartView;
class QFrame;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class StatusThread;
class TStatusForm;

// The exit status of a viewer started without a usable report (-1 of the original).
constexpr int badReportStatus = 255;

class TqvrViewerForm : public QWidget {
public:
    static constexpr const char* applicationTitle = "QVR Report Viewer";
    static constexpr const char* errorCaption = "Error";
    static constexpr const char* noReportText = "There is no SQL-Report defined";
    static constexpr const char* badReportText = "There is bad SQL-Report defined";
    static constexpr const char* noStatementText = "There is no SQL-Statement defined";
    static constexpr const char* hintText =
        "Please enter the parameter values and click on \"Start\" to start the query";
    static constexpr const char* closeQueryFailed = "Close Query Failed\n";
    static constexpr const char* closeDatabaseFailed = "Close Database Failed\n";
    static constexpr const char* closeSessionFailed = "Close Session Failed\n";
    // The name of the report's database connection.
    static constexpr const char* databaseName = "theDatabase";
    static constexpr const char* defaultTableName = "data";
    static constexpr const char* defaultRecordName = "entry";
    static constexpr const char* saveChartTitle = "Save Chart";
    static constexpr const char* bitmapFilter = "Bitmaps (*.bmp)";
    static constexpr const char* pdfFilter = "PDF (*.pdf)";
    static constexpr const char* csvFileName = "export.csv";
    static constexpr const char* xmlFileName = "export.xml";
    // The grid keeps this much of its width beside the columns it fits.
    static constexpr int gridMargin = 50;
    static constexpr int designedWidth = 709;
    static constexpr int designedHeight = 442;

    // arguments: the program's arguments after its name.
    explicit TqvrViewerForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TqvrViewerForm() override;

    QScrollArea* ScrollBoxParams;
    QWidget* ParamsBox; // the scroll box's content: the rows' controls live here
    QFrame* Panel1;
    QPushButton* ButtonStart;
    QPushButton* ButtonCSVexport;
    QPushButton* ButtonXMLexport;
    QLabel* LabelVersion;
    QLabel* Label2;
    QTabWidget* PageControl;
    QWidget* TabSheetTable;
    QTableView* DBGridMain;
    QWidget* TabSheetChart;
    QChart* chart;
    QChartView* Chart;
    QMenu* PopupMenu;
    qor::vcl::Database DatabaseMain;
    QSqlQueryModel* QueryMain;
    QSqlQueryModel* QueryParam;

    qor::Array<ParameterGui> paramGuis;
    std::vector<qor::xml::Element*> paramElements;
    qor::xml::Element* chartElement = nullptr;
    qor::STRING userName;
    qor::STRING password;
    qor::STRING reportTitle;
    qor::STRING tableName;
    qor::STRING recordName;
    qor::xml::Element* reportElement = nullptr;
    qor::Array<int> columnWidths;

    // The chart's series, made from the data elements in document order.
    std::unique_ptr<ReportChart> reportChart;
    // The report's statement; empty when it has none.
    qor::STRING statement;
    bool hasStatement = false;
    // The private folder the exports write into.
    qor::STRING privateFolder;
    // The values the last Start bound to the statement: what an export runs it with.
    std::vector<qor::vcl::NamedValue> boundValues;
    // Ends the program with a status; the tests' own records it.
    std::function<void(int)> endProgram;
    // The progress window the exports run under; null: one of the window's own.
    TStatusForm* statusForm = nullptr;
    // Shows the print dialog for the printer: true when it was confirmed. Empty: the
    // standard dialog; tests script their own.
    std::function<bool(QPrinter& printer)> printDialog;

    void FormCreate();
    void FormShow();
    void FormClose();
    void DatabaseMainLogin();
    void loadReport(qor::xml::Element& report);
    void ButtonStartClick();
    void QueryMainAfterOpen();
    void PrintClick();
    void SaveClick();
    void DBGridMainDblClick();
    void ButtonCSVexportClick();
    void ButtonXMLexportClick();

    // The widths of a first result's columns in a grid of that width: with A the
    // width less gridMargin, the columns at least A wide share what the narrower ones
    // leave of A, each at least A / 2.
    static std::vector<int> fittedColumnWidths(const std::vector<int>& widths, int gridWidth);

    // One step of the closing and the line that its failure adds to the message.
    struct CloseStep {
        const char* failureLine;
        std::function<void()> close;
    };
    // Runs every step, each on its own; the lines of those that failed, in order.
    static QString closeEach(const std::vector<CloseStep>& steps);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the connection (with the login) when it is not open yet, then the report's
    // statement with the values into the grid.
    void openQueryMain(const std::vector<qor::vcl::NamedValue>& values);
    void openConnection();
    ListRows runListQuery(const qor::STRING& sql);
    void showError(const char* text);
    // Where an export writes: the private folder, else TEMP, else the current folder.
    qor::STRING exportFileName(const char* name) const;
    // Runs Start first when the query is not open or the report has parameters.
    void prepareExport();
    void runExport(StatusThread* job);
    TStatusForm& progressWindow();

    std::unique_ptr<TStatusForm> ownStatusForm;
    bool queryOpen = false;

    QStringList commandLine;
    std::unique_ptr<qor::xml::Document> document;
    int captionColumn = 0; // the editors' left edge once all rows exist
    bool shown = false;
    bool closed = false;
};
