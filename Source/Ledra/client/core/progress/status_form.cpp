#include "Source/Ledra/client/core/progress/status_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "frond/application.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"
#include "Source/Ledra/client/core/progress/status_board.h"
#include "Source/Ledra/client/core/progress/status_thread.h"

using qor::SharedObjectPointer;
using qor::STRING;


namespace {

constexpr int formWidth = 543;
constexpr int formHeight = 106;
constexpr int panelHeight = 41;

// A label that shows its text as it is: a file name is never taken for markup.
QLabel* plainLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TStatusForm::TStatusForm(QWidget* parent)
    : QDialog(parent), StatusLabel(plainLabel()), Panel1(new QFrame), BitBtnStop(new QPushButton(QStringLiteral("Stop"))),
      IdleLabel(plainLabel()), board(std::make_shared<StatusBoard>()), guiThread(std::this_thread::get_id())
{
    setWindowTitle(QStringLiteral("Status Form"));
    // Always on top, with the system menu (and its close box) and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(formWidth, formHeight);

    StatusLabel->setWordWrap(true);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its text never resizes the window: the label takes the room that is left.
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Panel1->setFixedHeight(panelHeight);

    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(BitBtnStop);
    panel->addWidget(IdleLabel, 1);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(StatusLabel, 1);
    whole->addWidget(Panel1);

    QObject::connect(BitBtnStop, &QPushButton::clicked, this, [this] { BitBtnStopClick(); });

    // Both arrive as queued calls on the GUI thread; a call still queued when the
    // window goes is dropped with it.
    board->connect(
        [this] {
            if (!onGuiThread())
                QMetaObject::invokeMethod(this, [this] { showPendingTexts(); }, Qt::QueuedConnection);
        },
        [this](const SharedObjectPointer<StatusThread>& ended) {
            QMetaObject::invokeMethod(this, [this, ended] { closeAfterJob(ended); }, Qt::QueuedConnection);
        });
}

TStatusForm::~TStatusForm()
{
    board->connect(nullptr, nullptr);
    board->releaseJob();
    board->emptyStack();
}

// ---- The status calls ----

bool TStatusForm::setStatus(const STRING& title, const STRING& text)
{
    const bool stop = board->setStatus(title, text);
    afterStatusCall();
    return stop;
}

bool TStatusForm::pushStatus(const STRING& title, const STRING& text)
{
    const bool stop = board->pushStatus(title, text);
    afterStatusCall();
    return stop;
}

bool TStatusForm::popStatus()
{
    const bool stop = board->popStatus();
    afterStatusCall();
    return stop;
}

bool TStatusForm::isStopRequested() const { return board->isStopRequested(); }

bool TStatusForm::setIdleText(const STRING& text)
{
    const bool stop = board->setIdleText(text);
    afterStatusCall();
    return stop;
}

void TStatusForm::afterStatusCall()
{
    if (!onGuiThread())
        return;
    try {
        showPendingTexts();
        if (!board->job())
            frond::pumpMessages();
    } catch (...) {
        // A status call lets nothing out; the caller gets the stop flag.
    }
}

bool TStatusForm::onGuiThread() const { return std::this_thread::get_id() == guiThread; }

void TStatusForm::showPendingTexts()
{
    const StatusBoard::Pending pending = board->takePending();
    if (pending.status)
        StatusLabel->setText(QString::fromStdString(*pending.status));
    if (pending.idle)
        IdleLabel->setText(QString::fromStdString(*pending.idle));
}

// ---- Jobs ----

bool TStatusForm::startJob(StatusThread* newJob, bool askBeforeStopping)
{
    const SharedObjectPointer<StatusThread> held(newJob);
    const STRING text = STRING(newJob->getTitle()) + " in progress...";
    setWindowTitle(qor::vcl::toQString(text));
    board->showText(text);
    showPendingTexts();
    // Attached before it starts, so that nothing it reports can be lost.
    attachJob(newJob);
    askBeforeStop = askBeforeStopping;
    minimizeWithApplication = false;
    try {
        newJob->startThread();
    } catch (...) {
        board->releaseJob();
        throw;
    }
    showModal();
    return held->isFinished();
}

void TStatusForm::attachJob(StatusThread* newJob) { board->attach(SharedObjectPointer<StatusThread>(newJob)); }

SharedObjectPointer<StatusThread> TStatusForm::job() const { return board->job(); }

void TStatusForm::closeAfterJob(const SharedObjectPointer<StatusThread>& ended)
{
    // The end of a job that was released meanwhile (closed by CheckThread) is old news.
    if (ended && board->job() == ended)
        closeForm();
}

void TStatusForm::closeForm()
{
    if (inModalLoop) {
        // The modal loop asks whether the window may close.
        setModalResult(frond::mrCancel);
        return;
    }
    if (!FormCloseQuery())
        return;
    FormClose();
    hide();
}

// ---- The modal loop ----

void TStatusForm::showModal()
{
    modalResult = frond::mrNone;
    inModalLoop = true;
    setWindowModality(Qt::ApplicationModal);
    show();
    // As long as the window refuses to close, the loop goes on. The loop is the
    // window's own: hiding the window (minimising with the application) does not end it.
    for (;;) {
        if (modalResult == frond::mrNone) {
            QEventLoop loop;
            modalLoop = &loop;
            loop.exec();
            modalLoop = nullptr;
        }
        if (FormCloseQuery())
            break;
        modalResult = frond::mrNone;
    }
    FormClose();
    inModalLoop = false;
    hide();
    setWindowModality(Qt::NonModal);
}

void TStatusForm::setModalResult(int result)
{
    modalResult = result;
    if (modalLoop)
        modalLoop->quit();
}

// ---- Handlers ----

void TStatusForm::FormShow()
{
    const bool attached = static_cast<bool>(board->job());
    if (attached)
        CheckThread();
    BitBtnStop->setEnabled(attached);
}

void TStatusForm::CheckThread()
{
    const int running = qor::Thread::countRunningThreads();
    const SharedObjectPointer<StatusThread> attached = board->job();
    if (attached && attached->isFinished() && running == 0)
        board->releaseJob();
    if (!attached || attached->isFinished())
        setModalResult(frond::mrOk);
}

bool TStatusForm::FormCloseQuery()
{
    qor::Thread::countRunningThreads();
    const SharedObjectPointer<StatusThread> attached = board->job();
    return !attached || !attached->isRunning() || attached->isFinished();
}

void TStatusForm::BitBtnStopClick()
{
    const SharedObjectPointer<StatusThread> attached = board->job();
    if (!attached || !attached->isRunning() || attached->isFinished()) {
        closeForm();
        return;
    }
    if (askBeforeStop && !frond::askYesNo(qor::vcl::toQString(STRING("Stop ") + attached->getTitle()),
                                          QStringLiteral("Stop"), frond::BoxIcon::error))
        return;
    attached->stopThread(false);
}

void TStatusForm::FormClose()
{
    board->emptyStack();
    qor::Thread::countRunningThreads();
    board->releaseJob();
}

// ---- Qt's events ----

void TStatusForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TStatusForm::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        CheckThread();
    return handled;
}

void TStatusForm::closeEvent(QCloseEvent* event)
{
    // The window hides itself when it may close; Qt's own closing (which would also
    // count it as the application's last window) is never needed.
    event->ignore();
    closeForm();
}

void TStatusForm::reject() { closeForm(); }

void TStatusForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !minimizeWithApplication || !isMinimized())
        return;
    hide();
    // A window that bypasses the window manager (the notification area's icon, which
    // stays the way back) is not minimised.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window != this && window->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
            !(window->windowFlags() & Qt::BypassWindowManagerHint))
            window->showMinimized();
    }
}
