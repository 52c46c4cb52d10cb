#include "ModalAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {
int g_pending = 0;
int g_abandoned = 0;
// Turns of the event loop an action waits for its window. The window is
// normally opened by the very call that follows the arming, so it is up
// within a few turns; this bound counts turns, not time.
constexpr int kMaxPolls = 200000;
} // namespace

void ModalAction::whenShown(Action action, const char *className)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(0);
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    const QByteArray wanted = className ? QByteArray(className) : QByteArray();
    auto polls = std::make_shared<int>(0);
    ++g_pending;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, wanted, polls, action]() {
        QWidget *modal = QApplication::activeModalWidget();
        const bool fresh = modal && modal != before.data() && modal->isVisible();
        if (fresh && (wanted.isEmpty() || modal->inherits(wanted.constData()))) {
            timer->stop();
            timer->deleteLater();
            --g_pending;
            const QPointer<QWidget> shown = modal;
            action(modal);
            // A check that failed inside the action returned early and left
            // the window open: close it so the test ends and reports.
            if (QTest::currentTestFailed() && shown && shown->isVisible()) {
                if (auto *dialog = qobject_cast<QDialog *>(shown.data()))
                    dialog->done(QDialog::Rejected);
                else
                    shown->close();
            }
            return;
        }
        if (++*polls < kMaxPolls)
            return;
        timer->stop();
        timer->deleteLater();
        --g_pending;
        ++g_abandoned;
        if (fresh) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
    });
    timer->start();
}

void ModalAction::whenMessageBox(std::function<void(QMessageBox *box)> action)
{
    whenShown([action](QWidget *modal) { action(qobject_cast<QMessageBox *>(modal)); }, "QMessageBox");
}

bool ModalAction::clickButton(QWidget *modal, const QString &nameOrText)
{
    if (!modal)
        return false;
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons)
        if (b->objectName() == nameOrText || b->text() == nameOrText) {
            b->click();
            return true;
        }
    return false;
}

int ModalAction::pending()
{
    return g_pending;
}

int ModalAction::abandoned()
{
    return g_abandoned;
}
