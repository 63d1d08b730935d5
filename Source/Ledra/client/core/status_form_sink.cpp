/*
 * Passes each status call straight on to the progress window and returns the window's answer, so
 * the sink keeps no status of its own.
 */
#include "Source/Ledra/client/core/status_form_sink.h"

#include "Source/Ledra/client/core/progress/status_form.h"

StatusFormSink::StatusFormSink(TStatusForm& form) : form(form) {}

StatusFormSink::~StatusFormSink() = default;

bool StatusFormSink::setStatus(const qor::STRING& title, const qor::STRING& text) { return form.setStatus(title, text); }

bool StatusFormSink::pushStatus(const qor::STRING& title, const qor::STRING& text)
{
    return form.pushStatus(title, text);
}

bool StatusFormSink::popStatus() { return form.popStatus(); }

bool StatusFormSink::setIdleText(const qor::STRING& text) { return form.setIdleText(text); }

bool StatusFormSink::isStopRequested() { return form.isStopRequested(); }

qor::SharedObjectPointer<qor::Thread> StatusFormSink::attachedJob()
{
    // The temporary from job() lives to the end of this statement, so the job stays counted until
    // the new pointer holds it.
    return qor::SharedObjectPointer<qor::Thread>(form.job().get());
}

std::unique_ptr<StatusFormSink> installStatusFormSink(TStatusForm& form) { return std::make_unique<StatusFormSink>(form); }
