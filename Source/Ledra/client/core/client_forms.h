#pragma once
// The client's forms and data modules other than the main window: each is made on
// first use, after the main window, and kept until releaseClientForms at the end of
// the program, which destroys them the last made first. The forms of the repository's
// forms library that the features share are made here; each feature makes its own
// windows the same way (madeOnFirstUse) beside them. The forms served through the
// services are made and installed by the program's services (program_services.h).

#include <functional>
#include <memory>

class TChangeOrderForm;
class TChangePasswordForm;
class TCheckInForm;
class TCheckOutForm;
class TConfigDataModule;
class TConfigForm;
class TCopyMoveLinkForm;
class TDiffForm;
class TGeneralForm;
class TLocalDirsForm;
class TMimeTypesForm;
class TTargetBrowseForm;
class TUserDialog;
class TVersionCreateForm;

namespace detail {
// Keeps the release of a form made on first use, to run at releaseClientForms.
void keepRelease(std::function<void()> release);

// The one place of the type's object, whichever unit makes it.
template <typename T>
std::unique_ptr<T>& firstUseSlot()
{
    static std::unique_ptr<T> object;
    return object;
}
} // namespace detail

// The one object of the type, made on first use by make.
template <typename T, typename Make>
T& madeOnFirstUse(Make make)
{
    std::unique_ptr<T>& object = detail::firstUseSlot<T>();
    if (!object) {
        object = make();
        detail::keepRelease([] { detail::firstUseSlot<T>().reset(); });
    }
    return *object;
}

template <typename T>
T& madeOnFirstUse()
{
    return madeOnFirstUse<T>([] { return std::make_unique<T>(); });
}

TConfigDataModule& configDataModule();
TConfigForm& configForm();
TUserDialog& userDialog();
TMimeTypesForm& mimeTypesForm();
TChangePasswordForm& changePasswordForm();
// The dialogs the actions share: a new version's file and description, the target of
// a command, a new name with a destination (whose Browse shows targetBrowseForm).
TVersionCreateForm& versionCreateForm();
// The check-in dialog and the check-out dialog with the task of a reservation.
TCheckInForm& checkInForm();
TCheckOutForm& checkOutForm();
TTargetBrowseForm& targetBrowseForm();
TDiffForm& diffForm();
// An item's general properties.
TGeneralForm& generalForm();
TCopyMoveLinkForm& copyMoveLinkForm();
// The manual order of a container's children.
TChangeOrderForm& changeOrderForm();
// The folders bound to local directories (a top-level window).
TLocalDirsForm& localDirsForm();

// Makes the data modules unless they are made: the main one, which ledraDataModule()
// answers from then on, and the configuration's on its database.
void makeDataModules();

// Destroys every form and module made, the last made first; the next use makes them
// anew.
void releaseClientForms();
