#include "frond/modal_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

#include "frond/directory_selector.h"
#include "frond/screen_fit.h"

namespace frond {

namespace {

constexpr const char* openFileCaption = "Open";
constexpr const char* saveFileCaption = "Save As";

QMessageBox::Icon boxIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::information:
        return QMessageBox::Information;
    case BoxIcon::warning:
        return QMessageBox::Warning;
    case BoxIcon::error:
        return QMessageBox::Critical;
    case BoxIcon::question:
        return QMessageBox::Question;
    case BoxIcon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box's buttons and the modal result each one ends it with.
struct BoxButton {
    int flag;
    QMessageBox::StandardButton button;
    int result;
};
constexpr BoxButton boxButtons[] = {
    {buttonOk, QMessageBox::Ok, mrOk},
    {buttonYes, QMessageBox::Yes, mrYes},
    {buttonNo, QMessageBox::No, mrNo},
    {buttonCancel, QMessageBox::Cancel, mrCancel},
};

// One file in Qt's file dialog, started in the folder with the proposed file (a path
// or a name) selected: true with its full path in chosen after OK. Qt's file dialogs
// never change the working directory.
bool runFileDialog(QWidget* parent, const QString& caption, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                   const QString& startFolder, const QString& proposedFile, QString& chosen,
                   FileChooserOptions& options)
{
    QFileDialog dialog(parent, caption, startFolder);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (!options.filters.isEmpty()) {
        dialog.setNameFilters(options.filters);
        if (options.chosenFilter >= 0 && options.chosenFilter < options.filters.size())
            dialog.selectNameFilter(options.filters.at(options.chosenFilter));
    }
    if (!proposedFile.isEmpty())
        dialog.selectFile(proposedFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().constFirst();
    if (!options.filters.isEmpty())
        options.chosenFilter = std::max<int>(0, static_cast<int>(options.filters.indexOf(dialog.selectedNameFilter())));
    return true;
}

// A box sizes itself to its text: one whose caption is longer gets a strut as wide as
// the caption needs in the title bar, at most the screen's width.
void widenForCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    int width = captionWidth(box, box.windowTitle());
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() / 2);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The program's window that stays on top and is shown (the progress window of a job),
// or none: a box beneath it could be neither seen nor answered, so the box belongs to
// it and stays on top as well.
QWidget* shownWindowOnTop()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    return found == windows.end() ? nullptr : *found;
}

} // namespace

int showModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel; }

bool endTopModal()
{
    QWidget* top = QApplication::activeModalWidget();
    if (!top)
        return false;
    QMetaObject::invokeMethod(
        top,
        [top] {
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->close();
        },
        Qt::QueuedConnection);
    return true;
}

int standardMessageBox(const MessageBoxRequest& request)
{
    QWidget* onTop = shownWindowOnTop();
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    onTop ? onTop : QApplication::activeWindow());
    for (const BoxButton& b : boxButtons)
        if (request.buttons & b.flag)
            box.addButton(b.button);
    widenForCaption(box);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const BoxButton& b : boxButtons)
        if (b.button == clicked)
            return b.result;
    return mrCancel;
}

bool standardDirectoryChooser(QWidget* parent, const QString& startFolder, QString& chosen)
{
    TDirectorySelector selector(parent);
    if (!startFolder.isEmpty())
        selector.setDirectory(startFolder);
    if (showModal(selector) != mrOk)
        return false;
    chosen = selector.directory();
    return true;
}

bool standardOpenFileChooser(QWidget* parent, const QString& startFolder, const QString& proposedFile,
                             QString& chosen, FileChooserOptions& options)
{
    const QString caption = options.title.isEmpty() ? QString::fromLatin1(openFileCaption) : options.title;
    return runFileDialog(parent, caption, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, startFolder, proposedFile,
                         chosen, options);
}

bool standardSaveFileChooser(QWidget* parent, const QString& startFolder, const QString& proposedFile,
                             QString& chosen, FileChooserOptions& options)
{
    const QString caption = options.title.isEmpty() ? QString::fromLatin1(saveFileCaption) : options.title;
    return runFileDialog(parent, caption, QFileDialog::AnyFile, QFileDialog::AcceptSave, startFolder, proposedFile,
                         chosen, options);
}

StandardDialogs::StandardDialogs()
    : boxes(standardMessageBox), chooser(standardDirectoryChooser), fileChooser(standardOpenFileChooser),
      saveChooser(standardSaveFileChooser)
{
}

} // namespace frond
