// A process-wide service: installers that nest and put back what they replaced, also
// when an exception leaves their scope, and readers on other threads that only ever
// see whole values while another thread installs.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qor/service.h"

namespace {

// The instance is built on the first call, and later calls return the same one. The function's
// address is the template argument below, which is how an installer finds its service without
// being handed it.
qor::Service<std::function<std::string()>>& greeting()
{
    static qor::Service<std::function<std::string()>> instance;
    return instance;
}

qor::Service<int*>& counter()
{
    static qor::Service<int*> instance;
    return instance;
}

using GreetingInstaller = qor::ServiceInstaller<std::function<std::string()>, &greeting>;
using CounterInstaller = qor::ServiceInstaller<int*, &counter>;

TEST(Service, InstallersNestAndPutBackWhatTheyReplacedAlsoOnAnException)
{
    EXPECT_EQ(counter().get(), nullptr) << "nothing before an install";
    int outer = 1;
    int inner = 2;
    {
        const CounterInstaller first(&outer);
        EXPECT_EQ(counter().get(), &outer);
        try {
            // This installer remembers &outer, so unwinding the try block puts that back before
            // the handler runs.
            const CounterInstaller second(&inner);
            EXPECT_EQ(counter().get(), &inner);
            throw std::runtime_error("left early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(counter().get(), &outer);
        // A direct install has no scope to undo it, so &inner stays until first is destroyed and
        // puts back the null pointer it had replaced.
        EXPECT_EQ(counter().install(&inner), &outer) << "install answers the value it replaces";
    }
    EXPECT_EQ(counter().get(), nullptr) << "the value before the first installer, not the last install";
}

TEST(Service, ReadersOnOtherThreadsSeeOnlyWholeValues)
{
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    // A function must be in place before the readers start: calling an empty std::function throws,
    // and an exception leaving a thread ends the process.
    const GreetingInstaller installed([first] { return first; });
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                // The reader calls its own copy, so an install between these two lines can't
                // change what runs.
                const std::function<std::string()> read = greeting().get();
                const std::string text = read();
                if (text != first && text != second)
                    ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i)
        greeting().install(i % 2 ? std::function<std::string()>([first] { return first; })
                                 : std::function<std::string()>([second] { return second; }));
    // The readers loop until they see this flag, so joining before it is set would hang.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
