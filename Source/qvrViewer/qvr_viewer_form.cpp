/*
 * Runs one report for a user: it reads the report file named on the command line, builds an editor
 * for each parameter, runs the statement and shows the rows in a grid and, if the report defines
 * series, a chart. The constructor only builds the widgets; the first show event loads the report.
 * From there openQueryMain is the one way to a result, reached from loadReport when there are no
 * parameters and otherwise from Start. It records the bound values, which the exports take
 * together with the statement. Closing clears the models, closes the database and removes the
 * private folder.
 */
#include "Source/qvrViewer/qvr_viewer_form.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/qvrViewer/command_line.h"
#include "Source/qvrViewer/export_jobs.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/version_info.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/temp_dir.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"
#include "qor/xml/parser.h"

using qor::STRING;
using qor::xml::Element;
using qor::vcl::fromQString;
using qor::vcl::toQString;
using namespace report_format;

namespace {

constexpr int panelHeight = 41;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 25;
constexpr int buttonTop = 8;
// The buttons stand 80 pixels apart: 75 of width and a gap of 5, so the first ends at 83 and the
// second starts at 88.
constexpr int buttonLefts[] = {8, 88, 168};
// The tab's index in PageControl. It holds only as long as the constructor adds the table page
// first and the chart page second.
constexpr int chartPage = 1;
constexpr int privateFolderMode = 0700;

// The place is an index into buttonLefts, so 0 to 2. The panel is the button's parent and deletes
// it.
QPushButton* panelButton(QFrame* panel, const char* caption, int place)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), panel);
    button->setGeometry(buttonLefts[place], buttonTop, buttonWidth, buttonHeight);
    return button;
}

} // namespace

TqvrViewerForm::TqvrViewerForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), DatabaseMain(STRING(), databaseName), endProgram(frond::terminateApplication),
      commandLine(arguments)
{
    setWindowTitle(QString::fromLatin1(applicationTitle));
    resize(designedWidth, designedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ScrollBoxParams = new QScrollArea(this);
    ScrollBoxParams->setFrameShape(QFrame::NoFrame);
    ScrollBoxParams->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the box's width, but its minimum height, set in loadReport, still makes
    // it scroll when the rows need more than the box shows.
    ScrollBoxParams->setWidgetResizable(true);
    ParamsBox = new QWidget;
    ScrollBoxParams->setWidget(ParamsBox);
    ScrollBoxParams->setFixedHeight(parameter_box::boxHeight(0));
    ScrollBoxParams->installEventFilter(this);
    layout->addWidget(ScrollBoxParams);

    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(panelHeight);
    ButtonStart = panelButton(Panel1, "Start", 0);
    ButtonCSVexport = panelButton(Panel1, "CSV Export", 1);
    ButtonXMLexport = panelButton(Panel1, "XML Export", 2);
    // This layout holds only the stretch and the version label, which it pushes to the right edge.
    // The buttons are not in it and keep the geometry panelButton gave them.
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 8, 0);
    panelLayout->addStretch();
    LabelVersion = new QLabel(frond::ProgramVersionInfo(frond::programFilePath()).fileVersionText, Panel1);
    panelLayout->addWidget(LabelVersion);
    layout->addWidget(Panel1);

    Label2 = new QLabel(QString::fromLatin1(hintText), this);
    QFont hintFont = Label2->font();
    hintFont.setBold(true);
    hintFont.setUnderline(true);
    Label2->setFont(hintFont);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Label2, 1);

    PageControl = new QTabWidget(this);
    TabSheetTable = new QWidget;
    DBGridMain = new QTableView(TabSheetTable);
    auto* tableLayout = new QVBoxLayout(TabSheetTable);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(DBGridMain);
    TabSheetChart = new QWidget;
    chart = new QChart;
    Chart = new QChartView(chart, TabSheetChart);
    Chart->setRenderHint(QPainter::Antialiasing);
    auto* chartLayout = new QVBoxLayout(TabSheetChart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(Chart);
    // Holds a reference to the chart that the view owns. As a member it is destroyed before the
    // base class deletes the child widgets, so the chart outlives it.
    reportChart = std::make_unique<ReportChart>(*chart);
    PopupMenu = new QMenu(this);
    QAction* print = PopupMenu->addAction(QStringLiteral("Print..."));
    QAction* save = PopupMenu->addAction(QStringLiteral("Save..."));
    // Each handler runs inside runGuarded, because an exception must not travel out of a slot into
    // Qt's event loop.
    connect(print, &QAction::triggered, this, [this] { frond::runGuarded([this] { PrintClick(); }); });
    connect(save, &QAction::triggered, this, [this] { frond::runGuarded([this] { SaveClick(); }); });
    Chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& where) { PopupMenu->popup(Chart->mapToGlobal(where)); });
    PageControl->addTab(TabSheetTable, QStringLiteral("Table"));
    PageControl->addTab(TabSheetChart, QStringLiteral("Chart"));
    // Label2 and the page control have the same stretch and take turns in the same space: the hint
    // until the first result, the pages from then on.
    PageControl->hide();
    layout->addWidget(PageControl, 1);

    QueryMain = new QSqlQueryModel(this);
    QueryParam = new QSqlQueryModel(this);
    // The grid keeps this one model for its whole life. Each run clears and refills it, so it
    // never has to be set again.
    DBGridMain->setModel(QueryMain);

    connect(ButtonStart, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonStartClick(); }); });
    connect(ButtonCSVexport, &QPushButton::clicked, this,
            [this] { frond::runGuarded([this] { ButtonCSVexportClick(); }); });
    connect(ButtonXMLexport, &QPushButton::clicked, this,
            [this] { frond::runGuarded([this] { ButtonXMLexportClick(); }); });
    connect(DBGridMain, &QTableView::doubleClicked, this, [this] { frond::runGuarded([this] { DBGridMainDblClick(); }); });
    FormCreate();
}

