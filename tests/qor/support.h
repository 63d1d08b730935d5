#pragma once
// What the core library's tests share:
//   - the bytes of a text or a byte buffer, a text with a given tag, a text with the
//     case of its letters turned round;
//   - the outcome of an operation as one text, "ok" or "<Class>: <message>";
//   - temporary folders and the files in them, a file-size limit, and a run as an
//     ordinary user also when the suite runs as root; the output of a shell command;
//   - a process-wide setting (a variable, the umask, an environment variable) changed
//     for one scope;
//   - the allocation-failure countdown over the library's heap hooks;
//   - a record of one number for the binary data files;
//   - the timing helpers of the lock and thread tests, and a gate between threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <utility>
#include <vector>

#include "qor/array.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/string.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef QOR_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace qor_test {

// ---- Texts ----------------------------------------------------------------------------

// Every byte of a text or a byte buffer, NUL bytes included.
inline std::string bytes(const qor::STRING& s)
{
    return std::string(s.getText(), static_cast<std::size_t>(s.getLength()));
}
inline std::string bytes(const qor::ArrayOfData& a) { return std::string(a.getStorage(), a.size()); }

// A text with the given character-set tag.
inline qor::STRING tagged(const std::string& text, int32_t tag)
{
    qor::STRING s(text.c_str());
    s.setCharSet(tag);
    return s;
}

// A text of exactly these bytes (NUL bytes included) with the given tag.
inline qor::STRING withBytes(const std::string& text, int32_t tag)
{
    qor::STRING s;
    s.setBuffer(qor::buffer::appendBytes(nullptr, text.data(), static_cast<uint32_t>(text.size())));
    if (!text.empty())
        s.setCharSet(tag);
    return s;
}

// The text with the case of every ASCII letter turned round.
inline std::string otherCase(std::string text)
{
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return text;
}

// ---- Outcomes -------------------------------------------------------------------------

// The class of a library exception without its namespace: "ReadError".
inline std::string className(const qor::LibraryException& e)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    const std::string name = status == 0 && demangled ? demangled.get() : typeid(e).name();
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// "ok" when work returns, else "<Class>: <message>" of the library exception it threw,
// so that an expected failure is one row of a table: {input, "ReadError: File Read Failed"}.
// Any other exception passes through and fails the test.
template <class Work>
std::string outcome(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const qor::LibraryException& e) {
        return className(e) + ": " + e.what();
    }
    return "ok";
}

// An expected outcome that names a file: "<file>" in it stands for the path.
inline std::string naming(std::string expected, const std::string& path)
{
    if (const std::size_t at = expected.find("<file>"); at != std::string::npos)
        expected.replace(at, 6, path);
    return expected;
}

// ---- Files ----------------------------------------------------------------------------

// A fresh folder under $TMPDIR (or /tmp) for one test, removed with everything in it.
class TempFolder {
public:
    // base: the folder to make it in instead of $TMPDIR or /tmp.
    explicit TempFolder(const char* base = nullptr)
    {
        if (!base)
            base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/ledra-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Folders made unreadable by a test must be opened again before removal. A
        // symbolic link is passed over: chmod would change what it points to, which
        // may lie outside the folder (a test's link to /etc).
        for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored))
                ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a name inside the folder.
    std::string operator/(const std::string& name) const { return root + "/" + name; }

    std::string root;
};

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool onDisk(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The bytes of a file, or nothing when there is no file.
inline std::optional<std::string> contentOf(const std::string& path)
{
    if (!onDisk(path))
        return std::nullopt;
    return readBytes(path);
}

// What a command line of the shell writes to its standard output; the test fails when
// it does not exit with 0. Sample files are made with the system's tools this way.
inline std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run: " << command;
        return output;
    }
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed: " << command;
    return output;
}

