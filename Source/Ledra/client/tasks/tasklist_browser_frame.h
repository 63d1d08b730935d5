#pragma once
// TTasklistBrowserFrame: the grid of a task list's children with a filter bar above it:
// the tasks assigned to the logged-in user ("Your Own"), of one type, in one status.
// The children stay loaded and sorted as in the shared frame; the filter only decides
// which of them get a row, through filteredRows, which the frame's row mapping
// consults, so that drawing, the popup, opening on a click and selecting by id all
// follow it. One frame serves every task list of the program; its filter settings stay
// from one task list to the next.
//
// The filter lists are filled on the frame's first showing and kept: a type or status
// added or renamed later is not offered until the program starts again, although the
// grid shows the new names, since the data module's maps are read again at every
// showing.

#include "Source/Ledra/client/grid/browser_frame.h"
#include "qor/array.h"

class QCheckBox;
class QComboBox;
class QWidget;

class TTasklistBrowserFrame : public TBrowserFrame {
public:
    static constexpr int filterBarHeight = 33;
    static constexpr int filterListWidth = 201;
    static constexpr const char* ownText = "Your Own";
    static constexpr const char* allTypesText = "All Types";
    static constexpr const char* allStatusText = "All Status";

    // The base frame with the filter bar above the grid; no rows kept yet.
    explicit TTasklistBrowserFrame(QWidget* owner = nullptr);
    ~TTasklistBrowserFrame() override;

    // ---- Controls ----
    QWidget* PanelFilter; // the filter bar, filterBarHeight high, above the grid
    QCheckBox* CheckBoxOwner;
    QComboBox* ComboBoxTypeFilter;
    QComboBox* ComboBoxStatusFilter;

    // ---- Fields ----
    // The child indices of the data rows, one per row, in the children's order
    // (growth step 32).
    qor::PODarray<int> filteredRows;

    // ---- Virtual operations ----
    // A header row's mapping stays the base's (negative); a data row gives its entry of
    // filteredRows, a row beyond them the child count, which is no child's index.
    int rowToChildIndex(int row) override;
    // Reads the data module's status and type maps again (on the first showing also
    // filling the filter lists: "All Status" and the statuses in ID order, "All Types"
    // and the types in name order, the first entries selected), shows the task list as
    // the base frame does, applies the filter, selects the first data row and then the
    // row of the child of selectId when it is not negative and has one.
    void showItem(const ItemPointer& shown, int32_t selectId) override;

    // Rebuilds filteredRows: the children (loaded first when they are not) that are
    // assigned to the logged-in user when "Your Own" is ticked, and whose status and
    // type names equal the chosen ones exactly unless the first entry of a list is
    // chosen; a child that is no task has nobody assigned and empty names. The grid gets
    // one data row per child kept, at least one, and is repainted; the selected child
    // stays selected while it has a row, else the first data row is.
    void applyFilter();

    // ---- Handlers ----
    // A filter control changed: applyFilter.
    void FilterChange();
    // The base frame's mouse-up (a header click sorts; a click on a data row opens its
    // child and then shows the task list again, so that the grid names a type or state
    // added since it was shown, which the task editor offers from the tables), then
    // applyFilter, so that the rows follow a new order and what the task editor changed.
    void DrawGridContentMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);
};

// The program's one task list frame, made on first use while an application object
// exists (null before); it is destroyed as the application object goes.
TTasklistBrowserFrame* tasklistBrowserFrame();
