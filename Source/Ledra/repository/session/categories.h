#pragma once
// Categories of metadata in memory: a category (CATEGORIES) defines attributes
// (C_ATTR_DEFS) in numbered versions, and an item version holds values for them
// (C_ATTR_VALUES). One CategoryData is one version of a category with its definitions,
// each with the values of one item version. The main data module reads them and
// copies an item version's values (TLedraDataModule, ledra_data_module.h).
//
// The arrays are the core library's: copying a definition copies its values; the
// references to controls of the attributes window are copied as they are.

#include <array>
#include <cstdint>

#include "qor/array.h"
#include "qor/dynamic_var.h"
#include "qor/string.h"

class QWidget;

// The type of an attribute (C_ATTR_DEFS.TYPE), in the order of the categories
// window's type list.
enum AttributeType : uint8_t {
    stringAttribute = 0,
    dateAttribute = 1,
    timeAttribute = 2,
    numberAttribute = 3,
    integerAttribute = 4,
};

// One value: empty, a text, an integer, a float, a date or a time.
struct AttributeValue {
    qor::DynamicVar value;
    // The controls that show the value in the attributes window; set and used only there.
    std::array<QWidget*, 3> controls{};
};

// One attribute of a category version, from its C_ATTR_DEFS row.
struct AttrDefinition {
    qor::STRING name;
    uint8_t type = stringAttribute; // an AttributeType
    int32_t minCount = 0;
    int32_t maxCount = 0;
    int32_t id = 0; // the row's ID, which values refer to
    int32_t attrId = 0;
    bool required = false;
    // The label of the attributes window; set and used only there.
    QWidget* labelControl = nullptr;
    qor::Array<AttributeValue> values;
};

// One version of a category.
struct CategoryData {
    qor::STRING name;
    int32_t id = 0;      // CATEGORIES.ID
    int32_t version = 0; // CATEGORY_VERSION
    qor::Array<AttrDefinition> definitions;
};
