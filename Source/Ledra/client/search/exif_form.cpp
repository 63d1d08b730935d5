/*
 * Shows a fixed two-column grid of captions and EXIF values for the item and version the caller
 * has set. ShowModal first runs FormShow, which checks the right, reads the image, stores the
 * values where the user may write them and fills the grid, and then opens the window. The grid's
 * cells are made once in the constructor and their texts replaced at each showing.
 */
#include "Source/Ledra/client/search/exif_form.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/repository/files/exif_data.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr const char* noExifData = "No exif data";

} // namespace

TExifForm::TExifForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Exif"));
    setFixedSize(clientWidth, clientHeight);
    StringGrid = new QTableWidget(exifRowCount, 2, this);
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StringGrid);
    // Must run before the first fillValues, which writes into the cells made here without testing
    // for null.
    FormCreate();
}

void TExifForm::FormCreate()
{
    for (int row = 0; row < exifRowCount; ++row) {
        StringGrid->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(exifCaptions[row])));
        StringGrid->setItem(row, 1, new QTableWidgetItem);
    }
    // The second column takes the rest of the client width less the frame on both sides, so the
    // two together fit without a horizontal scroll bar.
    StringGrid->setColumnWidth(0, captionWidth);
    // The grid fills the client area, less its frame.
    StringGrid->setColumnWidth(1, clientWidth - captionWidth - 2 * StringGrid->frameWidth());
}

void TExifForm::FormShow()
{
    // The values come from the stored image: its contents.
    if (item)
        item->requireRight(ItemPermission::seeContents, Refusal::permissionDenied);
    qor::ExifMetaData record;
    bool show = false;
    // The row is written on the way for a user who may write it; another sees the
    // values all the same.
    const bool writable = item && mayWriteExifData(item->ID);
    if (auto* file = dynamic_cast<THE_FILE*>(item.get())) {
        // An empty path or an image without readable values leaves show false, and the grid then
        // says so in its first row.
        const qor::STRING path = getStoragePath(*file, version);
        if (!path.isEmpty() && readImageExifData(path, record)) {
            if (writable)
                storeExifData(*file, version, record);
            show = true;
        }
    } else if (auto* reference = dynamic_cast<THE_FILE_REF*>(item.get())) {
        const qor::STRING path = reference->getPath(nullptr);
        // A reference has no versions: its row is the current one's, and only values
        // that would reach it are shown.
        ExifRow values;
        if (!path.isEmpty() && readImageExifData(path, record) && setExifFields(record, values)) {
            if (writable)
                storeExifData(*reference, 0, record);
            show = true;
        }
    }
    if (show) {
        fillValues(exifValueTexts(record));
        return;
    }
    // The other rows are written as empty strings too, which wipes the values of the item shown
    // before.
    std::array<qor::STRING, exifRowCount> empty;
    empty[0] = noExifData;
    fillValues(empty);
}

int TExifForm::ShowModal()
{
    // The values are read before the window opens, so a failure brings up the exception box alone
    // and no half-filled window.
    try {
        FormShow();
    } catch (...) {
        frond::showFailure(std::current_exception());
        return frond::mrCancel;
    }
    return frond::showModal(*this);
}

void TExifForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window sends a spontaneous event, which must not pull it back to the
    // centre after the user has moved it.
    if (!event->spontaneous())
        centreOnMainWindow(*this);
}

void TExifForm::fillValues(const std::array<qor::STRING, exifRowCount>& values)
{
    for (int row = 0; row < exifRowCount; ++row)
        StringGrid->item(row, 1)->setText(qor::vcl::toQString(values[static_cast<std::size_t>(row)]));
}
