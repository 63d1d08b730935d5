/*
 * Creates and drives the three spin boxes that make up a release number, for forms that inherit
 * them. They start without a parent and reach a form through the row that upDownRow builds;
 * showPositions and positions then write and read the number.
 */
#include "Source/Ledra/forms/release_up_downs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace {

// The up-down's range when nothing widens it.
constexpr int upDownMaximum = 100;

// The up-down at 0 in 0 to 100 without wrapping; its text, made read-only.
QLineEdit* prepared(QSpinBox* upDown)
{
    upDown->setRange(0, upDownMaximum);
    upDown->setWrapping(false);
    upDown->setValue(0);
    // The spin box's own accessor for its line edit is protected, so it is found as a child.
    auto* text = upDown->findChild<QLineEdit*>();
    text->setReadOnly(true);
    return text;
}

void showPosition(QSpinBox* upDown, int32_t position)
{
    // The range comes first, since setValue clamps to it. Position 150 gives 0 to 150, -2 gives -2
    // to 100, and a later 3 restores 0 to 100.
    upDown->setRange(std::min(0, position), std::max(upDownMaximum, position));
    upDown->setValue(position);
}

} // namespace

ReleaseUpDowns::ReleaseUpDowns()
    : UpDownMajor(new QSpinBox), UpDownMinor(new QSpinBox), UpDownPatch(new QSpinBox), EditMajor(prepared(UpDownMajor)),
      EditMinor(prepared(UpDownMinor)), EditPatch(prepared(UpDownPatch))
{
}

QHBoxLayout* ReleaseUpDowns::upDownRow() const
{
    auto* row = new QHBoxLayout;
    for (QSpinBox* upDown : {UpDownMajor, UpDownMinor, UpDownPatch})
        row->addWidget(upDown);
    return row;
}

ReleaseNumbers ReleaseUpDowns::positions() const
{
    return {UpDownMajor->value(), UpDownMinor->value(), UpDownPatch->value()};
}

void ReleaseUpDowns::showPositions(const ReleaseNumbers& numbers)
{
    showPosition(UpDownMajor, numbers.majorRelease);
    showPosition(UpDownMinor, numbers.minorRelease);
    showPosition(UpDownPatch, numbers.patchRelease);
}
