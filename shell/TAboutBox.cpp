#include "TAboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Informazioni su..."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 16);
    panelLayout->setSpacing(16);

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    panelLayout->addWidget(icon);

    auto *texts = new QVBoxLayout;
    Version = new QLabel(QStringLiteral("Versione 1.020"));
    Version->setObjectName(QStringLiteral("Version"));
    QFont bold = Version->font();
    bold.setBold(true);
    Version->setFont(bold);
    Comments = new QLabel(QStringLiteral("Gestione assistenza tecnica , collegabile alle \n"
                                         "Verificazioni Periodiche sui Misuratori Fiscali"));
    Comments->setObjectName(QStringLiteral("Comments"));
    texts->addWidget(Version);
    texts->addWidget(Comments);
    texts->addStretch();
    panelLayout->addLayout(texts);
    layout->addWidget(panel);

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
}

QString TAboutBox::versionText() const
{
    return Version->text();
}
