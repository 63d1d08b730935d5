/*
 * Carries a message number and its two parameters through Qt's event system. Sending keeps the
 * event on the stack and reads back the result the receiver wrote into it, while posting leaves a
 * heap event to Qt's queue. The receiving filter recognises both by one event type, registered on
 * first use.
 */
#include "frond/messages.h"

#include <QCoreApplication>
#include <QWidget>

namespace frond {

Message::Message(UINT message, WPARAM wParam, LPARAM lParam, bool posted)
    : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam), posted(posted)
{
}

QEvent::Type Message::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LRESULT sendMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return 0;
    Message carried(message, wParam, lParam, false);
    QCoreApplication::sendEvent(target, &carried);
    return carried.result;
}

void postMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The queue takes ownership and deletes the event, so it must come from new.
    if (target)
        QCoreApplication::postEvent(target, new Message(message, wParam, lParam, true));
}

MessageReceiver::MessageReceiver(QWidget& form, Callback callback) : QObject(&form), receive(std::move(callback))
{
    form.installEventFilter(this);
}

bool MessageReceiver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != Message::eventType())
        return QObject::eventFilter(watched, event);
    auto* carried = static_cast<Message*>(event);
    // Without a callback the answer is 0, yet the message still counts as handled and never
    // reaches the form.
    carried->result = receive ? receive(carried->message, carried->wParam, carried->lParam) : 0;
    return true;
}

} // namespace frond
