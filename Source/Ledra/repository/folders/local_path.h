#pragma once
// Local paths built from item names. Names come from rows that any client (or an older
// program) wrote, so a name may hold "..", "." or '/' steps; a path built from them on
// a mapped directory must still name something inside that directory, or a save would
// create, rename or write files elsewhere. Every local path that the repository makes
// from item names goes through joinBelow.

#include <initializer_list>

#include "qor/string.h"

// The base directory joined with the names, each of which may hold several steps
// separated by '/'. Empty steps and "." are dropped and ".." takes back the step
// before it, lexically, without looking at the disk (a link below base is not
// followed). The base stays as it is given; one '/' separates it from the steps. The
// result ends with '/' only when the last name does.
// Empty ("refused") when base is empty, when a ".." would step above base, or when
// nothing is left below base (the result would be base itself).
qor::STRING joinBelow(const qor::STRING& base, std::initializer_list<qor::STRING> names);
