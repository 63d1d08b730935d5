#pragma once
// The progress window as the process's status sink (status_sink.h): the repository's
// walks report into the window and read the stop flag of the window's job, without
// the repository knowing the window. The program installs it at start-up, once its
// progress window exists, for as long as that window lives.

#include <memory>

#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_services.h"

class TStatusForm;

class StatusFormSink final : public StatusSink {
public:
    // Installs the sink for the form, in place of the one installed before.
    explicit StatusFormSink(TStatusForm& form);
    // Puts the sink installed before back. A walk still running must have ended.
    ~StatusFormSink();
    StatusFormSink(const StatusFormSink&) = delete;
    StatusFormSink& operator=(const StatusFormSink&) = delete;

    // The form's status calls: any thread, the form's job's stop flag returned.
    bool setStatus(const qor::STRING& title, const qor::STRING& text) override;
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) override;
    bool popStatus() override;
    bool setIdleText(const qor::STRING& text) override;
    bool isStopRequested() override;
    // The form's attached job.
    qor::SharedObjectPointer<qor::Thread> attachedJob() override;

private:
    TStatusForm& form;
    const StatusSinkInstaller installed{this};
};

// The program's start-up, once its progress window exists: the form becomes the
// process's status sink until the returned sink goes, which the program keeps as long
// as the form lives.
[[nodiscard]] std::unique_ptr<StatusFormSink> installStatusFormSink(TStatusForm& form);
