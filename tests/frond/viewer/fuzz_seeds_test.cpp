// The markup viewer's fuzz seeds run through its fuzz entry, which aborts on a broken
// invariant.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/qor/fuzz/viewer_fuzz_entry.h"

namespace {

TEST(ViewerFuzzSeeds, RunThroughTheEntry)
{
    const QDir seeds(QStringLiteral(LEDRA_VIEWER_FUZZ_CORPUS));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    // Fewer than five files ends the test here. That includes a corpus directory that does not
    // exist, since QDir then returns an empty list.
    ASSERT_GE(names.size(), 5) << seeds.path().toStdString();
    int fitted = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        fitted += qor_fuzz::layOutViewerInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              static_cast<std::size_t>(bytes.size()));
    }
    // Without this check the loop could pass with each seed turned away before layout; one seed
    // that counts as laid out is enough.
    EXPECT_GT(fitted, 0) << "no seed laid out at any width";
}

} // namespace
