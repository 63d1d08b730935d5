#pragma once
// The up-downs of a release number that the source folder's create dialog and the
// release dialog share: each keeps 0 to 100 without wrapping and shows its position
// in a read-only text. A number shown that lies above 100 (a copy named so, or a row
// another program wrote) widens its up-down for that showing, so that confirming the
// dialog keeps the number the user did not touch.

#include "Source/Ledra/repository/folders/folder_factories.h"

class QHBoxLayout;
class QLineEdit;
class QSpinBox;

class ReleaseUpDowns {
public:
    // The up-downs, at 0, and the read-only texts they show their positions in.
    QSpinBox* UpDownMajor;
    QSpinBox* UpDownMinor;
    QSpinBox* UpDownPatch;
    QLineEdit* EditMajor;
    QLineEdit* EditMinor;
    QLineEdit* EditPatch;

protected:
    ReleaseUpDowns();
    ~ReleaseUpDowns() = default;

    // A new row holding the three up-downs, for the form's layout, which then owns them.
    QHBoxLayout* upDownRow() const;
    // The three positions.
    ReleaseNumbers positions() const;
    // Each up-down back at 0 to 100, widened to hold its number when that lies outside
    // (a number stored by another program may), then at its number.
    void showPositions(const ReleaseNumbers& numbers);
};
