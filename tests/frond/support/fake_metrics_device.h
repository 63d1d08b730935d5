#pragma once
// A drawing device with fixed metrics, for tests of layout: every character is half the
// font's pixel height wide (7 px at 14 px) plus the character extra, and a line is the
// font's pixel height high, whatever fonts the machine has. It still draws into its
// surface, and records every text it draws with its top left and font.

#include "frond/device.h"

#include <QPoint>
#include <QString>

#include <vector>

namespace frond_test {

struct DrawnText {
    QString text;
    QPoint topLeft;
    frond::Font font;
};

class FakeMetricsDevice : public frond::Device {
public:
    using frond::Device::Device;

    const std::vector<DrawnText>& drawn() const { return texts; }

protected:
    QSize lineExtent(const QString& line) override;
    double lineAdvance(const QString& line) override;
    void textDrawn(const QString& text, QPoint topLeft) override;

private:
    std::vector<DrawnText> texts;
};

} // namespace frond_test
