#pragma once
// RecordNavigator: the bar of buttons that moves through a data set's rows and edits
// them (First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh). A
// failure of a button's action is shown in an error box (frond/dialogs.h), as
// showingFailure shows those of the other data-aware controls. GridNavigator: its
// first four buttons alone, moving through the rows of a read-only list.

#include <QWidget>

#include <functional>

class DataSet;
class QAbstractItemView;
class QToolButton;

class RecordNavigator : public QWidget {
public:
    explicit RecordNavigator(QWidget* parent = nullptr);

    // The data set driven (not owned); its changed event is taken over.
    void setDataSet(DataSet* dataSet);

    QToolButton* ButtonFirst;
    QToolButton* ButtonPrior;
    QToolButton* ButtonNext;
    QToolButton* ButtonLast;
    QToolButton* ButtonInsert;
    QToolButton* ButtonDelete;
    QToolButton* ButtonEdit;
    QToolButton* ButtonPost;
    QToolButton* ButtonCancel;
    QToolButton* ButtonRefresh;

    // Enables the buttons that make sense in the data set's state.
    void updateButtons();

private:
    DataSet* data = nullptr;
};

class GridNavigator : public QWidget {
public:
    explicit GridNavigator(QWidget* parent = nullptr);

    // The view whose current row the buttons move (not owned); its model is set.
    void setView(QAbstractItemView* view);

    QToolButton* ButtonFirst;
    QToolButton* ButtonPrior;
    QToolButton* ButtonNext;
    QToolButton* ButtonLast;

    // Enables the buttons that lead to another row; the view's rows changed or its
    // current row moved.
    void updateButtons();

private:
    void moveTo(int row);

    QAbstractItemView* view = nullptr;
};

// Runs the action of a control (a button's, a handler's); a failure of the library is
// shown in an error box, any other one in the application's exception box
// (frond/exception_box.h), so that none goes on into Qt's event loop and the form stays
// as it was.
void showingFailure(const std::function<void()>& action);
