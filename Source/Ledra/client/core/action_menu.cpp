/*
 * Turns a collected list of actions into menu entries, each wired to hand its tag to the caller's
 * function. The tag, not the action, travels through the menu, so the caller must keep the
 * collected list unchanged until the choice is made.
 */
#include "Source/Ledra/client/core/action_menu.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include "Source/Ledra/client/core/action_popup.h"
#include "frond/exception_box.h"
#include "qor/vcl/qt_text.h"

namespace {

// A label shown as it is written: a '&' is not taken for a shortcut mark.
QString shownAsWritten(QString label) { return label.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

void fillActionMenu(QMenu& menu, const qor::STRING& note, const ActionList& collected,
                    const std::function<void(int tag)>& chosen)
{
    menu.clear();
    if (!note.isEmpty()) {
        menu.addAction(shownAsWritten(qor::vcl::toQString(note)))->setEnabled(false);
        menu.addSeparator();
    }
    for (const PopupEntry& entry : popupEntries(collected)) {
        if (entry.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(shownAsWritten(QString::fromUtf8(entry.caption)));
        action->setData(entry.tag);
        // Copied because the vector that holds the entry is gone when the user chooses; the lambda
        // keeps its own copy of chosen too.
        const int tag = entry.tag;
        QObject::connect(action, &QAction::triggered, &menu, [chosen, tag] { frond::runGuarded([&] { chosen(tag); }); });
    }
}
