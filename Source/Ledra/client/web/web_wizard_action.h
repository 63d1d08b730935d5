#pragma once
// "Web Wizard...": a web folder's page layout (the menu's place and the site's title)
// chosen in TWebWizardForm, preset from the folder's stylesheets, and written as its
// "folder.xsl" and "page.xsl" (web_wizard.h). The action's one object registers itself.

#include <QDialog>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/web/web_wizard.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ACTION_WEB_WIZARD : public ACTION_BASE_VERSIONS {
public:
    // A stored web folder the user may modify.
    bool acceptItem(THE_ITEM& item) override;
    // "Web Wizard...".
    const char* getLabel() const override;
    // The dialog preset from the folder; after Finish both stylesheets written and
    // ActionResult::reload, after Cancel ActionResult::nothing. The refusal of a
    // reservation ("Reserved by ...") leaves it, with neither file changed.
    uint8_t perform(ItemPointer item) override;
};

// TWebWizardForm, "Web Wizard": one page, the menu's place (left, top, none) and the
// site's title; Finish and Cancel.
class TWebWizardForm : public QDialog {
public:
    explicit TWebWizardForm(QWidget* parent = nullptr);

    QRadioButton* RadioLeft;
    QRadioButton* RadioTop;
    QRadioButton* RadioNone;
    QLabel* LabelTitle;
    QLineEdit* EditTitle;
    QPushButton* ButtonFinish;
    QPushButton* ButtonCancel;

    void setChoice(const WebLayout& choice);
    WebLayout choice() const;
};

// The client's one dialog, made on first use (core/client_forms.h).
TWebWizardForm& webWizardForm();