TqvrViewerForm::~TqvrViewerForm()
{
    // FormClose sets the flag, so the steps are not run twice. The model is cleared before the
    // connection it reads from is closed, and closeEach swallows what a step throws, so nothing
    // from them leaves the destructor.
    if (!closed) {
        // Without a close (a report that could not be used): the same steps, quietly.
        closeEach({{closeQueryFailed, [this] { QueryMain->clear(); }},
                   {closeDatabaseFailed, [this] { DatabaseMain.close(); }}});
        QDir().rmdir(toQString(privateFolder));
    }
}

void TqvrViewerForm::FormCreate()
{
    // The process id keeps viewers that run at the same time apart: process 4711 gets a folder
    // whose name ends in QVR_VIEWER4711.
    privateFolder = qor::getPrivateTempFolder() + "/QVR_VIEWER" +
                    STRING(std::to_string(QCoreApplication::applicationPid()).c_str());
    qor::makeDirectoryWithMode(privateFolder, privateFolderMode); // an existing one is fine
}

void TqvrViewerForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The report is loaded once only. A second pass would append its parameter rows again, and
    // spontaneous events come from the window system, for example when a minimized window is
    // restored.
    if (shown || event->spontaneous())
        return;
    shown = true;
    frond::runGuarded([this] { FormShow(); });
}

void TqvrViewerForm::FormShow()
{
    // Disabled before anything can fail. loadReport enables them near its end, so an exception on
    // the way or a report without a statement leaves them disabled.
    for (QPushButton* button : {ButtonStart, ButtonCSVexport, ButtonXMLexport})
        button->setEnabled(false);
    PageControl->setTabVisible(chartPage, false);
    const QStringList words = commandWords(commandLine);
    Element* report = nullptr;
    // Exactly two words are accepted, the login and the report's path. With any other number
    // report stays null and the program ends below.
    if (words.size() == 2) {
        const ReportLogin login = splitLogin(fromQString(words[0]));
        userName = login.userName;
        password = login.password;
        const STRING path = fromQString(words[1]);
        // Opened first so that a missing file says so in the library's words.
        qor::openStreamForReading(path);
        qor::xml::Parser parser(path);
        // The document is kept in a member because reportElement, chartElement and paramElements
        // point into it; replacing it would leave them dangling.
        document = parser.readFile(false);
        // Only the alias goes to the connector here. The user name and password wait in members
        // until DatabaseMainLogin hands them over, just before the connection opens.
        DatabaseMain.connector.aliasName = login.alias;
        report = firstChild(*document, reportElementName);
    }
    // Reached with null for a wrong number of words or a document without the report element. An
    // exception from the steps above bypasses this and ends in showEvent's guard, which leaves the
    // window open.
    if (!report) {
        showError(badReportText);
        // endProgram can be replaced by a function that returns, so the return after it is needed
        // to keep the null report from being used.
        endProgram(badReportStatus);
        return;
    }
    reportElement = report;
    loadReport(*report);
}

