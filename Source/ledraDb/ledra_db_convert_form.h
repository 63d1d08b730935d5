#pragma once
// TLedraDbConvertForm: the administration window of the repository's database, over
// the aliases LEDRA, LEDRA_OLD and LEDRA_BACKUP and the description file LEDRA.XML
// beside the program. Upgrade stays disabled until the databases ask for it.

#include "Source/ledraDb/db_convert_form.h"

class TLedraDbConvertForm : public TDbConvertForm {
public:
    explicit TLedraDbConvertForm(TConfigDataModule& configDataModule, QWidget* parent = nullptr);

    // "LEDRA".
    qor::STRING schemaName() const override;
    // A LedraDatabaseSchema, which repairs the volumes of the item tree as it copies.
    std::unique_ptr<qor::vcl::DatabaseSchema> newSchema() const override;
};
