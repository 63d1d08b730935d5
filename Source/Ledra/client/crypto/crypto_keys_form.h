#pragma once
// "Change Keys...": a recipient of an encrypted file chooses who else may open it.
// TCryptoKeysForm reads the current version's container as stored (or on the server),
// unlocks it with the user's key, lists the recipients on the right and the other users
// with a published key on the left, and on OK stores the same document under the edited
// key table as a new version. Adding keeps the content key and the content bytes;
// removing a recipient gives the document a fresh content key (the content enciphered
// anew in memory, every remaining recipient wrapped again), since the removed user may
// have kept the old one. Nothing plain is written. The action's one object registers
// itself.

#include <QDialog>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/crypto/crypto_file.h"
#include "qor/crypto/crypto_shared.h"

class QListWidget;
class QPushButton;

class ACTION_CRYPTO_KEYS : public ACTION_BASE_PERMISSIONS {
public:
    // An encrypted file that the user may add a version to, passing the default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Change Keys...".
    const char* getLabel() const override;
    // The dialog on the item; FormShow's failures come before it opens.
    // ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class TCryptoKeysForm : public QDialog {
public:
    explicit TCryptoKeysForm(QWidget* parent = nullptr);

    QListWidget* ListBoxAvailable;
    QListWidget* ListBoxSelected;
    QPushButton* ButtonAdd;
    QPushButton* ButtonRemove;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    qor::CryptoShared container;
    ItemPointer item; // an encrypted file of either kind


    // Starts over on the item: the container read and unlocked, the lists filled.
    // ItemError "Unable to download file" without an encrypted file; the
    // container's read failures; "Canceled" and "Bad Key" from the user's key or when
    // he is no recipient.
    void FormShow();
    // The chosen user's published key added; BadKeyError, nothing moved, without one.
    void ButtonAddClick();
    // The chosen recipient's entry removed, unless he is the last one.
    void ButtonRemoveClick();
    // The container stored as a new version and the dialog closed with OK; a failure
    // shows in the exception box and the dialog stays open with nothing stored.
    void ButtonOKClick();

private:
    // The item as an encrypted kind; null for any other.
    CryptoContainers* containers() const;
};

TCryptoKeysForm& cryptoKeysForm();
