#pragma once
// "Make Language...": a new translation of a multi-language document, named and
// started from one of its translations in TMakeLanguageForm. The action's one object
// registers itself.

#include <QDialog>

#include "Source/Ledra/client/core/action_base.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ACTION_MAKE_LANGUAGE : public ACTION_BASE_MOVE {
public:
    // A stored multi-language document in which the user may create a translation:
    // the kind creatable there and the right to add items.
    bool acceptItem(THE_ITEM& item) override;
    // "Make Language...".
    const char* getLabel() const override;
    // The dialog; after OK the copy (makeTranslation) and ActionResult::reload, after
    // Cancel ActionResult::nothing. The copy's failures ("Translation exists: ...").
    uint8_t perform(ItemPointer item) override;
};

// TMakeLanguageForm, "Make Language": the new translation's name and the translation
// it starts from. OK is enabled exactly while a name is typed and one is chosen.
class TMakeLanguageForm : public QDialog {
public:
    explicit TMakeLanguageForm(QWidget* parent = nullptr);

    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelSource;
    QComboBox* ComboSource;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // The names to start from, the first chosen, the name empty.
    void setTranslations(const QStringList& names);
    // Events.
    void EditNameChange();
};

// The client's one dialog, made on first use (core/client_forms.h).
TMakeLanguageForm& makeLanguageForm();
