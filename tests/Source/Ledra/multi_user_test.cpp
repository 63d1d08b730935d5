// Several users on one PostgreSQL database and one storage folder, set up by the
// README's section "Several users on one server" run as it stands: its shell blocks,
// in order, with the installation's names set to the test's own (a unique prefix for
// the OS users, their group, the roles and the database, all removed at the end; the
// storage folder in the test's folder; the program of this build). Then each user's
// session runs in a process of his own as that OS user (multi_user_member.cpp), each
// with another umask: the administrator's first start, which adds the second user and
// a shared folder with a document, then writes through the windows that keep the
// repository up (categories, task types and states, a lock, a purge, a permission),
// so that a right the README's grants leave out fails there; the second user's first
// start, which stores a version, reads the first user's and cannot touch the first
// user's key. Last, as root, the storage folder: every folder with the root's group
// and bits, keys/ sticky, every stored file read-only for all and its owner's, both
// keys in place.
//
// It makes OS users, so it needs root (as CI runs), and the private PostgreSQL cluster
// of tools/test.sh (LEDRA_TEST_PGPORT), which lets postgres in over loopback.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <map>
#include <pwd.h>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/Source/Ledra/multi_user_texts.h"
#include "tests/qor/support.h"
#include "tests/support/test_databases.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

constexpr const char* sectionHeading = "## Several users on one server";
// How each shell block of the section begins, and so how it runs.
constexpr const char* namesBlock = "# the names of the installation";
constexpr const char* installBlock = "# install and build"; // the build's own program stands in
constexpr const char* rootBlock = "# as root:";
constexpr const char* eachUserBlock = "# as root, for each user";
// The names the names block sets, in its order.
const std::vector<std::string> installationNames = {"team", "database", "storage", "ledra"};

struct ShellBlock {
    std::string text;
    std::string firstLine() const { return text.substr(0, text.find('\n')); }
};

// The ```sh blocks of the README's section, without the indentation of their fences.
std::vector<ShellBlock> readmeBlocks()
{
    std::ifstream readme(LEDRA_README);
    std::vector<ShellBlock> blocks;
    bool inSection = false;
    bool inBlock = false;
    std::size_t indent = 0; // of the open block's fence
    std::string line;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == sectionHeading;
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t start = line.find_first_not_of(' ');
        const std::string trimmed = start == std::string::npos ? "" : line.substr(start);
        if (!inBlock) {
            if (trimmed == "```sh") {
                inBlock = true;
                indent = start;
                blocks.emplace_back();
            }
        } else if (trimmed == "```") {
            inBlock = false;
        } else {
            blocks.back().text += (line.size() > indent ? line.substr(indent) : "") + "\n";
        }
    }
    return blocks;
}

// A process's exit status and what it wrote to stdout and stderr.
struct Ran {
    int status = -1;
    std::string output;
};

Ran run(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForStarted(10000)) {
        ran.output = "did not start: " + process.errorString().toStdString();
        return ran;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ran.output = "killed after " + std::to_string(timeoutMs) + " ms\n";
    }
    ran.output += process.readAll().toStdString();
    if (process.exitStatus() == QProcess::NormalExit)
        ran.status = process.exitCode();
    return ran;
}

std::string randomHex(int digits)
{
    std::random_device device;
    std::string text;
    for (int i = 0; i < digits; ++i)
        text += "0123456789abcdef"[device() % 16];
    return text;
}

struct OsUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

class MultiUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!runAsRoot())
            GTEST_SKIP() << "making the test's OS users needs root (CI runs as root)";
        SKIP_WITHOUT_POSTGRES();
        ::chmod(folder.root.c_str(), 0755); // the users reach their homes and the storage folder
        for (const char* sub : {"home", "tmp", "srv"})
            std::filesystem::create_directory(folder / sub);
        ::chmod((folder / "tmp").c_str(), 01777);
        for (const char* who : {"anna", "bruno"}) {
            const std::string name = prefix + who;
            const std::string home = folder / ("home/" + std::string(who));
            made.push_back(name);
            ASSERT_EQ(asRoot({"useradd", "-m", "-d", home, "-s", "/bin/sh", name}).status, 0);
            const struct passwd* entry = ::getpwnam(name.c_str());
            ASSERT_NE(entry, nullptr);
            users.push_back({name, entry->pw_uid, entry->pw_gid, home});
        }
    }

    void TearDown() override
    {
        if (made.empty())
            return;
        superuser("postgres", "DROP DATABASE IF EXISTS \"" + names.at("database") + "\" WITH (FORCE)");
        superuser("postgres", "DROP ROLE IF EXISTS \"" + prefix + "anna\", \"" + prefix + "bruno\", \"" +
                                  names.at("team") + "\"");
        for (const std::string& name : made)
            asRoot({"userdel", name});
        asRoot({"groupdel", names.at("team")});
    }

    // A program run as root in the test's folder.
    Ran asRoot(const std::vector<std::string>& command)
    {
        QProcess process;
        process.setProcessEnvironment(rootEnvironment());
        process.setWorkingDirectory(QString::fromStdString(folder.root));
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        return run(process, QString::fromStdString(command[0]), arguments, 120000);
    }

    // A statement as the cluster's superuser; its rows, columns split by '|'.
    std::string superuser(const std::string& database, const std::string& statement)
    {
        const Ran ran = asRoot({"psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                                postgresPort(), "-U", "postgres", "-d", database, "-c", statement});
        EXPECT_EQ(ran.status, 0) << statement << "\n" << ran.output;
        return ran.output;
    }
    std::string sql(const std::string& statement) { return superuser(names.at("database"), statement); }

    // The shell blocks of the README run as root: the installation's names first, then
    // the block.
    QProcessEnvironment rootEnvironment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.root));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(folder / "tmp"));
        // PostgreSQL's programs and the client reach the private cluster: no host, no
        // port in the README's commands, so libpq takes these.
        environment.insert(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("PGPORT"), QString::fromLatin1(postgresPort()));
        for (const char* sanitizer : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(sanitizer))
                environment.insert(QString::fromLatin1(sanitizer), QString::fromLatin1(value));
        suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
        return environment;
    }
    std::string namesScript() const
    {
        std::string script;
        for (const std::string& name : installationNames)
            script += name + "='" + names.at(name) + "'\n";
        return script;
    }
    void runBlock(const std::string& text, const std::string& label)
    {
        const Ran ran = asRoot({"bash", "-euo", "pipefail", "-c", namesScript() + text});
        EXPECT_EQ(ran.status, 0) << label << ":\n" << text << "\n" << ran.output;
    }

    // The README's section, block by block.
    void runReadme()
    {
        const std::vector<ShellBlock> blocks = readmeBlocks();
        ASSERT_FALSE(blocks.empty()) << "no shell blocks under \"" << sectionHeading << "\"";
        int rootBlocks = 0;
        int userBlocks = 0;
        for (const ShellBlock& block : blocks) {
            const std::string first = block.firstLine();
            if (first == namesBlock) {
                std::vector<std::string> set;
                std::istringstream lines(block.text);
                for (std::string line; std::getline(lines, line);)
                    if (std::smatch name; std::regex_search(line, name, std::regex("^([a-z]+)=")))
                        set.push_back(name[1]);
                EXPECT_EQ(set, installationNames) << "the test sets these names in place of the README's";
            } else if (first == installBlock) {
                // Installed by tools/test.sh, built by this build.
            } else if (first == eachUserBlock) {
                ++userBlocks;
                const std::regex userLine("(^|\n)user=[^\n]*\n");
                ASSERT_TRUE(std::regex_search(block.text, userLine)) << "the block sets user=";
                for (const OsUser& user : users)
                    runBlock(std::regex_replace(block.text, userLine, "$1user='" + user.name + "'\n"), first + " " + user.name);
            } else if (first.rfind(rootBlock, 0) == 0) {
                ++rootBlocks;
                runBlock(block.text, first);
            } else {
                ADD_FAILURE() << "a block the test does not know how to run: " << first;
            }
        }
        EXPECT_GE(rootBlocks, 3);
        EXPECT_EQ(userBlocks, 1);
    }

    // One user's session (multi_user_member.cpp) in a process of his, with his groups
    // as a new login has them and his own umask.
    Ran session(const OsUser& user, const OsUser& partner, const char* testName, mode_t umask)
    {
        int count = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        EXPECT_GE(::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count), 0);
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(user.home));
        environment.insert(QStringLiteral("USER"), QString::fromStdString(user.name));
        environment.insert(QStringLiteral("LOGNAME"), QString::fromStdString(user.name));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LEDRA_TEAM_PARTNER"), QString::fromStdString(partner.name));
        const QProcessEnvironment root = rootEnvironment();
        for (const QString& name : root.keys())
            if (name.startsWith(QLatin1String("PG")) || name.endsWith(QLatin1String("SAN_OPTIONS")))
                environment.insert(name, root.value(name));

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(user.home));
        const uid_t uid = user.uid;
        const gid_t gid = user.gid;
        process.setChildProcessModifier([uid, gid, groups, umask] {
            ::umask(umask);
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
                ::geteuid() == 0)
                ::_exit(3);
        });
        return run(process, QStringLiteral(LEDRA_MEMBER_PROGRAM),
                   {QStringLiteral("--gtest_filter=TeamMember.") + QString::fromLatin1(testName)}, 240000);
    }

    std::string storage() const { return names.at("storage"); }

    const std::string prefix = "lmu" + randomHex(6) + "_";
    TempFolder folder;
    const std::map<std::string, std::string> names = {{"team", prefix + "team"},
                                                      {"database", prefix + "db"},
                                                      {"storage", folder / "srv/ledra"},
                                                      {"ledra", LEDRA_PROGRAM}};
    std::vector<std::string> made;
    std::vector<OsUser> users;
};

