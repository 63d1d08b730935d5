#pragma once
// The attribute values (C_ATTR_VALUES) an item version takes over from another: a new
// version of a file keeps the values of the one before, a new item its parent's. What
// the values mean is the categories' (Source/Ledra/search/attribute_values.h); here
// they are copied as stored. Statements run on the calling thread's connection to the
// repository database.

#include <cstdint>
#include <vector>

// Copies every value of the item version to the new item version, each as it is
// stored (nulls stay null) with a new ID drawn just before its insert; the values
// keep referring to the definitions they were made for. DatabaseError; the copies
// made before a failure stay.
void copyAttributeValues(int32_t itemId, int32_t itemVersion, int32_t newItemId, int32_t newItemVersion);
// The same for values given by their ids, read before by attributeValueIds.
void copyAttributeValues(const std::vector<int32_t>& valueIds, int32_t newItemId, int32_t newItemVersion);
// The ids of the item version's values, in the order the copy takes them. DatabaseError.
std::vector<int32_t> attributeValueIds(int32_t itemId, int32_t itemVersion);
