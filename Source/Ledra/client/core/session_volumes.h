#pragma once
// What a program loads after its login, as the client and the background program do:
// the template and archive volumes, the task status and types, the company volume;
// each step's text on the start-up window first. The start-up's texts before the
// loading are both programs' too.

#include <functional>

#include "Source/Ledra/repository/items/item.h"

namespace session_steps {
constexpr const char* startingApplication = "Starting Application";
constexpr const char* connectingToDatabase = "Connecting To Database";
constexpr const char* creatingSession = "Creating Session";
constexpr const char* unableToConnect = "Unable to connect to database.\n";
constexpr const char* errorCaption = "Error";
constexpr const char* initTemplateVolume = "Init. Template Volume";
constexpr const char* initArchiveVolume = "Init. Archive Volume";
constexpr const char* loadingTaskStatus = "Loading Task Status";
constexpr const char* loadingTaskTypes = "Loading Task Types";
constexpr const char* loadingCompanyVolume = "Loading Company Volume";
} // namespace session_steps

// The company volume, loaded last.
ItemPointer loadSessionVolumes(const std::function<void(const char* stepText)>& showStep);
