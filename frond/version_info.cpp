/*
 * Reads a program's version details from a text block stored in a named section of its ELF file.
 * elfSection checks the file header, loads the table of section names and walks the section
 * headers until a name matches; the constructor then splits the block into name=value lines and
 * fills the fields. When the section can't be read, the constructor returns early and the fields
 * keep their initial values.
 */
#include "frond/version_info.h"

#include <QStringList>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace frond {

namespace {

// Reads count bytes at offset; false when the file is shorter.
bool readAt(std::ifstream& file, uint64_t offset, void* into, std::size_t count)
{
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    // Reading exactly up to the file's end still succeeds. After a short read the stream stays
    // failed, so later reads fail too.
    return file.good();
}

// The bytes of the named section of a 64-bit little-endian ELF file, or nothing.
std::optional<std::string> elfSection(const QString& fileName, const char* sectionName)
{
    std::ifstream file(fileName.toStdString(), std::ios::binary);
    Elf64_Ehdr header;
    // The header's fields are looked at only once it was read whole. The entry size must match
    // because the table is stepped through in units of Elf64_Shdr. A file without sections fails
    // the last test, as 0 >= 0.
    if (!file || !readAt(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    const auto sectionHeader = [&](unsigned index) -> std::optional<Elf64_Shdr> {
        Elf64_Shdr section;
        // The index is widened first, so the product is computed in 64 bits: entry 3 of a table at
        // 1000 lies at 1000 + 3 * 64 = 1192.
        if (!readAt(file, header.e_shoff + uint64_t{index} * sizeof section, &section, sizeof section))
            return std::nullopt;
        return section;
    };
    const auto readSection = [&](const Elf64_Shdr& section) -> std::optional<std::string> {
        constexpr uint64_t largestSection = 1 << 20; // far more than any version block
        // SHT_NOBITS sections have no bytes in the file. The size is tested before the string is
        // allocated, so a damaged header can't demand a huge buffer; 1048576 bytes still pass.
        if (section.sh_type == SHT_NOBITS || section.sh_size > largestSection)
            return std::nullopt;
        std::string bytes(section.sh_size, '\0');
        if (!readAt(file, section.sh_offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    };
    const std::optional<Elf64_Shdr> namesHeader = sectionHeader(header.e_shstrndx);
    const std::optional<std::string> names = namesHeader ? readSection(*namesHeader) : std::nullopt;
    if (!names)
        return std::nullopt;
    for (unsigned index = 0; index < header.e_shnum; ++index) {
        const std::optional<Elf64_Shdr> section = sectionHeader(index);
        if (!section)
            return std::nullopt;
        // The offset is checked before it is used, and the string's own closing NUL stops strcmp
        // even if the table lacks one. The first match decides, even when its bytes can't be read.
        if (section->sh_name < names->size() && std::strcmp(names->c_str() + section->sh_name, sectionName) == 0)
            return readSection(*section);
    }
    return std::nullopt;
}

} // namespace

ProgramVersionInfo::ProgramVersionInfo(const QString& fileName)
{
    const std::optional<std::string> section = elfSection(fileName, versionSectionName);
    if (!section)
        return;
    // The block ends at its first NUL.
    const QString text = QString::fromUtf8(section->c_str());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first equals sign divides, so "ProductName=A=B" gives "A=B". Lines without one
        // are skipped, and a repeated name keeps its last value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (name == QLatin1String("ProductName"))
            productName = value;
        else if (name == QLatin1String("CompanyName"))
            companyName = value;
        else if (name == QLatin1String("LegalCopyright"))
            legalCopyright = value;
        else if (name == QLatin1String("FileDescription"))
            fileDescription = value;
        else if (name == QLatin1String("FileVersion")) {
            // Parts after the fourth are ignored, and missing ones leave their fields alone. A
            // part that is no number or exceeds 65535 becomes 0.
            const QStringList numbers = value.split(QLatin1Char('.'));
            uint16_t* const fields[] = {&major, &minor, &release, &build};
            for (qsizetype i = 0; i < numbers.size() && i < 4; ++i)
                *fields[i] = numbers[i].toUShort();
        }
    }
    fileVersionText = QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

} // namespace frond
