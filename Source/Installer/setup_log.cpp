/*
 * Writes the log through one open file and turns each failed open, write or flush into an
 * exception with errno.
 */
#include "Source/Installer/setup_log.h"

#include <cerrno>
#include <string>

#include "qor/exceptions.h"

namespace installer {

SetupLog::SetupLog(const qor::STRING& path) : name(path), file(qor::openFile(path, qor::STRING("wb")))
{
    if (!file)
        throw qor::OpenWriteError(path, errno);
}

void SetupLog::write(const char* sourceFile, int sourceLine, const qor::STRING& text)
{
    const std::string line = std::string(sourceFile) + std::to_string(sourceLine) + ": " +
                             std::string(text.getText(), static_cast<std::size_t>(text.getLength())) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() || std::fflush(file.get()) != 0)
        throw qor::WriteError(name, errno);
}

} // namespace installer
