#pragma once
// What the installer's tests share: a temporary folder that is HOME with the XDG
// folders inside it, a setup folder and a destination in it, and an installation of
// groups with its log, record and obsolete files, whose record reads as lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Source/Installer/file_installation.h"
#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_log.h"
#include "qor/xml/node.h"
#include "tests/qor/support.h"

namespace installer_test {

using qor_test::TempFolder;

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside a fresh folder for one test.
class InstallerHome : public ::testing::Test {
protected:
    InstallerHome()
        : home("HOME", folder.root.c_str()), config("XDG_CONFIG_HOME", (folder / ".config").c_str()),
          data("XDG_DATA_HOME", (folder / ".local/share").c_str())
    {
    }

    // A file with its folders.
    std::string put(const std::string& relative, const std::string& bytes) const
    {
        const std::string path = folder / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        qor_test::writeBytes(path, bytes);
        return path;
    }
    std::string putCopy(const std::string& relative, const std::string& source) const
    {
        const std::string path = folder / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    TempFolder folder;
    qor_test::ScopedEnv home;
    qor_test::ScopedEnv config;
    qor_test::ScopedEnv data;
};

// An installation from folder/setup into folder/dest: the log is folder/setup.log, the
// record's setup element a bare one.
class GroupInstallation : public InstallerHome {
protected:
    GroupInstallation()
        : setupFolder(folder / "setup"), destination(folder / "dest"), setup(new qor::xml::Any("setup")),
          record(*setup), log(qor::STRING((folder / "setup.log").c_str()))
    {
        std::filesystem::create_directories(setupFolder);
    }

    installer::FileInstaller installer()
    {
        return installer::FileInstaller(qor::STRING(setupFolder.c_str()), log, record, obsolete);
    }

    // Every entry below the group's folder, as the flow collects them.
    int install(const std::string& group)
    {
        qor::DirectoryList files;
        installer::collectDirectoryFiles(files, qor::STRING((setupFolder + "/" + group).c_str()), qor::STRING());
        return installer().installGroup(qor::STRING(group.c_str()), files, qor::STRING(destination.c_str()));
    }

    // A folder made, or a file put with its relative path as its text, below the
    // temporary folder and recorded in the group as the installer records it; its path.
    std::string made(const std::string& relative, bool isFolder, const char* group)
    {
        const std::string path = folder / relative;
        if (isFolder) {
            std::filesystem::create_directories(path);
            record.addDirectory(qor::STRING(path.c_str()), qor::STRING(group));
        } else {
            put(relative, relative);
            record.addFile(qor::STRING(path.c_str()), installer::fileModeNew, qor::STRING(group));
        }
        return path;
    }

    // The record's entries, one line each: "file <destination> <mode> <group>" or
    // "directory <path> <group>", paths below the temporary folder relative to it.
    std::vector<std::string> recordLines() const
    {
        std::vector<std::string> lines;
        const qor::xml::XmlContainer& files = record.files();
        for (uint32_t i = 0; i < files.getNumObjects(); ++i) {
            const qor::xml::Element* entry = files.getElement(i);
            std::string line = entry->getTag().getText();
            for (const char* attribute : {"destination", "path", "fileMode", "source"}) {
                std::string value = entry->getAttribute(attribute).getText();
                if (value.rfind(folder.root + "/", 0) == 0)
                    value = value.substr(folder.root.size() + 1);
                if (!value.empty())
                    line += " " + value;
            }
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        std::string text = qor_test::readBytes(folder / "setup.log");
        for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    std::string setupFolder;
    std::string destination;
    std::unique_ptr<qor::xml::Any> setup;
    installer::InstalledItems record;
    installer::ObsoleteFiles obsolete;
    installer::SetupLog log;
};

} // namespace installer_test
