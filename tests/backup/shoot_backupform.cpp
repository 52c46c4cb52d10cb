// Grabs the copy window before, during and after a copy of three years
// (the working one with some thousands of movements), with two copies
// already in the folder and one cut short, into PNG files of the folder given as the first
// argument. Not a test: run it under a real or virtual display and look.

#include "ShellFixture.h"

#include "BackupFixture.h"
#include "RecordingMessages.h"
#include "shell/TBackupForm.h"
#include "ui/Application.h"

#include <QListWidget>
#include <QPushButton>

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    ShellFixture fx;
    for (const char *year : {"2023", "2024"}) {
        QDir().mkpath(fx.dirBase() + year);
        QFile::copy(fx.dirBase() + "vuoto/archivio.db", fx.dirBase() + year + "/archivio.db");
        QFile::setPermissions(fx.dirBase() + year + "/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    fx.openYear("2025");
    {
        auto archive = store::Archive::open(fx.dirBase() + "2025");
        store::Transaction t(archive);
        SQLite::Statement insert(archive->db(), "INSERT INTO MOV (Id, Id_tipomov, Nota1, Rapp1) VALUES (?, 1, ?, ?)");
        for (int n = 1; n <= 30000; ++n) {
            insert.reset();
            insert.bind(1, n);
            insert.bind(2, "Chiamata del cliente per verifica periodica n. " + std::to_string(n));
            insert.bind(3, "Sostituita stampante termica, verificato il sigillo " + std::to_string(n * 7));
            insert.exec();
        }
        t.commit();
    }
    backup::ArchiveBackup earlier(fx.dirBase());
    earlier.automaticCopy("2024");
    const QString made = earlier.makeCopy(fx.dirBase() + "copie", {"2024", "2025"});
    {
        // A copy cut short on its way to the stick: listed as "non leggibile".
        QFile whole(made);
        QFile cut(fx.dirBase() + "copie/copia-2023-20250110-183000.zip");
        if (whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly))
            cut.write(whole.read(whole.size() / 2));
    }

    bool ok = true;
    TBackupForm window;
    window.show();
    QApplication::processEvents();
    ok = window.grab().save(out + "/1-before.png") && ok;

    bool during = false;
    QObject::connect(&window, &TBackupForm::progressed, &window, [&](int percent) {
        if (!during && percent >= 40) {
            during = true;
            ok = window.grab().save(out + "/2-during.png") && ok;
        }
    });
    auto *years = window.findChild<QListWidget *>("yearsList");
    for (int i = 0; i < years->count(); ++i)
        years->item(i)->setCheckState(Qt::Checked);
    window.findChild<QPushButton *>("eseguiButton")->click();
    QApplication::processEvents();
    ok = window.grab().save(out + "/3-after.png") && ok;
    ok = during && ok;
    for (const auto &m : messages.entries())
        qWarning("%s: %s", qPrintable(m.kind), qPrintable(m.text));
    return ok ? 0 : 1;
}
