/*
 * Edits the key table of an encrypted file in memory and stores it as a new version on OK. perform
 * sets the form's item and calls FormShow, which unlocks the container and fills both lists; Add
 * and Remove then change container and the lists together. ButtonOKClick works on a copy of
 * container, so a failed attempt leaves the edited table as it was for another try. FormShow
 * clears the lists and resets the container, so a form used before carries nothing over.
 */
#include "Source/Ledra/client/crypto/crypto_keys_form.h"

#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/session/key_publication.h"
#include "frond/exception_box.h"
#include "frond/modal_dialogs.h"
#include "qor/exceptions.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

namespace {

ACTION_CRYPTO_KEYS action;

constexpr const char* unableToDownloadText = "Unable to download file";
constexpr const char* publicKeySuffix = ".key_pub";

QString itemText(const STRING& name) { return qor::vcl::toQString(name); }
STRING nameOf(const QListWidgetItem& entry) { return qor::vcl::fromQString(entry.text()); }

// Moves the chosen entry's text from one list to the other.
void moveChosen(QListWidget& from, QListWidget& to)
{
    // takeItem ends the list's ownership of the entry, so the unique_ptr deletes it once its text
    // is copied. The source list must have a current entry, which both callers test first.
    std::unique_ptr<QListWidgetItem> chosen(from.takeItem(from.currentRow()));
    to.addItem(chosen->text());
}

} // namespace

bool ACTION_CRYPTO_KEYS::acceptItem(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    // The type tests come first, so file is not null when canAddVersion is asked through it.
    return file != nullptr && dynamic_cast<CryptoContainers*>(&item) != nullptr && ACTION_BASE::acceptItem(item) &&
           file->canAddVersion();
}

const char* ACTION_CRYPTO_KEYS::getLabel() const { return "Change Keys..."; }

uint8_t ACTION_CRYPTO_KEYS::perform(ItemPointer item)
{
    TCryptoKeysForm& form = cryptoKeysForm();
    form.item = item;
    form.FormShow();
    frond::showModal(form);
    return ActionResult::nothing;
}

TCryptoKeysForm::TCryptoKeysForm(QWidget* parent)
    : QDialog(parent), ListBoxAvailable(new QListWidget(this)), ListBoxSelected(new QListWidget(this)),
      ButtonAdd(new QPushButton(QStringLiteral("Add >>"), this)),
      ButtonRemove(new QPushButton(QStringLiteral("Remove <<"), this)),
      ButtonOK(new QPushButton(QStringLiteral("OK"), this)), ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("CryptoKeysForm"));
    setWindowTitle(QStringLiteral("Crypto Keys"));
    setFixedSize(398, 255);
    ListBoxAvailable->setGeometry(16, 16, 137, 185);
    ListBoxSelected->setGeometry(248, 16, 137, 185);
    ButtonAdd->setGeometry(160, 16, 75, 25);
    ButtonRemove->setGeometry(160, 48, 75, 25);
    ButtonOK->setGeometry(16, 216, 75, 25);
    ButtonCancel->setGeometry(96, 216, 75, 25);
    // With sorting on, a row number says nothing about a position in container.keys, so the
    // handlers look entries up by name.
    for (QListWidget* list : {ListBoxAvailable, ListBoxSelected})
        list->setSortingEnabled(true);
    ButtonOK->setDefault(true);
    // An exception must not run out of a slot into Qt's event loop. ButtonOKClick needs no such
    // wrapper, as it catches its own failures in order to stay open.
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonAddClick(); }); });
    connect(ButtonRemove, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonRemoveClick(); }); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty item gives null as well, since dynamic_cast of a null pointer is null.
CryptoContainers* TCryptoKeysForm::containers() const { return dynamic_cast<CryptoContainers*>(item.get()); }

void TCryptoKeysForm::FormShow()
{
    ListBoxAvailable->clear();
    ListBoxSelected->clear();
    container.reset();
    CryptoContainers* file = containers();
    if (!file)
        throw ItemError(unableToDownloadText);
    file->readCurrentContainer(container);
    // Wrapping the content key for another recipient and enciphering the content anew both need
    // the key itself, so it is unlocked before any editing.
    container.unlockContentKey(ownRecipientName(), ledraDataModule().getPrivateKey());
    // Names that cannot be file names stay in the table, unlisted.
    for (uint32_t i = 0; i < container.keys.size(); ++i)
        if (isOnePathComponent(container.keys[i].key))
            ListBoxSelected->addItem(itemText(container.keys[i].key));

    // With an error code, a keys folder that is missing or unreadable gives the end iterator
    // instead of an exception, and the left list stays empty.
    std::error_code ignored;
    const std::string folder = std::string(storageRoot().getText()) + "keys";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string file = entry.path().filename().string();
        // The suffix has 8 characters: "guest.key_pub" has 13 and gives the name "guest", while a
        // file called just ".key_pub" is skipped because no name would be left.
        const std::size_t suffix = std::string(publicKeySuffix).size();
        if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, publicKeySuffix) != 0 ||
            !entry.is_regular_file(ignored))
            continue;
        const STRING name(file.substr(0, file.size() - suffix).c_str());
        // Leaves out users who are in the key table already, so that a name stands on one side
        // only.
        if (isOnePathComponent(name) && container.keys.findElement(name) < 0)
            ListBoxAvailable->addItem(itemText(name));
    }
    raise();
}

void TCryptoKeysForm::ButtonAddClick()
{
    if (ListBoxAvailable->currentItem() == nullptr)
        return;
    const STRING name = nameOf(*ListBoxAvailable->currentItem());
    // The key is loaded and the table extended before the entry moves, so a throw from either
    // leaves the name on the left.
    qor::CryptoRSA key(publishedKeyBase(name), true);
    container.addRecipient(name, key);
    moveChosen(*ListBoxAvailable, *ListBoxSelected);
}

void TCryptoKeysForm::ButtonRemoveClick()
{
    // The last listed recipient stays. The count is of listed names, so table entries that
    // FormShow left unlisted do not help to reach two.
    if (ListBoxSelected->currentItem() == nullptr || ListBoxSelected->count() < 2)
        return;
    const int at = container.keys.findElement(nameOf(*ListBoxSelected->currentItem()));
    if (at >= 0)
        container.keys.removeElementAt(static_cast<uint32_t>(at));
    moveChosen(*ListBoxSelected, *ListBoxAvailable);
}

void TCryptoKeysForm::ButtonOKClick()
{
    try {
        // A fresh content key for every container (a removed user may hold the old
        // one), wrapped for each recipient anew; the new version is authenticated.
        qor::CryptoShared stored = container;
        stored.replaceContentKey();
        // The loop reads the names from container while stored is being changed, so addRecipient
        // cannot disturb it. Unlisted names are wrapped again too, and one published key that
        // fails to load ends the whole save.
        for (uint32_t i = 0; i < container.keys.size(); ++i) {
            const STRING& name = container.keys[i].key;
            qor::CryptoRSA key(publishedKeyBase(name), true);
            stored.addRecipient(name, key);
        }
        // The result needs no null test: FormShow has thrown already for an item of another kind.
        containers()->addContainerVersion(stored, STRING());
    } catch (...) {
        frond::showFailure(std::current_exception());
        return;
    }
    accept();
}

TCryptoKeysForm& cryptoKeysForm()
{
    return madeOnFirstUse<TCryptoKeysForm>();
}
