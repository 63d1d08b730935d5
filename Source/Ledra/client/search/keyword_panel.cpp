/*
 * Makes the controls that the keyword and index search windows share and arranges them on Panel1.
 * The constructor makes everything without a parent, so layOutPanel must follow: its layouts hand
 * the controls to Panel1, which the window then takes into its own layout. The grid comes back so
 * that a window can add rows below row 1.
 */
#include "Source/Ledra/client/search/keyword_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

KeywordVolumePanel::KeywordVolumePanel()
    : Panel1(new QWidget), Label1(new QLabel(QStringLiteral("Keyword:"))), EditKeyword(new QLineEdit),
      ButtonSearch(new QPushButton(QStringLiteral("Search"))), Label9(new QLabel(QStringLiteral("Volume:"))),
      RadioButtonAny(new QRadioButton(QStringLiteral("Any"))), RadioButtonCompany(new QRadioButton(QStringLiteral("Public"))),
      RadioButtonPrivate(new QRadioButton(QStringLiteral("Private"))),
      RadioButtonArchive(new QRadioButton(QStringLiteral("Archive"))),
      LabelNothingFound(new QLabel(QStringLiteral("No items found.")))
{
    RadioButtonAny->setChecked(true);
    LabelNothingFound->hide();
    ButtonSearch->setDefault(true);
}

QGridLayout& KeywordVolumePanel::layOutPanel(std::initializer_list<QWidget*> beforeSearch,
                                        std::initializer_list<QWidget*> behindVolumes)
{
    auto* panel = new QGridLayout(Panel1);
    panel->addWidget(Label1, 0, 0);
    auto* keyword = new QHBoxLayout;
    keyword->addWidget(EditKeyword, 1);
    for (QWidget* control : beforeSearch)
        keyword->addWidget(control);
    keyword->addWidget(ButtonSearch);
    // The row's widgets become children of Panel1 only here, when the row joins the panel's grid.
    panel->addLayout(keyword, 0, 1);
    panel->addWidget(Label9, 1, 0);
    auto* volumes = new QHBoxLayout;
    for (QRadioButton* volume : {RadioButtonAny, RadioButtonCompany, RadioButtonPrivate, RadioButtonArchive})
        volumes->addWidget(volume);
    volumes->addSpacing(16);
    volumes->addWidget(LabelNothingFound);
    volumes->addStretch();
    for (QWidget* control : behindVolumes)
        volumes->addWidget(control);
    // This makes the four radio buttons siblings under Panel1, which is what lets Qt keep just one
    // of them checked.
    panel->addLayout(volumes, 1, 1);
    return *panel;
}

void KeywordVolumePanel::showWhetherFound(bool anything) { LabelNothingFound->setVisible(!anything); }
