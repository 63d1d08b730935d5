#pragma once
// TExifForm, "Exif": the most useful EXIF values of one image version in a two-column
// table (captions, values; exif_texts.h). Every showing reads the image again and, on
// the way, writes the version's I_EXIF_DATA row for a user with Modify or Add Version
// on the item (mayWriteExifData; another only sees the values): a file item's stored
// version (0: the current one), or a file reference's local file, whose values show
// only when the row would get one. A file that is no JPEG or TIFF, or has no EXIF block, shows
// "No exif data".
//
// The client's one window (exifForm(), exif_action.h) is reused for every showing.
// ShowModal refills it first; when the reader or the store fails, their text goes to
// the exception box and the window does not open.

#include <QDialog>

#include <array>
#include <cstdint>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/client/search/exif_texts.h"

class QShowEvent;
class QTableWidget;

class TExifForm : public QDialog {
public:
    static constexpr int clientWidth = 914;
    static constexpr int clientHeight = 429;
    static constexpr int rowHeight = 24;
    static constexpr int captionWidth = 130;

    explicit TExifForm(QWidget* parent = nullptr);

    // ---- Fields set by the caller ----
    // The file item or file reference shown.
    ItemPointer item;
    // The version of a file item; 0: the current one.
    int32_t version = 0;

    QTableWidget* StringGrid;

    // Writes the captions and sets the column widths.
    void FormCreate();
    // Reads the item's image and fills column 1. The reader's ReadError and the
    // store's DatabaseError pass through.
    void FormShow();
    // FormShow, then the window modally: its modal result. A failure of FormShow is
    // shown in the exception box and gives mrCancel without a window.
    int ShowModal();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillValues(const std::array<qor::STRING, exifRowCount>& values);
};
