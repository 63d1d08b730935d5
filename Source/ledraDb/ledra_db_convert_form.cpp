/*
 * Ties the general administration window to one schema by answering the two questions the base
 * asks of a subclass: the schema's name and the schema object to work with.
 */
#include "Source/ledraDb/ledra_db_convert_form.h"

#include <QPushButton>

#include "Source/ledraDb/ledra_database_schema.h"

TLedraDbConvertForm::TLedraDbConvertForm(TConfigDataModule& configDataModule, QWidget* parent)
    : TDbConvertForm(configDataModule, parent)
{
    setWindowTitle(QStringLiteral("Ledra Database Administration"));
    UpgradeButton->setEnabled(false);
}

qor::STRING TLedraDbConvertForm::schemaName() const { return "LEDRA"; }

std::unique_ptr<qor::vcl::DatabaseSchema> TLedraDbConvertForm::newSchema() const
{
    return std::make_unique<LedraDatabaseSchema>();
}
