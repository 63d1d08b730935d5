/*
 * Builds a dialog around a tree that is filled from the disk one directory at a time, when an item
 * is first expanded or when setDirectory walks down to a path. Each item carries its full path and
 * a flag for whether it has been listed, and the member current follows the tree's current item.
 * The name field doubles as the dialog's mode: while it is hidden OK accepts, while it shows OK
 * makes a directory and selects it. Text goes to the qor library as UTF-8 bytes, and failures of
 * the OK handler end in runGuarded.
 */
#include "frond/directory_selector.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frond/exception_box.h"
#include "qor/file.h"

namespace {

constexpr const char* caption = "Directory Selector";
constexpr const char* rootDirectory = "/";
// The tree's width, in characters of the dialog's font, and its height in lines; the
// width of the name field.
constexpr int treeColumns = 64;
constexpr int treeLines = 20;
constexpr int nameColumns = 24;

// The nearest directory at or above the path; the root at the latest.
QString existingDirectory(const QString& path)
{
    // cleanPath drops ".", ".." and a trailing '/', so the comparison with the root below and the
    // split in setDirectory work on plain names.
    QString candidate = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    // For "/home/gone/deeper" with only "/home" present, the candidates are "/home/gone/deeper",
    // "/home/gone" and "/home". The test for the root ends the loop even if "/" is not reported as
    // a directory, since its parent is "/" again.
    while (!QFileInfo(candidate).isDir() && candidate != QLatin1String(rootDirectory))
        candidate = QFileInfo(candidate).path();
    return candidate;
}

// The path of a directory called name in the directory: one '/' between them.
QString below(const QString& directory, const QString& name)
{
    // Only the root ends in '/': "/" and "tmp" give "/tmp", "/home" and "tmp" give "/home/tmp".
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

// The data of a tree item: its directory's path, and whether its children are listed.
constexpr int pathRole = Qt::UserRole;
// Unset on a new item, which reads as false: not listed yet.
constexpr int listedRole = Qt::UserRole + 1;

QString pathOf(const QTreeWidgetItem& item) { return item.data(0, pathRole).toString(); }

QTreeWidgetItem* directoryItem(const QString& name, const QString& path)
{
    // The item has no parent yet; whoever calls must add it to the tree, which then owns it.
    auto* item = new QTreeWidgetItem(QStringList(name));
    item->setData(0, pathRole, path);
    // Whether it holds directories is known once it is listed.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

qor::STRING systemText(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    return qor::nameFromSystem(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

namespace frond {

TDirectorySelector::TDirectorySelector(QWidget* parent)
    : QDialog(parent), DirectoryListBox(new QTreeWidget), LabelDirectory(new QLabel),
      ButtonOK(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel"))),
      ButtonMkdir(new QPushButton(QStringLiteral("New"))), EditMkdir(new QLineEdit)
{
    setWindowTitle(QString::fromLatin1(caption));

    DirectoryListBox->setHeaderHidden(true);
    // The column grows with its widest entry, beyond the view if need be, so deep items can be
    // scrolled to sideways.
    DirectoryListBox->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    DirectoryListBox->header()->setStretchLastSection(false);
    DirectoryListBox->addTopLevelItem(
        directoryItem(QString::fromLatin1(rootDirectory), QString::fromLatin1(rootDirectory)));
    const QFontMetrics metrics(font());
    DirectoryListBox->setMinimumSize(metrics.averageCharWidth() * treeColumns, metrics.lineSpacing() * treeLines);

    LabelDirectory->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelDirectory->setWordWrap(true);
    ButtonOK->setDefault(true);
    ButtonOK->setAutoDefault(true);
    EditMkdir->setMinimumWidth(metrics.averageCharWidth() * nameColumns);
    EditMkdir->hide();

    // The widgets were made without a parent; installing the layouts on the dialog makes it their
    // parent, and so their owner.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonMkdir);
    buttons->addWidget(EditMkdir, 1);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(LabelDirectory);
    whole->addWidget(DirectoryListBox, 1);
    whole->addLayout(buttons);

    // setDirectory lists an item before it expands it, so the flag is set by then and the disk is
    // not read twice.
    connect(DirectoryListBox, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!item->data(0, listedRole).toBool())
            listBelow(*item);
    });
    // The item is null when the tree loses its current item; the last path then stays the result.
    connect(DirectoryListBox, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) {
            current = pathOf(*item);
            LabelDirectory->setText(current);
        }
    });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { runGuarded([this] { ButtonOKClick(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonMkdir, &QPushButton::clicked, this, [this] { ButtonMkdirClick(); });

    setDirectory(QDir::currentPath());
}

QString TDirectorySelector::directory() const { return current; }

void TDirectorySelector::setDirectory(const QString& path)
{
    // Down from the root, each directory on the way listed anew.
    QTreeWidgetItem* item = DirectoryListBox->topLevelItem(0);
    // "/usr/lib" gives the names "usr" and "lib"; "/" gives none, and the root item itself is
    // selected.
    for (const QString& name : existingDirectory(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        listBelow(*item);
        item->setExpanded(true);
        // Within this loop the name stands for a child item and hides the function below.
        QTreeWidgetItem* below = nullptr;
        for (int i = 0; i < item->childCount() && !below; ++i)
            if (item->child(i)->text(0) == name)
                below = item->child(i);
        if (!below) // went meanwhile
            break;
        item = below;
    }
    // The directory reached is listed too, so that its own children show.
    listBelow(*item);
    item->setExpanded(true);
    DirectoryListBox->setCurrentItem(item);
    DirectoryListBox->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    // Set here as well, because currentItemChanged is not emitted when the item was current
    // already.
    current = pathOf(*item);
    LabelDirectory->setText(current);
}

void TDirectorySelector::listBelow(QTreeWidgetItem& item)
{
    // takeChildren hands the children over to the caller, so they must be deleted here. Pointers
    // to items below this one are invalid afterwards.
    for (QTreeWidgetItem* child : item.takeChildren())
        delete child;
    // Directories only, the hidden ones too: a configured folder may lie below one.
    const QDir directory(pathOf(item));
    for (const QString& name : directory.entryList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        item.addChild(directoryItem(name, directory.filePath(name)));
    // Set even when nothing was found, so an empty directory is not read again at each expansion.
    // The new policy then takes away the arrow that directoryItem had forced on.
    item.setData(0, listedRole, true);
    item.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TDirectorySelector::FormShow()
{
    EditMkdir->hide();
    EditMkdir->clear();
}

void TDirectorySelector::ButtonMkdirClick()
{
    EditMkdir->show();
    EditMkdir->clear();
    EditMkdir->setFocus();
}

void TDirectorySelector::ButtonOKClick()
{
    // isHidden tells whether the field itself was hidden; isVisible would also be false while the
    // dialog is not on screen.
    if (EditMkdir->isHidden()) {
        accept();
        return;
    }
    if (!EditMkdir->text().isEmpty()) {
        const QString made = below(current, EditMkdir->text());
        // When this throws, the lines after it are skipped: the tree stays and the typed name
        // remains for another try.
        qor::makeDirectory(systemText(made));
        // Walking down anew lists the parent again, which is how the new directory gets its item.
        setDirectory(made);
    }
    EditMkdir->hide();
}

void TDirectorySelector::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
    // Now that the tree has its size, the current directory shows in its middle.
    if (QTreeWidgetItem* item = DirectoryListBox->currentItem())
        DirectoryListBox->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

} // namespace frond