// The commands of a shell text, each as its words: comments dropped, a line that ends
// in a backslash continued by the next.
std::vector<std::vector<std::string>> shellCommands(const std::string& text)
{
    std::vector<std::vector<std::string>> commands(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream parts(line.substr(0, line.find('#')));
        bool continued = false;
        for (std::string word; parts >> word;) {
            continued = word == "\\";
            if (!continued)
                commands.back().push_back(word);
        }
        if (!continued && !commands.back().empty())
            commands.emplace_back();
    }
    commands.pop_back();
    return commands;
}

// The packages that tools/run.sh installs to run the program on one machine.
std::vector<std::string> runScriptPackages()
{
    std::ifstream script(LEDRA_RUN_SCRIPT);
    std::stringstream text;
    text << script.rdbuf();
    const std::string all = text.str();
    const std::size_t start = all.find("packages=(");
    const std::size_t end = all.find(')', start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::vector<std::string> packages;
    for (const std::vector<std::string>& words :
         shellCommands(all.substr(start + std::strlen("packages=("), end - start - std::strlen("packages=("))))
        packages.insert(packages.end(), words.begin(), words.end());
    return packages;
}

// The README's install block gets a server machine what a user's session there needs:
// every package that tools/run.sh installs for a start on one machine.
TEST(TeamReadme, TheInstallBlockInstallsWhatTheProgramNeedsToRun)
{
    std::vector<std::string> installed;
    for (const ShellBlock& block : readmeBlocks())
        if (block.firstLine() == installBlock)
            for (const std::vector<std::string>& words : shellCommands(block.text))
                if (words.size() > 2 && words[0] == "apt-get" && words[1] == "install")
                    std::copy_if(words.begin() + 2, words.end(), std::back_inserter(installed),
                                 [](const std::string& word) { return word.front() != '-'; });
    const std::vector<std::string> needed = runScriptPackages();
    ASSERT_FALSE(needed.empty()) << "no packages=( in " << LEDRA_RUN_SCRIPT;
    ASSERT_FALSE(installed.empty()) << "no apt-get install in the block \"" << installBlock << "\"";
    for (const std::string& package : needed)
        EXPECT_NE(std::find(installed.begin(), installed.end(), package), installed.end())
            << package << " (tools/run.sh) is missing from the README's install block";
}

mode_t modeOf(const struct stat& info) { return info.st_mode & 07777; }

TEST_F(MultiUser, TheReadmesStepsGiveTwoClientsThatShareWithoutTrespassing)
{
    runReadme();
    ASSERT_FALSE(HasFailure()) << "the README's steps did not run through";
    const OsUser& anna = users[0];
    const OsUser& bruno = users[1];
    const struct group* team = ::getgrnam(names.at("team").c_str());
    ASSERT_NE(team, nullptr);

    // The sessions: the administrator's umask shuts everybody out, the second user's
    // lets the group read only.
    const Ran first = session(anna, bruno, "TheAdministratorAddsTheSecondUserAndSharesAFolder", 077);
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_NE(first.output.find("[  PASSED  ] 1 test."), std::string::npos) << first.output;
    const Ran second = session(bruno, anna, "TheSecondUserStoresAVersionAndReadsTheFirstUsersOne", 022);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("[  PASSED  ] 1 test."), std::string::npos) << second.output;

    EXPECT_EQ(sql("select username || '|' || permissions from user_tab where type = 0 order by id"),
              anna.name + "|-1\n" + bruno.name + "|1\n");

    // The storage folder as the two left it.
    std::map<std::string, std::vector<std::string>> storedBy; // owner: texts
    std::vector<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage())) {
        const std::string path = entry.path().string();
        const std::string relative = std::filesystem::relative(entry.path(), storage()).string();
        struct stat info;
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_gid, team->gr_gid) << relative << " has the root's group";
        const bool underKeys = relative.rfind("keys", 0) == 0;
        if (S_ISDIR(info.st_mode)) {
            EXPECT_EQ(modeOf(info), relative == "keys" ? 03770u : 02770u) << relative;
        } else if (underKeys) {
            keys.push_back(relative);
            EXPECT_EQ(modeOf(info) & 0022, 0u) << relative << " is written by its owner alone";
            const OsUser& owner = relative == "keys/" + anna.name + ".key_pub" ? anna : bruno;
            EXPECT_EQ(info.st_uid, owner.uid) << relative;
            EXPECT_EQ(contentOf(path), contentOf(owner.home + "/.local/share/.personalRSA.key_pub")) << relative;
        } else {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << relative;
            EXPECT_TRUE(std::regex_match(relative, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{2}/[0-9]{8}\\.dat"))) << relative;
            EXPECT_EQ(modeOf(info), 0440u) << relative << ": read-only for the group, nothing for others";
            storedBy[info.st_uid == anna.uid ? anna.name : info.st_uid == bruno.uid ? bruno.name : "?"].push_back(
                readBytes(path));
        }
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"keys/" + anna.name + ".key_pub", "keys/" + bruno.name + ".key_pub"}));
    EXPECT_EQ(storedBy, (std::map<std::string, std::vector<std::string>>{{anna.name, {firstDocumentText}},
                                                                          {bruno.name, {secondDocumentText}}}));
    EXPECT_EQ(sql("select count(*) from i_storage"), "2\n");
}

} // namespace
