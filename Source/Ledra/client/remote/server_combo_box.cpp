/*
 * Rebuilds a combo box from the server list, so that entry i is server i, and translates the
 * wanted id into that index.
 */
#include "Source/Ledra/client/remote/server_combo_box.h"

#include <QComboBox>

#include "Source/Ledra/remote/remote_servers.h"
#include "qor/vcl/qt_text.h"

void fillServerComboBox(QComboBox* comboBox, const RemoteServerList& servers, int selectedId)
{
    const qor::Array<RemoteServer>& list = servers.serverList();
    comboBox->clear();
    int selected = 0;
    for (uint32_t i = 0; i < list.size(); ++i) {
        comboBox->addItem(qor::vcl::toQString(list[i].name));
        // The loop runs on after a match, so of several equal ids the last wins.
        if (list[i].id == selectedId)
            selected = static_cast<int>(i);
    }
    comboBox->setCurrentIndex(list.size() == 0 ? -1 : selected);
}
