#pragma once
// The panel along the top of both search windows (TSearchForm, TIndexForm): "Keyword:"
// with its edit and Search, the default button, and "Volume:" with Any (selected at
// start), Public, Private and Archive (volume_choice.h reads them). A window puts its
// own controls into the rows as it lays the panel out (buttons before Search, controls
// behind the volumes) and may add rows of its own below.

#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class KeywordVolumePanel {
public:
    KeywordVolumePanel();

    QWidget* Panel1; // without parent: the window takes it into its layout
    QLabel* Label1;
    QLineEdit* EditKeyword;
    QPushButton* ButtonSearch; // the default button: Enter searches
    QLabel* Label9;
    QRadioButton* RadioButtonAny; // selected at start
    QRadioButton* RadioButtonCompany;
    QRadioButton* RadioButtonPrivate;
    QRadioButton* RadioButtonArchive;
    QLabel* LabelNothingFound; // "No items found.", behind the volumes; hidden at start

    // After a search: whether it found anything shows as the label's absence.
    void showWhetherFound(bool anything);

    // Lays the panel out on a grid, the labels in column 0: row 0 the edit, stretched,
    // the controls given and Search; row 1 the four options, a stretch and the controls
    // given. Once, with the window's own controls made: the tab order follows.
    QGridLayout& layOutPanel(std::initializer_list<QWidget*> beforeSearch, std::initializer_list<QWidget*> behindVolumes);
};
