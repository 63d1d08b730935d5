// The main function of the tests of forms: they run inside a QApplication, made once
// the tests start (listing them needs none), on the platform that the test's
// environment names (offscreen under CTest).

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class Application : public ::testing::Environment {
public:
    Application(int& argc, char** argv) : argc(argc), argv(argv) {}

    void SetUp() override { application = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { application.reset(); }

private:
    int& argc; // QApplication keeps a reference
    char** argv;
    std::unique_ptr<QApplication> application;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Application(argc, argv));
    return RUN_ALL_TESTS();
}
