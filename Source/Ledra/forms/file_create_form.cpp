/*
 * Adds to the item creation dialog the source of a new file: a path typed or browsed, or a
 * template. FormShow resets the fields and fills the template list, fileChosen takes a path from
 * either way and may name the item, and FormCloseQuery lets a template pass or else tests the
 * path. ComboBoxTemplate and templateFiles run in parallel, so an index in one is the index in the
 * other.
 */
#include "Source/Ledra/forms/file_create_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

TFileCreateForm::TFileCreateForm(QWidget* parent)
    : TItemCreateForm(parent), Label2(new QLabel(QStringLiteral("File"))), EditFilePath(new QLineEdit),
      ButtonBrowse(new QPushButton(QStringLiteral("Browse..."))), LabelTemplate(new QLabel(QStringLiteral("Template"))),
      ComboBoxTemplate(new QComboBox), CheckBoxReserve(new QCheckBox(QStringLiteral("Reserve")))
{
    ComboBoxTemplate->setEditable(false);
    CheckBoxReserve->setChecked(false);
    // Only OK on the form is the default button.
    ButtonBrowse->setAutoDefault(false);

    auto* file = new QHBoxLayout;
    file->addWidget(EditFilePath, 1);
    file->addWidget(ButtonBrowse);
    fields()->addRow(Label2, file);
    fields()->addRow(LabelTemplate, ComboBoxTemplate);
    fields()->addRow(QString(), CheckBoxReserve);
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonBrowseClick(); }); });
    // Leaving the field, or Return in it, comes before OK's click: a typed path names
    // the item before OK looks at the name.
    connect(EditFilePath, &QLineEdit::editingFinished, this, [this] {
        // setText clears the modified mark, so a browsed path, or one already taken, is not
        // handled again when the field is left.
        if (EditFilePath->isModified())
            fileChosen(EditFilePath->text());
    });
}

void TFileCreateForm::FormShow()
{
    TItemCreateForm::FormShow();
    EditName->clear();
    EditFilePath->clear();
    OpenDialog.FileName.clear();
    if (theParent) {
        const qor::STRING folder = theParent->getPath(nullptr);
        if (!folder.isEmpty())
            OpenDialog.InitialDir = qor::vcl::toQString(folder);
    }
    ComboBoxTemplate->clear();
    ComboBoxTemplate->addItem(QString::fromLatin1(noTemplate));
    templateFiles.clear();
    // The null entry stands for noTemplate at index 0; with two personal templates and one public
    // one, the files follow at 1 to 3.
    const ItemPointer none;
    templateFiles.addElements(&none, 1);
    addTemplates(getPersonalRoot(ItemKind::personalTemplateFolder), privatePrefix);
    addTemplates(getVolumeRoot(ItemKind::publicTemplateFolder), publicPrefix);
    ComboBoxTemplate->setCurrentIndex(0);
    raise();
    activateWindow();
}

void TFileCreateForm::addTemplates(const ItemPointer& root, const char* prefix)
{
    if (!root)
        return;
    if (!root->childrenLoaded)
        root->loadChildren();
    for (uint32_t i = 0; i < root->children.size(); ++i) {
        const ItemPointer& child = root->children[i];
        // A child that is no file enters neither list, which keeps the two in step.
        if (!dynamic_cast<THE_FILE*>(child.get()))
            continue;
        ComboBoxTemplate->addItem(QString::fromUtf8(prefix) + qor::vcl::toQString(child->getDisplayName()));
        templateFiles.addElements(&child, 1);
    }
}

void TFileCreateForm::ButtonBrowseClick()
{
    QString chosen;
    if (OpenDialog.execute(this, chosen))
        fileChosen(chosen);
}

void TFileCreateForm::fileChosen(const QString& path)
{
    EditFilePath->setText(path);
    if (!EditName->text().isEmpty())
        return;
    // From "/home/docs/plan.txt" the name is "plan.txt"; without a slash lastIndexOf gives -1 and
    // the whole text is taken.
    EditName->setText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    // A selected template would make FormCloseQuery skip the path, so the choice goes back to
    // none.
    ComboBoxTemplate->setCurrentIndex(0);
}

bool TFileCreateForm::FormCloseQuery()
{
    if (getTemplate())
        return true;
    const qor::STRING path = getFilePath();
    try {
        if (path.isEmpty())
            throw ItemError(refusalText(Refusal::fileNotFound));
        // Opened only to learn whether it can be read: a failure throws, puts the focus on the
        // path and goes on to the caller.
        qor::openRegularFileForReading(path);
    } catch (...) {
        EditFilePath->setFocus();
        throw;
    }
    return true;
}

qor::STRING TFileCreateForm::getFilePath() const { return qor::vcl::fromQString(EditFilePath->text()); }

ItemPointer TFileCreateForm::getTemplate() const
{
    const int index = ComboBoxTemplate->currentIndex();
    // currentIndex is -1 when the combo box has no entry selected.
    if (index < 0 || static_cast<uint32_t>(index) >= templateFiles.size())
        return ItemPointer();
    return templateFiles[static_cast<uint32_t>(index)];
}

bool TFileCreateForm::getReserve() const { return CheckBoxReserve->isChecked(); }