void TqvrViewerForm::loadReport(Element& report)
{
    tableName = attribute(report, "table_name");
    if (tableName.isEmpty())
        tableName = defaultTableName;
    recordName = attribute(report, "record_name");
    if (recordName.isEmpty())
        recordName = defaultRecordName;
    reportTitle = attribute(report, "title");
    if (!reportTitle.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + toQString(reportTitle));

    // The chart is set up before the query is looked at: a report without parameters opens its
    // statement further down, and QueryMainAfterOpen then already needs the series.
    chartElement = firstChild(report, "chart");
    if (chartElement)
        reportChart->setUp(*chartElement, reportTitle);

    if (Element* query = firstChild(report, "query")) {
        if (Element* sql = firstChild(*query, "sql")) {
            statement = textOf(*sql);
            // Set by the presence of the sql element, whatever its text.
            hasStatement = true;
        }
        if (Element* params = firstChild(*query, "params")) {
            int longestCaption = parameter_box::shortestCaptionColumn;
            const auto listQuery = [this](const STRING& sql) { return runListQuery(sql); };
            for (Element* param : report_format::children(*params, "param")) {
                const STRING label = attribute(*param, "label");
                longestCaption = std::max(longestCaption, static_cast<int>(toQString(label).size()));
                const Element* list = firstChild(*param, "query");
                ParameterGui gui;
                // The row number is the count of rows built so far, so the first is 0. If create
                // throws, neither array gets an entry and loading stops.
                gui.create(*ParamsBox, label, attribute(*param, "value"), attribute(*param, "type"),
                           list ? textOf(*list) : STRING(), static_cast<int>(paramGuis.size()), listQuery);
                // Writing at the index equal to the size appends. paramGuis and paramElements grow
                // together, since ButtonStartClick pairs them by index. The stored copy points to
                // the same controls, which live in ParamsBox.
                paramGuis.elementAt(paramGuis.size()) = gui;
                paramElements.push_back(param);
            }
            // Known only after the last caption, which is why the rows are laid out after the
            // loop. A longest caption of 20 characters gives 160 pixels; 16 or fewer give 128.
            captionColumn = parameter_box::pixelsPerCaptionCharacter * longestCaption;
            const int rows = static_cast<int>(paramGuis.size());
            // Five rows need 22 * 5 + 16 = 126 pixels, just the height of the full box. A sixth
            // makes it 148, and the box scrolls.
            ParamsBox->setMinimumHeight(parameter_box::rowPitch * rows + 2 * parameter_box::firstRowTop);
            ScrollBoxParams->setFixedHeight(parameter_box::boxHeight(rows));
            layoutParameterGuis(paramGuis, *ScrollBoxParams, captionColumn);
        }
        // With nothing to enter the statement runs at once. This also covers a params element
        // without a param in it. If the run throws, the buttons below are never enabled.
        if (paramGuis.size() == 0) {
            ScrollBoxParams->hide();
            if (hasStatement)
                openQueryMain({});
        } else {
            ScrollBoxParams->show();
        }
    }

    if (!hasStatement) {
        showError(noStatementText);
        return;
    }
    for (QPushButton* button : {ButtonStart, ButtonCSVexport, ButtonXMLexport})
        button->setEnabled(true);
    PageControl->setTabVisible(chartPage, !reportChart->series.empty());
}

