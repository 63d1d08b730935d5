#include "Source/Ledra/client/tasks/tasklist_browser_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/task.h"
#include "frond/wait_cursor.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

constexpr int filterMargin = 8;  // left of the check box
constexpr int filterSpacing = 8; // between the controls

// A filter list with its first entry and the names that loadNames appends, the first
// entry selected; nothing when it has a selection already, whose entries then stay.
// loadNames reads its map again either way.
void fillOnce(QComboBox& list, const char* first, void (TLedraDataModule::*loadNames)(QStringList*))
{
    TLedraDataModule& module = ledraDataModule();
    if (list.currentIndex() >= 0) {
        (module.*loadNames)(nullptr);
        return;
    }
    QStringList names;
    (module.*loadNames)(&names);
    const QSignalBlocker quiet(list);
    list.clear();
    list.addItem(QString::fromLatin1(first));
    list.addItems(names);
    list.setCurrentIndex(0);
}

// The chosen name of a filter list; empty for its first entry, which filters nothing.
STRING chosenName(const QComboBox& list)
{
    return list.currentIndex() >= 1 ? qor::vcl::fromQString(list.currentText()) : STRING();
}

} // namespace

TTasklistBrowserFrame::TTasklistBrowserFrame(QWidget* owner)
    : TBrowserFrame(owner), PanelFilter(new QWidget), CheckBoxOwner(new QCheckBox(QString::fromLatin1(ownText))),
      ComboBoxTypeFilter(new QComboBox), ComboBoxStatusFilter(new QComboBox)
{
    filteredRows.setGrowthStep(32);

    PanelFilter->setFixedHeight(filterBarHeight);
    auto* bar = new QHBoxLayout(PanelFilter);
    bar->setContentsMargins(filterMargin, 0, filterMargin, 0);
    bar->setSpacing(filterSpacing);
    for (QComboBox* list : {ComboBoxTypeFilter, ComboBoxStatusFilter}) {
        list->setEditable(false);
        list->setFixedWidth(filterListWidth);
    }
    bar->addWidget(CheckBoxOwner);
    bar->addWidget(ComboBoxTypeFilter);
    bar->addWidget(ComboBoxStatusFilter);
    bar->addStretch();
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, PanelFilter);

    QObject::connect(CheckBoxOwner, &QCheckBox::toggled, this, [this] { FilterChange(); });
    for (QComboBox* list : {ComboBoxTypeFilter, ComboBoxStatusFilter})
        QObject::connect(list, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
    DrawGridContent->onMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point) {
        DrawGridContentMouseUp(button, modifiers, point);
    };
}

TTasklistBrowserFrame::~TTasklistBrowserFrame() = default;

int TTasklistBrowserFrame::rowToChildIndex(int row)
{
    const int index = TBrowserFrame::rowToChildIndex(row);
    if (index < 0)
        return index;
    if (index < static_cast<int>(filteredRows.size()))
        return filteredRows[static_cast<uint32_t>(index)];
    if (!container->childrenLoaded)
        container->loadChildren();
    return container->getChildCount();
}

void TTasklistBrowserFrame::showItem(const ItemPointer& shown, int32_t selectId)
{
    if (!shown)
        return;
    const frond::WaitCursor wait;
    fillOnce(*ComboBoxStatusFilter, allStatusText, &TLedraDataModule::loadTaskStatus);
    fillOnce(*ComboBoxTypeFilter, allTypesText, &TLedraDataModule::loadTaskTypes);
    // The rows of the task list shown before mean nothing for this one: until the
    // filter is applied no row has a child, and none is selected.
    filteredRows.clear();
    clickedChild = nullptr;
    TBrowserFrame::showItem(shown, -1);
    applyFilter();
    if (selectId >= 0)
        selectItemId(selectId);
}

void TTasklistBrowserFrame::applyFilter()
{
    const ItemPointer shown = container;
    if (!shown)
        return;
    if (!shown->childrenLoaded)
        shown->loadChildren();
    const STRING statusFilter = chosenName(*ComboBoxStatusFilter);
    const STRING typeFilter = chosenName(*ComboBoxTypeFilter);
    const bool ownOnly = CheckBoxOwner->isChecked();
    const ItemPointer selected = clickedChild;

    filteredRows.clear();
    int selectedRow = -1;
    const int headerRows = shown->getHeaderRowCount();
    const int count = shown->getChildCount();
    for (int j = 0; j < count; ++j) {
        const ItemPointer& child = shown->children[static_cast<uint32_t>(j)];
        int32_t assignee = 0;
        STRING status;
        STRING type;
        if (const auto* task = dynamic_cast<const THE_TASK*>(child.get())) {
            assignee = task->ASSIGNED_TO;
            status = taskStatusName(task->STATUS);
            type = taskTypeName(task->TYPE);
        }
        if ((ownOnly && assignee != qor::vcl::currentUser.id) ||
            (!statusFilter.isEmpty() && !sameBytes(status, statusFilter)) ||
            (!typeFilter.isEmpty() && !sameBytes(type, typeFilter)))
            continue;
        if (selected && child.get() == selected.get())
            selectedRow = headerRows + static_cast<int>(filteredRows.size());
        filteredRows.elementAt(filteredRows.size()) = j;
    }
    DrawGridContent->setRowCount(headerRows + std::max(static_cast<int>(filteredRows.size()), 1));
    DrawGridContent->selectRow(selectedRow >= 0 ? selectedRow : headerRows);
    DrawGridContent->viewport()->update();
}

void TTasklistBrowserFrame::FilterChange() { applyFilter(); }

void TTasklistBrowserFrame::DrawGridContentMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                                   const QPoint& point)
{
    TBrowserFrame::DrawGridContentMouseUp(button, modifiers, point);
    applyFilter();
}

// ---- The program's frame ----

namespace {

// Null again should a window destroy the frame with itself.
QPointer<TTasklistBrowserFrame> programFrame;

void destroyProgramFrame() { delete programFrame.data(); }

// The main window shows a task list's children in this frame.
const bool frameRegistered =
    registerBrowserFrame(BrowserFrameKind::taskList, []() -> TBrowserFrame* { return tasklistBrowserFrame(); });

} // namespace

TTasklistBrowserFrame* tasklistBrowserFrame()
{
    if (!programFrame && QApplication::instance()) {
        programFrame = new TTasklistBrowserFrame;
        // Run as the application object goes, while widgets may still be destroyed.
        qAddPostRoutine(destroyProgramFrame);
    }
    return programFrame.data();
}
