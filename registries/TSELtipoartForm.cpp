/*
 * Builds the article-kind dialog as a two-button choice and runs it through the shared modal
 * helpers, which get the window through TSELtipoartFormRef. Each click on either radio, and each
 * show the program makes, emits kindChanged with the current kind. chooseArticleKind can pass that
 * on to `follow`, and on "OK" it copies the kind into the value it returns.
 */
#include "TSELtipoartForm.h"

#include "ui/ModalWindow.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TSELtipoartForm *TSELtipoartFormRef = nullptr;

int showTSELtipoartForm(QWidget *parent)
{
    return ui::showModal(TSELtipoartFormRef, parent);
}

int chooseArticleKind(QWidget *parent, const std::function<void(int)> &follow)
{
    int kind = -1;
    // Both connections are made on the form that showPrepared hands in. `kind` is captured by
    // reference and is read only after showPrepared returns.
    const int result = ui::showPrepared(TSELtipoartFormRef, parent, [&](TSELtipoartForm &form) {
        if (follow)
            QObject::connect(&form, &TSELtipoartForm::kindChanged, &form, follow);
        QObject::connect(&form, &QDialog::accepted, &form, [&kind, &form] { kind = form.kind(); });
    });
    // Any result other than Accepted gives -1, even when a kind was clicked. Annulla and the close
    // box are two such cases.
    return result == QDialog::Accepted ? kind : -1;
}

TSELtipoartForm::TSELtipoartForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("SELtipoartForm"));
    auto *layout = new QVBoxLayout(this);
    auto *choice = new QGroupBox(this);
    choice->setObjectName(QStringLiteral("kindGroup"));
    auto *choiceLayout = new QVBoxLayout(choice);
    m_simple = new QRadioButton(QStringLiteral("Articolo sermplice"), choice);
    m_simple->setObjectName(QStringLiteral("sempliceRadio"));
    m_serial = new QRadioButton(QStringLiteral("Articolo con Matricola"), choice);
    m_serial->setObjectName(QStringLiteral("matricolaRadio"));
    choiceLayout->addWidget(m_simple);
    choiceLayout->addWidget(m_serial);
    auto *group = new QButtonGroup(this);
    // The ids mirror kind()'s values, but kind() reads which button is checked rather than the id.
    group->addButton(m_simple, 0);
    group->addButton(m_serial, 1);
    connect(group, &QButtonGroup::idClicked, this, [this] { emit kindChanged(kind()); });
    layout->addWidget(choice);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto *cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("annullaButton"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ok->setDefault(true);
}

int TSELtipoartForm::kind() const
{
    // A dialog with neither button checked also reads as 0, simple.
    return m_serial->isChecked() ? 1 : 0;
}

void TSELtipoartForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show that the window system sends keeps the user's choice. Only the program's own show
    // resets the choice to simple and announces it.
    if (event->spontaneous())
        return;
    m_simple->setChecked(true);
    emit kindChanged(kind());
}
