#pragma once
// The version information of a program file: what the build compiled into the program
// (cmake/version_info.cmake) as the section "ledra_version" of its ELF file, lines of
// "name=value". The About box shows it.

#include <QString>

#include <cstdint>

namespace frond {

// The name of the section that holds the information.
constexpr const char* versionSectionName = "ledra_version";

class ProgramVersionInfo {
public:
    // Reads the information of the file. A file that cannot be read, is no ELF file
    // of this machine's kind or has no such section leaves every text empty and every
    // number 0; a value the section lacks stays empty.
    explicit ProgramVersionInfo(const QString& fileName);

    QString productName;     // "ProductName"
    QString fileVersionText; // major.minor.release.build in decimal; empty without a section
    QString companyName;     // "CompanyName"
    QString legalCopyright;  // "LegalCopyright"
    QString fileDescription; // "FileDescription"
    // "FileVersion": four numbers joined by dots.
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    uint16_t build = 0;
};

} // namespace frond