// Passed to ParameterGui::create as its source of list entries. All lists share QueryParam one
// after the other, so the rows are copied out as text and the model is cleared before returning.
ListRows TqvrViewerForm::runListQuery(const STRING& sql)
{
    openConnection();
    ListRows list;
    qor::vcl::fillQueryModel(*QueryParam, DatabaseMain.databaseName(), sql.getText(), {});
    // Read while the model still holds the result, as clear drops its columns along with the rows.
    list.firstColumnType = qor::vcl::columnType(*QueryParam, 0);
    // The first column is the value, the second the text to show; further columns are ignored. A
    // statement with one column gives entries with a single text.
    const int shown = std::min(QueryParam->columnCount(), 2);
    for (int row = 0; row < QueryParam->rowCount(); ++row) {
        std::vector<QString> entry;
        for (int column = 0; column < shown; ++column)
            entry.push_back(QueryParam->data(QueryParam->index(row, column)).toString());
        list.rows.push_back(std::move(entry));
    }
    QueryParam->clear();
    return list;
}

void TqvrViewerForm::ButtonStartClick()
{
    // The widths, including those the user has dragged, are taken before the model is cleared,
    // since its columns vanish with it. QueryMainAfterOpen puts them back.
    columnWidths.clear();
    if (QueryMain->columnCount() > 0)
        for (int column = 0; column < QueryMain->columnCount(); ++column)
            columnWidths.elementAt(columnWidths.size()) = DBGridMain->columnWidth(column);
    QueryMain->clear();
    // Stays false if a text below does not convert or the statement fails, so the next export runs
    // Start again instead of relying on the old result.
    queryOpen = false;
    std::vector<qor::vcl::NamedValue> values;
    for (std::size_t i = 0; i < paramElements.size(); ++i) {
        const ParameterGui& gui = paramGuis[static_cast<uint32_t>(i)];
        // A list parameter has the type word query, which says nothing about its values; the type
        // found from its statement's first column takes its place.
        STRING type = attribute(*paramElements[i], "type");
        if (type == "query")
            type = gui.valueType;
        // A type that binds nothing yields no value and the parameter is left out. A text that
        // does not convert throws, and the statement is not run at all.
        if (const std::optional<QVariant> value = boundValue(type, toQString(gui.getValue())))
            values.push_back({toQString(attribute(*paramElements[i], "name")), *value});
    }
    openQueryMain(values);
}

void TqvrViewerForm::openQueryMain(const std::vector<qor::vcl::NamedValue>& values)
{
    openConnection();
    qor::vcl::openQueryModel(*QueryMain, DatabaseMain.databaseName(), statement, values);
    // Recorded only once the statement has opened, so boundValues belongs to a run that worked. A
    // chart failure in QueryMainAfterOpen comes later and leaves the query marked as open.
    boundValues = values;
    queryOpen = true;
    QueryMainAfterOpen();
}

// For a grid 650 wide the room is 600. Widths 100 and 700 become 100 and 500. Widths 100, 700 and
// 900 would leave 250 for each wide column, so the floor of 300 applies; the total of 700 then
// exceeds the room and the grid scrolls sideways.
std::vector<int> TqvrViewerForm::fittedColumnWidths(const std::vector<int>& widths, int gridWidth)
{
    const int room = gridWidth - gridMargin;
    int narrow = 0;
    int wide = 0;
    for (const int width : widths) {
        if (width < room)
            narrow += width;
        else
            ++wide;
    }
    std::vector<int> fitted = widths;
    // Also keeps the division below from having a zero divisor.
    if (wide == 0)
        return fitted;
    const int share = std::max((room - narrow) / wide, room / 2);
    for (int& width : fitted)
        if (width >= room)
            width = share;
    return fitted;
}

