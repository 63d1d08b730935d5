/*
 * Builds the About box in two stages. The base constructor reads the version information, lays out
 * the panel and fills the labels through FormCreate; the subclass then adds the OpenSSL notice to
 * the same panel layout and makes the window taller. The texts are set at construction and not
 * refreshed when the box is shown again.
 */
#include "Source/Ledra/client/about_form.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "frond/application.h"

namespace {

constexpr int clientWidth = 439;
constexpr int clientHeight = 197;
// The 49 pixels more than clientHeight hold the notice, 33 high, and leave 16 for spacing.
constexpr int openSslClientHeight = 246;
constexpr int textWidth = 401;
constexpr int pictureSize = 33;

// The label has no parent yet; the layout it is added to gives it one. Its size is fixed, so text
// that needs more lines than fit is cut off.
QLabel* wrappedLabel(int height)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setFixedSize(textWidth, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The fixed picture of the form: a small seal of our own.
QPixmap sealPicture()
{
    QPixmap picture(pictureSize, pictureSize);
    // A new pixmap's content is undefined, and the corners outside the circle must stay clear.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 110, 150));
    painter.setPen(QPen(QColor(18, 52, 86), 2));
    // The inset of 2 leaves room for the outline, which reaches 1 pixel beyond the ellipse: the
    // drawing spans 1 to 32 of 33.
    painter.drawEllipse(2, 2, pictureSize - 4, pictureSize - 4);
    painter.setBrush(QColor(240, 170, 40));
    painter.setPen(Qt::NoPen);
    painter.drawRect(8, 15, pictureSize - 16, 4);
    return picture;
}

} // namespace

// Members are initialised in the order of their declaration, so Panel1 exists when panelLayout is
// built on it.
TAboutProgramForm::TAboutProgramForm(QWidget* owner, const QString& programFile)
    : QDialog(owner), versionInfo(programFile.isEmpty() ? frond::programFilePath() : programFile), Panel1(new QFrame), ProgramIcon(new QLabel),
      ProductName(new QLabel), Version(new QLabel), Copyright(wrappedLabel(33)), Comments(wrappedLabel(39)),
      Image1(new QLabel), OKButton(new QPushButton(QStringLiteral("OK"))), panelLayout(new QVBoxLayout(Panel1))
{
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    ProgramIcon->setFixedSize(pictureSize, pictureSize);
    // An icon may yield a smaller pixmap than asked for; this stretches it to the label.
    ProgramIcon->setScaledContents(true);
    Image1->setFixedSize(pictureSize, pictureSize);
    Image1->setPixmap(sealPicture());

    auto* top = new QHBoxLayout;
    top->addWidget(ProgramIcon);
    auto* names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Version);
    top->addLayout(names, 1);
    top->addWidget(Image1, 0, Qt::AlignTop);
    panelLayout->addLayout(top);
    panelLayout->addWidget(Copyright);
    panelLayout->addWidget(Comments);

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(OKButton, 0, Qt::AlignHCenter);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(clientWidth, clientHeight);
    // Comes last because it writes into the labels made above.
    FormCreate();
}

void TAboutProgramForm::FormCreate()
{
    setWindowTitle(versionInfo.productName + QStringLiteral(" by ") + versionInfo.companyName);
    ProductName->setText(QGuiApplication::applicationDisplayName());
    const QIcon icon = QApplication::windowIcon();
    ProgramIcon->setPixmap(icon.pixmap(pictureSize, pictureSize));
    Version->setText(versionInfo.fileVersionText);
    Copyright->setText(versionInfo.legalCopyright);
    Comments->setText(versionInfo.fileDescription);
}

// The base constructor has finished by now, so the notice lands below the comments, and the new
// fixed size replaces the one set there.
TAboutOpenSSLForm::TAboutOpenSSLForm(QWidget* owner, const QString& programFile)
    : TAboutProgramForm(owner, programFile), Label1(wrappedLabel(33))
{
    Label1->setText(QString::fromLatin1(openSslNotice));
    panelLayout->addWidget(Label1);
    setFixedSize(clientWidth, openSslClientHeight);
}

TAboutOpenSSLForm& aboutOpenSSLForm()
{
    return madeOnFirstUse<TAboutOpenSSLForm>();
}
