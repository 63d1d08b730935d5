#pragma once
// RecordNavigator: the bar of buttons that moves through a data set's rows and edits
// them (First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh). A
// failure of a button's action is shown in an error box (frond/dialogs.h), as
// showingFailure shows those of the other data-aware controls.

#include <QWidget>

#include <functional>

class DataSet;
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

// Runs the action of a control (a button's, a handler's); a failure of the library is
// shown in an error box, any other one in the application's exception box
// (frond/exception_box.h), so that none goes on into Qt's event loop and the form stays
// as it was.
void showingFailure(const std::function<void()>& action);
