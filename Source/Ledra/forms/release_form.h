#pragma once
// TReleaseForm: the dialog of a release's number and description, for a new release
// (the factory's creation), for "Release..." (the number and description of a stored
// release) and for "Branch..." (the number of the branch to copy a release into). The
// name is not typed: it always shows the number of the three up-downs, which keep 0
// to 100 (release_up_downs.h). The program makes one and installs it as the release
// kind's create form; the release actions find it there (installedReleaseForm).

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/release_up_downs.h"

class QCheckBox;

class TReleaseForm : public TItemCreateForm, public ReleaseUpDowns, public virtual ReleaseCreateDialog {
public:
    explicit TReleaseForm(QWidget* parent = nullptr);

    QLabel* Label2; // "Release"
    QCheckBox* CheckBoxCreateLinks; // "Create Links", shown in branch mode only; kept between showings

    // Set by "Branch..." before the showing; every end of the dialog clears it.
    bool branchMode = false;

    // The item create dialog's showing, then the number: an edited release's own
    // (its display name as the name), in branch mode with the patch raised by 1 and
    // the name its text form, caption "Create Branch" and "Create Links" shown; for a
    // new release 1.0.0. The name cannot be edited.
    void FormShow() override;
    // Any up-down moved by the user: the name becomes the text form of the three.
    void UpDownClick();
    // The item create dialog's end, then branchMode false.
    void FormClose() override;

    // The three positions.
    ReleaseNumbers getRelease() const override;
};

// The release form the program installed as the release kind's create form; null when
// none is, or the installed one is no TReleaseForm.
TReleaseForm* installedReleaseForm();