void TqvrViewerForm::QueryMainAfterOpen()
{
    // The page control first, so that the grid has its width.
    Label2->hide();
    PageControl->show();
    // Applies the new geometry now instead of in a later layout pass, because the grid's width is
    // read a few lines below.
    if (layout())
        layout()->activate();
    const int columns = QueryMain->columnCount();
    // The number of columns alone decides whether the saved widths still fit. On the first run
    // none are saved, so the columns are sized to their contents and then fitted.
    if (static_cast<int>(columnWidths.size()) == columns) {
        for (int column = 0; column < columns; ++column)
            DBGridMain->setColumnWidth(column, columnWidths[static_cast<uint32_t>(column)]);
    } else {
        columnWidths.clear();
        DBGridMain->resizeColumnsToContents();
        std::vector<int> widths;
        for (int column = 0; column < columns; ++column)
            widths.push_back(DBGridMain->columnWidth(column));
        const std::vector<int> fitted = fittedColumnWidths(widths, DBGridMain->width());
        for (int column = 0; column < columns; ++column)
            DBGridMain->setColumnWidth(column, fitted[static_cast<std::size_t>(column)]);
    }

    if (!chartElement || reportChart->series.empty())
        return;
    // The model fetches large results in portions and rowCount counts only what has been fetched,
    // so without this loop the chart could miss the later rows.
    while (QueryMain->canFetchMore())
        QueryMain->fetchMore();
    const QSqlRecord fields = QueryMain->record();
    const STRING database = DatabaseMain.databaseName();
    // Columns are looked up by name for each point. A name the result lacks throws, by which time
    // the grid already shows the rows.
    reportChart->readPoints(QueryMain->rowCount(), [&](int row, const STRING& column) {
        const int field = fields.indexOf(toQString(column));
        if (field < 0)
            throw qor::vcl::DatabaseError(qor::vcl::DatabaseError::unknownField, database, column);
        return QueryMain->data(QueryMain->index(row, field));
    });
    // Back at the first row, so that the grid shows the result from its start.
    DBGridMain->scrollToTop();
    if (QueryMain->rowCount() > 0)
        DBGridMain->setCurrentIndex(QueryMain->index(0, 0));
}

void TqvrViewerForm::PrintClick()
{
    QPrinter printer;
    // A scripted printDialog replaces the standard one. The lambda in the other branch is called
    // on the spot, so both give a bool.
    const bool confirmed = printDialog ? printDialog(printer) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!confirmed)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw qor::LibraryException("Print Failed", fromQString(printer.printerName() + printer.outputFileName()));
    // Scales the chart into the page's printable area, measured in the printer's own pixels, and
    // keeps its proportions.
    Chart->render(&painter, printer.pageLayout().paintRectPixels(printer.resolution()));
    painter.end();
}

