#pragma once
// TCheckInForm: the dialog that gives a reservation back ("Check In"): the version
// dialog with "Add Version", whether a version is stored at all, and "Branch", whether
// a file shared by several items first gets a record of its own. The file and
// description rows show only while "Add Version" is checked, also when a caller sets
// the box. The program makes one on first use and keeps it; its callers set the path,
// both boxes and what is enabled before each showing, never the description, so the
// one typed last is offered again.

#include "Source/Ledra/forms/version_create_form.h"

class QCheckBox;

class TCheckInForm : public TVersionCreateForm {
public:
    explicit TCheckInForm(QWidget* parent = nullptr);

    QCheckBox* CheckBoxAddVersion; // "Add Version", checked at first
    QCheckBox* CheckBoxBranch;     // "Branch"

    // Shows the file and description rows exactly while "Add Version" is checked.
    void CheckBoxAddVersionClick();
};
