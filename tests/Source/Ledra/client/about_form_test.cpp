// The About box from the program's version information.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "Source/Ledra/client/about_form.h"

namespace {

// The application's title for one test.
class Title {
public:
    // The application name belongs to the whole process. The old one is read before the new one is
    // set, and the destructor puts it back, so that the tests do not depend on their order.
    explicit Title(const char* title) : previous(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(QString::fromUtf8(title));
    }
    ~Title() { QCoreApplication::setApplicationName(previous); }

private:
    QString previous;
};

TEST(AboutForm, DescribesTheProgramFromItsVersionInformation)
{
    // Set before the form is made, since the form takes ProductName from the application and not
    // from the version information.
    const Title title("Ledra Manager");
    TAboutOpenSSLForm form;
    EXPECT_EQ(form.windowTitle(), "Ledra by qor");
    EXPECT_EQ(form.ProductName->text(), "Ledra Manager");
    // Two zero parts follow the project's version: 2.0 would show as 2.0.0.0.
    EXPECT_EQ(form.Version->text(), QStringLiteral("%1.0.0").arg(QStringLiteral(LEDRA_PROJECT_VERSION)));
    EXPECT_EQ(form.Copyright->text(), "Copyright 2026 qor");
    EXPECT_EQ(form.Comments->text(), "The start-up's tests");
    EXPECT_EQ(form.Label1->text(), "This product includes software developed by the OpenSSL Project for use in the "
                                   "OpenSSL Toolkit. (http://www.openssl.org/)");
    EXPECT_EQ(form.size(), QSize(439, 246));
    EXPECT_TRUE(form.OKButton->isDefault());
}

TEST(AboutForm, AProgramWithoutVersionInformationLeavesTheLabelsEmpty)
{
    const Title title("Ledra Manager");
    // The second argument names the program whose version information is read. With none found,
    // the title keeps just the " by " between two empty names.
    TAboutProgramForm form(nullptr, QStringLiteral("/bin/sh"));
    EXPECT_EQ(form.windowTitle(), " by ");
    EXPECT_EQ(form.ProductName->text(), "Ledra Manager");
    EXPECT_EQ(form.Version->text(), "");
    EXPECT_EQ(form.Copyright->text(), "");
    EXPECT_EQ(form.Comments->text(), "");
    EXPECT_EQ(form.size(), QSize(439, 197));
}

} // namespace
