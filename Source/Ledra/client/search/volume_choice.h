#pragma once
// The Volume option of the search windows: Any, Public, Private or Archive.

#include "Source/Ledra/repository/items/item.h"

class QRadioButton;

// The volume root the checked option names: the company volume for Public, the archive
// volume for Archive, the user's personal folder for Private (made when he has none);
// null for Any.
ItemPointer chosenVolumeRoot(const QRadioButton& company, const QRadioButton& personal, const QRadioButton& archive);