void TqvrViewerForm::SaveClick()
{
    frond::FileChooserOptions options{QString::fromLatin1(saveChartTitle),
                                   {QString::fromLatin1(bitmapFilter), QString::fromLatin1(pdfFilter)}, 1};
    QString chosen;
    if (!frond::selectSaveFile(this, QString(), QString(), chosen, options))
        return;
    const STRING path = fromQString(chosen);
    const QSize size = Chart->size();
    // The filter chosen in the dialog decides the format, not the file name's extension; 0 is the
    // bitmap filter, the first in the list.
    if (options.chosenFilter == 0) {
        QImage picture(size, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before the chart is drawn on it.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        Chart->render(&painter);
        painter.end();
        // Cleared so that the error below does not report a code left by some earlier call.
        errno = 0;
        if (!picture.save(chosen, "BMP"))
            throw qor::WriteError(path, errno);
        return;
    }
    QPdfWriter writer(chosen);
    writer.setResolution(Chart->logicalDpiX());
    // Makes the page exactly as large as the chart on screen: 800 pixels at 96 dpi become 600
    // points. With the same resolution and no margins, one chart pixel is one unit of the page.
    writer.setPageSize(QPageSize(QSizeF(size) * 72.0 / Chart->logicalDpiX(), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter;
    errno = 0;
    if (!painter.begin(&writer))
        throw qor::OpenWriteError(path, errno);
    Chart->render(&painter);
    painter.end();
}

void TqvrViewerForm::DBGridMainDblClick()
{
    const QModelIndex cell = DBGridMain->currentIndex();
    // There is no current cell when the result has no rows.
    if (!cell.isValid())
        return;
    frond::messageBox({QueryMain->data(cell).toString(),
                       QueryMain->headerData(cell.column(), Qt::Horizontal).toString(), frond::buttonOk,
                       frond::BoxIcon::none});
}

STRING TqvrViewerForm::exportFileName(const char* name) const
{
    STRING folder = privateFolder;
    if (folder.isEmpty()) {
        const char* temp = std::getenv("TEMP");
        folder = temp ? STRING(temp) : STRING(".");
    }
    return folder + "/" + name;
}

void TqvrViewerForm::prepareExport()
{
    // A report with parameters always runs again with the values the editors show.
    if (!queryOpen || !paramElements.empty())
        ButtonStartClick();
}

// Gives the same window on each call, which the CSV export needs: it passes the window to its job
// and runExport then starts the job in it. The viewer's own window is made on first use and kept
// for later exports.
TStatusForm& TqvrViewerForm::progressWindow()
{
    if (statusForm)
        return *statusForm;
    if (!ownStatusForm)
        ownStatusForm = std::make_unique<TStatusForm>();
    return *ownStatusForm;
}

void TqvrViewerForm::runExport(StatusThread* job)
{
    // The callers pass a newly made job and keep no pointer to it, so this reference holds it
    // until startJob returns or throws.
    const qor::SharedObjectPointer<StatusThread> held(job);
    // The exports stop at once: there is nothing to lose but the rest of the file.
    progressWindow().startJob(job, false);
}

void TqvrViewerForm::ButtonCSVexportClick()
{
    const STRING fileName = exportFileName(csvFileName);
    // Must come before the job is made, since Start may replace the boundValues the job is given.
    // If Start throws, no export begins.
    prepareExport();
    runExport(new EXPORT_CSV_THREAD({DatabaseMain.databaseName(), statement, boundValues}, fileName,
                                    progressWindow()));
}

void TqvrViewerForm::ButtonXMLexportClick()
{
    const STRING fileName = exportFileName(xmlFileName);
    prepareExport();
    runExport(new EXPORT_XML_THREAD({DatabaseMain.databaseName(), statement, boundValues}, fileName, tableName,
                                    recordName));
}

// Called before every list query and every run of the statement; only the first successful call
// connects. The login must be set before open.
void TqvrViewerForm::openConnection()
{
    if (DatabaseMain.isOpen())
        return;
    DatabaseMainLogin();
    DatabaseMain.open();
}

void TqvrViewerForm::DatabaseMainLogin()
{
    // An empty user name or password leaves the connector's own setting in place.
    if (!userName.isEmpty())
        DatabaseMain.connector.userName = userName;
    if (!password.isEmpty())
        DatabaseMain.connector.password = password;
}

bool TqvrViewerForm::eventFilter(QObject* watched, QEvent* event)
{
    // The editors keep to the right edge of the box as it changes its width.
    if (watched == ScrollBoxParams && event->type() == QEvent::Resize && paramGuis.size() > 0)
        layoutParameterGuis(paramGuis, *ScrollBoxParams, captionColumn);
    // The base returns false, which lets the scroll box handle the event itself as well.
    return QWidget::eventFilter(watched, event);
}

QString TqvrViewerForm::closeEach(const std::vector<CloseStep>& steps)
{
    QString failures;
    for (const CloseStep& step : steps) {
        try {
            step.close();
        } catch (...) {
            // Whatever was thrown is reduced to the step's own line, and the loop goes on. If the
            // first and third steps of FormClose fail, the result is their two lines in that
            // order.
            failures += QString::fromLatin1(step.failureLine);
        }
    }
    return failures;
}

void TqvrViewerForm::closeEvent(QCloseEvent* event)
{
    // A failure in here is caught, so the base still gets the event and the window closes.
    frond::runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TqvrViewerForm::FormClose()
{
    if (closed)
        return;
    // Set before the steps, so that neither a further close event, for instance while the message
    // box is open, nor the destructor runs them again.
    closed = true;
    const QString failures = closeEach({
        {closeQueryFailed, [this] { QueryMain->clear(); }},
        {closeDatabaseFailed, [this] { DatabaseMain.close(); }},
        // What else the session holds on the connection: the list parameters' dataset.
        {closeSessionFailed, [this] { QueryParam->clear(); }},
    });
    if (!failures.isEmpty())
        frond::messageBox({failures, QString::fromLatin1(errorCaption), frond::buttonOk, frond::BoxIcon::warning});
    // Removes the folder only when it is empty, so one that still holds an exported file stays.
    QDir().rmdir(toQString(privateFolder));
    reportElement = nullptr;
}

void TqvrViewerForm::showError(const char* text)
{
    frond::messageBox({QString::fromLatin1(text), QString::fromLatin1(errorCaption), frond::buttonOk,
                       frond::BoxIcon::error});
}
