#pragma once
// ACTION_ATTRIBUTES, "Attributes...": the attribute values of an item's current version
// in TAttributesForm (attributes_form.h), editable. Its one object registers itself.
// showAttributesOf is what the versions window calls for a chosen version, read-only.

#include <cstdint>

#include "Source/Ledra/client/core/action_base.h"

class TAttributesForm;

class ACTION_ATTRIBUTES : public ACTION_BASE_PROPERTIES {
public:
    // "Attributes...".
    const char* getLabel() const override;
    // The window for the item with itemVersion 0 (a file's current version, else 0),
    // modal; ActionResult::reload when it closed with OK, else nothing.
    uint8_t perform(ItemPointer item) override;
};

// The client's one attributes window, made on first use (client_forms.h releases it).
TAttributesForm& attributesForm();

// The window for that version of the file, read-only when the version is not 0; the
// modal result.
int showAttributesOf(const ItemPointer& item, int32_t version);
