/*
 * Implements the program's message service with modal QMessageBox dialogs that carry Italian
 * titles and buttons. Each box is parented on the active modal dialog, or else on the active
 * window. Notices go through one helper with a single OK button. Yes/no and yes/no/cancel
 * questions build their own boxes, and the answer is read from which button was clicked once
 * exec() returns.
 */
#include "MessageBoxService.h"

#include "TabOrder.h"
#include "WindowRegistry.h"

#include "store/EngineText.h"

#include <QApplication>
#include <QMessageBox>
#include <QKeySequence>
#include <QPushButton>

namespace ui {

namespace {
// OK is both the default and the escape button, so Enter, Escape and closing the box all end it
// the same way.
void showBox(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    // The last stop before the user's eyes: a system or engine text that
    // reached a message by another road (a file's error string) is said in
    // Italian too.
    QMessageBox box(icon, title, store::italianEngineText(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
} // namespace

// A modal dialog comes first so the box opens over it; with neither, the result is null and the
// box has no parent.
QWidget *MessageBoxService::parentWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void MessageBoxService::information(const QString &text)
{
    showBox(QMessageBox::Information, QStringLiteral("Informazione"), text, parentWindow());
}

void MessageBoxService::warning(const QString &text)
{
    showBox(QMessageBox::Warning, QStringLiteral("Attenzione"), text, parentWindow());
}

void MessageBoxService::error(const QString &text)
{
    showBox(QMessageBox::Critical, QStringLiteral("Errore"), text, parentWindow());
}

bool MessageBoxService::question(const QString &text)
{
    return ask(text, true);
}

bool MessageBoxService::destructiveQuestion(const QString &text)
{
    return ask(text, false);
}

bool MessageBoxService::ask(const QString &text, bool yesByDefault)
{
    // Unlike showBox, the question text is shown as given, without store::italianEngineText.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Conferma"), text, QMessageBox::NoButton, parentWindow());
    box.setObjectName(QStringLiteral("messageBox"));
    QPushButton *yes = box.addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("noButton"));
    // The box answers a letter typed alone with the button whose shortcut
    // key it is (and Alt with the letter, anywhere).
    yes->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    no->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    box.setDefaultButton(yesByDefault ? yes : no);
    // Escape presses No, so true comes only from pressing Sì.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

MessageBoxService::Answer MessageBoxService::questionWithCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Conferma"), text, QMessageBox::NoButton, parentWindow());
    box.setObjectName(QStringLiteral("messageBox"));
    QPushButton *yes = box.addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("noButton"));
    QPushButton *cancel = box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    yes->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    no->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    cancel->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    // The escape button is Annulla, so Escape and closing the box report Cancel, as does any end
    // with neither Sì nor No clicked.
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}

void MessageBoxService::focusEditor(const QString &windowClass, const QString &fieldName)
{
    QWidget *editor = WindowRegistry::findEditor(WindowRegistry::find(windowClass), fieldName);
    // A disabled editor cannot take focus, so it is left alone; a missing one is skipped too.
    if (editor && editor->isEnabled())
        returnFocus(editor);
}

} // namespace ui