// Every file below the folder (links and files, not folders), relative to it, sorted.
// Reading the names only, so that a test may poll a folder that a program is writing:
// a file that goes between the listing and a look at it is simply not listed.
inline std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code failed;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, failed);
         !failed && entry != std::filesystem::recursive_directory_iterator(); entry.increment(failed)) {
        std::error_code gone;
        if (!entry->is_directory(gone) && !gone)
            files.push_back(entry->path().lexically_relative(folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline bool runAsRoot() { return ::geteuid() == 0; }

// Runs body as an ordinary user, for what root would be allowed (unreadable folders,
// read-only files): directly when the suite runs as one, else (as root, as CI runs
// it) in a child process that has dropped to the user "nobody". The child reports its
// assertions in the same output, and any failure there fails the test.
template <class Body>
void asOrdinaryUser(Body body)
{
    if (!runAsRoot()) {
        body();
        return;
    }
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user \"nobody\" to drop to";
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        constexpr int notDropped = 3;
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0 || ::geteuid() == 0)
            ::_exit(notDropped);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child as nobody ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not drop to nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child as nobody failed (its messages stand above)";
}

// A test with a temporary folder that writes its input files under their names.
class FilesInFolder : public ::testing::Test {
protected:
    qor::STRING write(const std::string& name, const std::string& content)
    {
        writeBytes(folder / name, content);
        return qor::STRING((folder / name).c_str());
    }

    TempFolder folder;
    const std::string& root = folder.root;
};

// A file-size limit with SIGXFSZ ignored, so that writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved;
        limit.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active = false;

private:
    struct rlimit saved{};
    void (*oldHandler)(int) = SIG_DFL;
};

// ---- Process-wide settings for one scope -----------------------------------------------
// Each guard puts back what was there when it goes, also when a failed assertion or an
// exception leaves the test early, so that the next test finds the process as it was.

// A process-wide variable (a heap hook) with another value.
template <class T>
class ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable(variable), saved(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { variable = std::move(saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable;
    T saved;
};

// The process's file-creation mask; set() changes it again within the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

    void set(mode_t mask) { ::umask(mask); }
    // The mask before the guard.
    mode_t before() const { return saved; }

private:
    mode_t saved;
};

// Sets or (value null) unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old;
        set(value);
    }
    ~ScopedEnv()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// ---- Allocation failures --------------------------------------------------------------

// Under AddressSanitizer: no block is left that nothing points to. A plain build cannot
// see frees, so there the sanitizer build is the check.
inline void expectNoLeaks(const std::string& label)
{
#ifdef QOR_TEST_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << label << ": leaked";
#else
    (void)label;
#endif
}

// Fails one request to the library's heap hooks (the text buffers' and the arrays'
// alike), counting from 0, so that each allocation of an operation can fail in turn,
// and notes the largest block asked of each hook. The hooks are restored when the
// countdown goes, also when an assertion leaves the test early. One countdown at a
// time, on one thread.
class AllocationCountdown {
public:
    AllocationCountdown() : savedRealloc(qor::buffer::reallocBlock), savedCalloc(qor::callocBlock)
    {
        qor::buffer::reallocBlock = &failingRealloc;
        qor::callocBlock = &failingCalloc;
        failAt(-1);
        resetLargest();
    }
    ~AllocationCountdown()
    {
        qor::buffer::reallocBlock = savedRealloc;
        qor::callocBlock = savedCalloc;
    }
    AllocationCountdown(const AllocationCountdown&) = delete;
    AllocationCountdown& operator=(const AllocationCountdown&) = delete;

    // From now on the n-th request fails; -1: none does.
    void failAt(int n)
    {
        remaining = n;
        hit = false;
    }
    // Whether the request chosen by failAt has come (and failed).
    bool failed() const { return hit; }

    // The largest block asked of the text buffers' and of the arrays' hook since the
    // countdown began or the last reset.
    std::size_t largestTextBlock() const { return largestText; }
    std::size_t largestArrayBlock() const { return largestArray; }
    void resetLargest() { largestText = largestArray = 0; }

    // Runs the operation with its first, second, ... allocation failing until it runs
    // through. After each failed run the library's AllocError must have come out and no
    // memory be lost. Returns the number of failed runs.
    template <class Operation>
    int failEachInTurn(const std::string& label, Operation operation)
    {
        const std::string allocFailed = "AllocError: Memory Allocation Failed";
        for (int n = 0; n < maxRuns; ++n) {
            failAt(n);
            const std::string result = outcome(operation);
            const bool hitThisTime = failed();
            failAt(-1);
            if (!hitThisTime) {
                EXPECT_EQ(result, "ok") << label << " with no allocation failing";
                return n;
            }
            // A file's reader adds the file's name.
            EXPECT_EQ(result.substr(0, allocFailed.size()), allocFailed) << label << ", allocation " << n << " failing";
            expectNoLeaks(label + ", allocation " + std::to_string(n) + " failing");
        }
        ADD_FAILURE() << label << ": still failing after " << maxRuns << " allocations";
        return maxRuns;
    }

private:
    static constexpr int maxRuns = 10000;


    static bool fails()
    {
        if (remaining < 0)
            return false;
        if (remaining-- > 0)
            return false;
        hit = true;
        return true;
    }
    static void* failingRealloc(void* block, std::size_t size)
    {
        largestText = std::max(largestText, size);
        return fails() ? nullptr : std::realloc(block, size);
    }
    static void* failingCalloc(std::size_t n, std::size_t size)
    {
        largestArray = std::max(largestArray, n * size);
        return fails() ? nullptr : std::calloc(n, size);
    }

    static inline int remaining = -1;
    static inline bool hit = false;
    static inline std::size_t largestText = 0;
    static inline std::size_t largestArray = 0;
    qor::buffer::ReallocFunction savedRealloc;
    qor::CallocFunction savedCalloc;
};

// A reader as a row of a table: its name, the read (giving the bytes it read) and the
// bytes it must give.
struct ReadCase {
    const char* reader;
    std::function<std::string()> read;
    std::string expected;
};

// Fails each allocation of each read in turn (AllocationCountdown::failEachInTurn): the
// read must allocate, and give the expected bytes once nothing fails.
inline void failEachAllocationOfEach(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        std::string got;
        AllocationCountdown countdown;
        EXPECT_GT(countdown.failEachInTurn(c.reader, [&] { got = c.read(); }), 0) << c.reader;
        EXPECT_EQ(got, c.expected) << c.reader;
    }
}

// ---- Timing ---------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A one-time gate between threads; a wait gives up after five seconds so that a
// failing test ends.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(5), [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

inline long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls a condition that another thread makes true; false when it stays false
// for three seconds.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the thread of this process with the system id tid sleeps. A test thread
// that does nothing but wait after writing its id sleeps only inside that wait.
inline bool isAsleep(int32_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold blanks.
    const std::string::size_type close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// A record of one number for the binary data files, with a size constant of 16 as the
// index file has.
struct NumberRecord {
    static constexpr uint32_t binaryRecordSize = 16;
    uint32_t value = 0;
};

} // namespace qor_test

template <>
inline void qor::writeToBinaryStream<qor_test::NumberRecord>(const qor_test::NumberRecord& record, std::ostream& stream)
{
    writeLittleEndian(stream, record.value, 4);
}

template <>
inline void qor::readFromBinaryStream<qor_test::NumberRecord>(qor_test::NumberRecord& record, std::istream& stream)
{
    record.value = static_cast<uint32_t>(readLittleEndian(stream, 4));
}
