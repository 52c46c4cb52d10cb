// Grabs the export and import windows before and after the check, and the
// import window part-way through a long import (a year of 3,000 records),
// into PNG files of the folder given as the first argument. Not a test: run
// it under a real or virtual display and look.

#include "ProgramFolder.h"
#include "RecordingMessages.h"
#include "ShellFixture.h"

#include "exchange/Texport_inverifForm.h"
#include "exchange/Timporta_da_verifForm.h"
#include "ui/Application.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // The locale is set before any window is built, so the dates and numbers in the shots use the
    // Italian format.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // While the scope lives, messages raised by the windows are collected by this recorder, and
    // they are printed as warnings at the end.
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    ShellFixture fx;
    fx.openYear(QStringLiteral("2024"));
    const QString year = fx.dirBase() + QStringLiteral("2024");
    {
        store::Cursor c;
        c.setFolder(year);
        c.setTableName(QStringLiteral("misurazioni"));
        c.open();
        // Forty measurements go into 2024, one every four days. i = 1 gives 7 January, quarter (1
        // - 1) / 3 + 1 = 1. i = 40 gives 11 June, quarter (6 - 1) / 3 + 1 = 2. So quarter 2,
        // chosen in the export window below, has records to send.
        for (int i = 1; i <= 40; ++i) {
            c.append();
            const QDate end = QDate(2024, 1, 3).addDays(i * 4);
            const QVariantMap row{{"ID_MISURAZIONI", i}, {"ID_ESERCIZIO", 1 + i % 7}, {"ID_MS", 1 + i % 3},
                                  {"ID_TECNICO", 1 + i % 2}, {"MATRICOLA_MS", QStringLiteral("99MA%1").arg(i, 5, 10, QLatin1Char('0'))},
                                  {"TIPO_INTERVENTO", "5"}, {"DATA_INI", end}, {"DATA_FINE", end}, {"ESITO", "0"},
                                  {"TRIMESTRE", QString::number((end.month() - 1) / 3 + 1)}, {"COMUNE", "ROMA"},
                                  {"PROVINCIA", "RM"}, {"INDIRIZZO", "VIA APPIA NUOVA 12"}, {"CAP", "00100"},
                                  {"PIVA", "01234567890"}};
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                c.fieldByName(it.key())->setValue(it.value());
            c.post();
        }
    }
    // Refreshed so that the data module's table reflects the forty rows posted through the
    // separate cursor above.
    store::dm()->Tabmisurazioni->refresh();

    ProgramFolder program;
    QList<QVariantMap> businesses, records;
    // The program side holds 300 businesses and 3,000 measurements for 2006. Their ID_ESERCIZIO, 1
    // + i % 300, stays within 1..300, so each measurement points at an existing business.
    for (int i = 1; i <= 300; ++i)
        businesses << QVariantMap{{"Id_esercizio", i}, {"Ragione_sociale", QStringLiteral("ESERCIZIO %1 SNC").arg(i)},
                                  {"Piva", "01234567890"}, {"Comune", "ROMA"}, {"Provincia", "RM"},
                                  {"Indirizzo", "VIA DEL CORSO 1"}, {"Cap", "00100"}};
    for (int i = 1; i <= 3000; ++i)
        records << QVariantMap{{"ID_MISURAZIONI", i}, {"ID_ESERCIZIO", 1 + i % 300}, {"ID_MS", 1 + i % 3},
                               {"ID_TECNICO", 1}, {"MATRICOLA_MS", QStringLiteral("77RC%1").arg(i, 5, 10, QLatin1Char('0'))},
                               {"TIPO_INTERVENTO", "5"}, {"DATA_FINE", QDate(2006, 1, 1).addDays(i % 365)},
                               {"ESITO", "0"}, {"COMUNE", "ROMA"}, {"PROVINCIA", "RM"}, {"INDIRIZZO", "VIA DEL CORSO 1"},
                               {"CAP", "00100"}};
    program.write("esercizio.DB", businesses);
    program.write("ms.DB", {{{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}},
                            {{"Id_ms", 2}, {"Marchio_ms", "RCH"}, {"Denominazione_ms", "ONDA"}},
                            {{"Id_ms", 3}, {"Marchio_ms", "EPSON"}, {"Denominazione_ms", "FP-81"}}});
    program.write("tecnici.DB", {{{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"}}});
    program.write("misurazioni.db", records, QStringLiteral("2006"));
    // Without a year argument this single row marked VECCHIA goes into the 2024 table, while the
    // 3,000 rows above went into 2006.
    program.write("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"MATRICOLA_MS", "VECCHIA"}, {"TRIMESTRE", "4"}}});

    // Each shot is saved before && ok is evaluated. One failed save still lets the later shots be
    // taken, and the exit status becomes 1 if any shot failed.
    bool ok = true;
    {
        Texport_inverifForm window;
        window.show();
        // Events are processed so the window is shown and painted before it is grabbed.
        QApplication::processEvents();
        ok = window.grab().save(out + "/export-1-before.png") && ok;
        // typed() gives the folder with backslashes, as it would be typed on Windows.
        window.findChild<QLineEdit *>("folderEdit")->setText(program.typed());
        window.findChild<QRadioButton *>("quarter2")->click();
        window.findChild<QPushButton *>("verificaButton")->click();
        QApplication::processEvents();
        ok = window.grab().save(out + "/export-2-after-check.png") && ok;
    }
    {
        Timporta_da_verifForm window;
        window.show();
        QApplication::processEvents();
        ok = window.grab().save(out + "/import-1-before.png") && ok;
        window.findChild<QLineEdit *>("folderEdit")->setText(program.typed());
        window.findChild<QSpinBox *>("yearSpin")->setValue(2006);
        window.findChild<QPushButton *>("verificaButton")->click();
        QApplication::processEvents();
        ok = window.grab().save(out + "/import-2-after-check.png") && ok;
        // The handler takes one shot, at the first progress of 50 percent or more. It is connected
        // before the click and checked right after it, so the program exits 1 if no such progress
        // arrived during the import.
        bool during = false;
        QObject::connect(&window, &Timporta_da_verifForm::progressed, &window, [&](int percent) {
            if (!during && percent >= 50) {
                during = true;
                ok = window.grab().save(out + "/import-3-during.png") && ok;
            }
        });
        window.findChild<QPushButton *>("inserisciButton")->click();
        ok = during && ok;
    }
    for (const auto &m : messages.entries())
        qWarning("%s: %s", qPrintable(m.kind), qPrintable(m.text.left(300)));
    return ok ? 0 : 1;
}
