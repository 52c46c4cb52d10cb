// Saves a picture of each page of the window, for a look at the layout
// under a real X server (xvfb-run): repair_screenshots OUTPUT_FOLDER.
#include "RepairTestSupport.h"

#include "ModalAction.h"
#include "RepairForm.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

using namespace repairtest;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: repair_screenshots OUTPUT_FOLDER\n";
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir config;
    QTemporaryDir tables;
    makeTable(tables.path(), "MOV.DB", 2000, true);
    makeTable(tables.path(), "BACKUP.DB", 10, false);
    makeTable(tables.path(), "articoli.DB", 3000, false);

    TRepairForm form(config.filePath("dezovudezura.INI"));
    form.show();
    auto *next = form.findChild<QPushButton *>("nextButton");
    QStringList saved;
    auto save = [&](const QString &name) {
        const QString path = out.filePath(name);
        if (form.grab().save(path))
            saved << path;
    };
    save("1-folder-default.png");
    form.findChild<QLineEdit *>("folderEdit")->setText(tables.path());
    save("2-folder-chosen.png");
    next->click();
    save("3-progress-list.png");
    // Mid-run: the data phase of the second table that is processed.
    bool taken = false;
    int processed = 0;
    QObject::connect(&form, &TRepairForm::positionShown, &form, [&](const QString &, const QString &table) {
        if (table.toUpper() != QLatin1String("BACKUP.DB"))
            ++processed;
    });
    QObject::connect(form.findChild<QProgressBar *>("progressData"), &QProgressBar::valueChanged, &form, [&](int value) {
        if (!taken && processed == 2 && value >= 30 && value <= 70) {
            taken = true;
            save("4-progress-running.png");
        }
    });
    ModalAction::whenMessageBox([&](QMessageBox *box) {
        const QString path = out.filePath("5-message.png");
        if (box->grab().save(path))
            saved << path;
        box->button(QMessageBox::Ok)->click();
    });
    next->click();
    QTextStream(stdout) << saved.join('\n') << '\n';
    return saved.size() == 5 ? 0 : 1;
}
