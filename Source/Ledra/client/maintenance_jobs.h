#pragma once
// The jobs of the Administration menu that work on the whole database: the database
// check and the refreshes of the EXIF rows and the MIME types, each the data module's
// walk (ledra_data_module.h) run under the progress window. They take no item.

#include "Source/Ledra/client/core/thread_ledra.h"

// Checks the database as the user asked for it: waiting for nobody, "No errors" in a
// box when nothing was found.
class THREAD_CHECK_DB : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Check Database"; }
};

class THREAD_REFRESH_EXIFS : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Refresh Exifs"; }
};

class THREAD_REFRESH_MIME_TYPES : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Refresh Mime Types"; }
};
