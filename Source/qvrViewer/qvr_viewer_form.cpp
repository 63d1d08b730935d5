#include "Source/qvrViewer/qvr_viewer_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>

#include "Source/qvrViewer/command_line.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/version_info.h"
#include "qor/file.h"
#include "qor/temp_dir.h"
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
constexpr int buttonLefts[] = {8, 88, 168};
constexpr int chartPage = 1;
constexpr int privateFolderMode = 0700;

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
    PageControl->addTab(TabSheetTable, QStringLiteral("Table"));
    PageControl->addTab(TabSheetChart, QStringLiteral("Chart"));
    PageControl->hide();
    layout->addWidget(PageControl, 1);

    QueryMain = new QSqlQueryModel(this);
    QueryParam = new QSqlQueryModel(this);
    DBGridMain->setModel(QueryMain);

    connect(ButtonStart, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonStartClick(); }); });
    FormCreate();
}

TqvrViewerForm::~TqvrViewerForm()
{
    if (!closed) {
        // Without a close (a report that could not be used): the same steps, quietly.
        closeEach({{closeQueryFailed, [this] { QueryMain->clear(); }},
                   {closeDatabaseFailed, [this] { DatabaseMain.close(); }}});
        QDir().rmdir(toQString(privateFolder));
    }
}

void TqvrViewerForm::FormCreate()
{
    privateFolder = qor::getPrivateTempFolder() + "/QVR_VIEWER" +
                    STRING(std::to_string(QCoreApplication::applicationPid()).c_str());
    qor::makeDirectoryWithMode(privateFolder, privateFolderMode); // an existing one is fine
}

void TqvrViewerForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown || event->spontaneous())
        return;
    shown = true;
    frond::runGuarded([this] { FormShow(); });
}

void TqvrViewerForm::FormShow()
{
    for (QPushButton* button : {ButtonStart, ButtonCSVexport, ButtonXMLexport})
        button->setEnabled(false);
    PageControl->setTabVisible(chartPage, false);
    const QStringList words = commandWords(commandLine);
    Element* report = nullptr;
    if (words.size() == 2) {
        const ReportLogin login = splitLogin(fromQString(words[0]));
        userName = login.userName;
        password = login.password;
        const STRING path = fromQString(words[1]);
        // Opened first so that a missing file says so in the library's words.
        qor::openStreamForReading(path);
        qor::xml::Parser parser(path);
        document = parser.readFile(false);
        DatabaseMain.connector.aliasName = login.alias;
        report = firstChild(*document, reportElementName);
    }
    if (!report) {
        showError(badReportText);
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

    chartElement = firstChild(report, "chart");
    if (chartElement)
        for (Element* data : report_format::children(*chartElement, "data"))
            if (const SeriesKind kind = seriesKindOf(*data, *chartElement); kind != SeriesKind::none)
                chartSeries.push_back({data, kind});

    if (Element* query = firstChild(report, "query")) {
        if (Element* sql = firstChild(*query, "sql")) {
            statement = textOf(*sql);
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
                gui.create(*ParamsBox, label, attribute(*param, "value"), attribute(*param, "type"),
                           list ? textOf(*list) : STRING(), static_cast<int>(paramGuis.size()), listQuery);
                paramGuis.elementAt(paramGuis.size()) = gui;
                paramElements.push_back(param);
            }
            captionColumn = parameter_box::pixelsPerCaptionCharacter * longestCaption;
            const int rows = static_cast<int>(paramGuis.size());
            ParamsBox->setMinimumHeight(parameter_box::rowPitch * rows + 2 * parameter_box::firstRowTop);
            ScrollBoxParams->setFixedHeight(parameter_box::boxHeight(rows));
            layoutParameterGuis(paramGuis, *ScrollBoxParams, captionColumn);
        }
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
    PageControl->setTabVisible(chartPage, !chartSeries.empty());
}

ListRows TqvrViewerForm::runListQuery(const STRING& sql)
{
    openConnection();
    ListRows list;
    qor::vcl::fillQueryModel(*QueryParam, DatabaseMain.databaseName(), sql.getText(), {});
    list.firstColumnType = qor::vcl::columnType(*QueryParam, 0);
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
    columnWidths.clear();
    if (QueryMain->columnCount() > 0)
        for (int column = 0; column < QueryMain->columnCount(); ++column)
            columnWidths.elementAt(columnWidths.size()) = DBGridMain->columnWidth(column);
    QueryMain->clear();
    std::vector<qor::vcl::NamedValue> values;
    for (std::size_t i = 0; i < paramElements.size(); ++i) {
        const ParameterGui& gui = paramGuis[static_cast<uint32_t>(i)];
        STRING type = attribute(*paramElements[i], "type");
        if (type == "query")
            type = gui.valueType;
        if (const std::optional<QVariant> value = boundValue(type, toQString(gui.getValue())))
            values.push_back({toQString(attribute(*paramElements[i], "name")), *value});
    }
    openQueryMain(values);
}

void TqvrViewerForm::openQueryMain(const std::vector<qor::vcl::NamedValue>& values)
{
    openConnection();
    qor::vcl::openQueryModel(*QueryMain, DatabaseMain.databaseName(), statement, values);
    QueryMainAfterOpen();
}

void TqvrViewerForm::QueryMainAfterOpen()
{
    Label2->hide();
    PageControl->show();
    DBGridMain->resizeColumnsToContents();
}

void TqvrViewerForm::openConnection()
{
    if (DatabaseMain.isOpen())
        return;
    DatabaseMainLogin();
    DatabaseMain.open();
}

void TqvrViewerForm::DatabaseMainLogin()
{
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
    return QWidget::eventFilter(watched, event);
}

QString TqvrViewerForm::closeEach(const std::vector<CloseStep>& steps)
{
    QString failures;
    for (const CloseStep& step : steps) {
        try {
            step.close();
        } catch (...) {
            failures += QString::fromLatin1(step.failureLine);
        }
    }
    return failures;
}

void TqvrViewerForm::closeEvent(QCloseEvent* event)
{
    frond::runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TqvrViewerForm::FormClose()
{
    if (closed)
        return;
    closed = true;
    const QString failures = closeEach({
        {closeQueryFailed, [this] { QueryMain->clear(); }},
        {closeDatabaseFailed, [this] { DatabaseMain.close(); }},
        // What else the session holds on the connection: the list parameters' dataset.
        {closeSessionFailed, [this] { QueryParam->clear(); }},
    });
    if (!failures.isEmpty())
        frond::messageBox({failures, QString::fromLatin1(errorCaption), frond::buttonOk, frond::BoxIcon::warning});
    QDir().rmdir(toQString(privateFolder));
    reportElement = nullptr;
}

void TqvrViewerForm::showError(const char* text)
{
    frond::messageBox({QString::fromLatin1(text), QString::fromLatin1(errorCaption), frond::buttonOk,
                       frond::BoxIcon::error});
}
