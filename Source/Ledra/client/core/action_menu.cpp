#include "Source/Ledra/client/core/action_menu.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include "Source/Ledra/client/core/action_popup.h"
#include "frond/exception_box.h"

void fillActionMenu(QMenu& menu, const ActionList& collected, const std::function<void(int tag)>& chosen)
{
    menu.clear();
    for (const PopupEntry& entry : popupEntries(collected)) {
        if (entry.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        // A '&' of a label is shown, not taken for a shortcut mark.
        QAction* action = menu.addAction(QString::fromUtf8(entry.caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(entry.tag);
        const int tag = entry.tag;
        QObject::connect(action, &QAction::triggered, &menu, [chosen, tag] { frond::runGuarded([&] { chosen(tag); }); });
    }
}
