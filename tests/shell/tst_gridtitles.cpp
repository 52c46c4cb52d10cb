#include "ShellFixture.h"

#include "RecordingMessages.h"
#include "UiTestMain.h"

#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "documents/Telenco_docForm.h"
#include "documents/TextListForm.h"
#include "documents/Tprop_fatturaForm.h"
#include "documents/Ttipo_pagForm.h"
#include "documents/Ttipodocform.h"
#include "exchange/Texport_inverifForm.h"
#include "movements/TMOVForm.h"
#include "movements/TSel_arteseForm.h"
#include "registries/TarticoliForm.h"
#include "registries/TcomuniForm.h"
#include "registries/TesercizioForm.h"
#include "registries/TfornitoriForm.h"
#include "registries/TmisuratoriForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "registries/TtipomovForm.h"
#include "store/DataSource.h"
#include "ui/DbGrid.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <map>

using store::RecordingMessages;
using store::ScopedMessageService;

// Every grid of every window speaks to the user: its column titles are words
// (never a field's name, an underscore or a title cut short) and a column of
// codes shows what each code means.
class TestGridTitles : public QObject
{
    Q_OBJECT

    using Factory = std::function<QWidget *()>;

    static const std::map<QString, Factory> &windows()
    {
        static const std::map<QString, Factory> all = {
            {"TfornitoriForm", [] { return new TfornitoriForm; }},
            {"Tsoggettoform", [] { return new Tsoggettoform; }},
            {"TtipomovForm", [] { return new TtipomovForm; }},
            {"TmisuratoriForm", [] { return new TmisuratoriForm; }},
            {"TcomuniForm", [] { return new TcomuniForm; }},
            {"TtecnicoForm", [] { return new TtecnicoForm; }},
            {"TarticoliForm", [] { return new TarticoliForm; }},
            {"TesercizioForm", [] { return new TesercizioForm; }},
            {"TMOVForm", [] { return new TMOVForm; }},
            {"TSel_arteseForm", [] { return new TSel_arteseForm; }},
            {"Texport_inverifForm", [] { return new Texport_inverifForm; }},
            {"TELENCO_CONTRATTIFORM", [] { return new TELENCO_CONTRATTIFORM; }},
            {"Tprop_fatturaForm", [] { return new Tprop_fatturaForm; }},
            {"Ttipo_pagForm", [] { return new Ttipo_pagForm; }},
            {"Ttipodocform", [] { return new Ttipodocform; }},
            {"Telenco_docForm", [] { return new Telenco_docForm; }},
            {"TextListForm", [] { return new TextListForm(documents::TextList::DicitureTipiche); }},
        };
        return all;
    }

    // Why a title is not one a user reads, or empty when it is.
    static QString fault(const QString &field, const QString &title)
    {
        // Field names that are themselves the Italian word for the column.
        static const QSet<QString> words{"descrizione", "matricola", "comune", "provincia", "indirizzo", "cap",
                                         "sesso", "responsabile", "data", "ora", "accordi", "appuntamento", "tecnico", "misuratore",
                                         "natura", "durata", "importo", "note", "esito", "trimestre"};
        if (title.trimmed().isEmpty())
            return QStringLiteral("no title");
        if (title.contains(QLatin1Char('_')))
            return QStringLiteral("an underscore");
        if (title.compare(field, Qt::CaseInsensitive) == 0 && !words.contains(field.toLower()))
            return QStringLiteral("the field's name");
        // "PrezzoE", "ScontoP": a field name's joined words
        if (title.contains(QRegularExpression(QStringLiteral("[a-z][A-Z]"))))
            return QStringLiteral("joined words");
        // "COMUNE", "PROVINCIAI": a field name in capitals (an acronym such
        // as "CAP" or "IVA" is fine)
        if (title.contains(QRegularExpression(QStringLiteral("[A-Z]{4,}"))))
            return QStringLiteral("capitals");
        return {};
    }

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<ShellFixture> m_fx;

    void addRow(const QString &table, const QVariantMap &values)
    {
        store::Cursor c;
        c.setFolder(m_fx->dirBase() + QStringLiteral("2026"));
        c.setTableName(table);
        c.open();
        c.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
    }

    static QString cell(ui::DbGrid *grid, int row, const QString &field)
    {
        const int column = grid->cursorModel()->columnOf(field);
        return column < 0 ? QStringLiteral("<no column %1>").arg(field)
                          : grid->model()->index(row, column).data().toString();
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<ShellFixture>();
        m_fx->openYear(QStringLiteral("2026"));
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
    }

    void titlesAreWords_data()
    {
        QTest::addColumn<QString>("window");
        for (const auto &entry : windows())
            QTest::newRow(qPrintable(entry.first)) << entry.first;
        QTest::newRow("TMainForm") << QStringLiteral("TMainForm");
    }

    void titlesAreWords()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> owned;
        QWidget *w = m_fx->form();
        if (window != QLatin1String("TMainForm")) {
            owned.reset(windows().at(window)());
            w = owned.get();
        }
        QStringList faults;
        int columns = 0;
        for (ui::DbGrid *grid : w->findChildren<ui::DbGrid *>()) {
            ui::CursorTableModel *m = grid->cursorModel();
            for (int c = 0; c < m->columnCount(); ++c, ++columns) {
                const QString field = m->columnField(c);
                const QString title = m->headerData(c, Qt::Horizontal).toString();
                const QString why = fault(field, title);
                if (!why.isEmpty())
                    faults << QStringLiteral("%1.%2: \"%3\" (%4)").arg(grid->objectName(), field, title, why);
            }
        }
        QVERIFY2(columns > 0, "the window shows no grid column");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The technicians' list reads a technician's school qualification and
    // whether he is the one responsible, as the edit page's drop-downs do.
    void techniciansShowWords()
    {
        addRow(QStringLiteral("tecnici"), {{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"}, {"Responsabile", "1"},
                                           {"Titolo_studio", "4"}});
        addRow(QStringLiteral("tecnici"), {{"Id_tecnico", 2}, {"Cognome", "VERDI"}, {"Nome", "LUCA"}, {"Responsabile", "0"},
                                           {"Titolo_studio", "2"}});
        store::dm()->Tabtecnico->refresh();
        TtecnicoForm w;
        w.show();
        QApplication::processEvents();
        auto *grid = w.findChild<ui::DbGrid *>(QStringLiteral("grid"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(cell(grid, 0, "Responsabile"), QString("Sì"));
        QCOMPARE(cell(grid, 0, "Titolo_studio"), QString("Laurea"));
        QCOMPARE(cell(grid, 1, "Responsabile"), QString("No"));
        QCOMPARE(cell(grid, 1, "Titolo_studio"), QString("Licenza Media Inferiore"));
        w.hide();
    }

    void qualificationsShowTheirKind()
    {
        addRow(QStringLiteral("soggetto_obbligato"), {{"Id_sogg_obbl", 1}, {"PG_denominazione", "LABORATORIO SRL"}});
        addRow(QStringLiteral("Lsoggetto_obbligato"),
               {{"Id_Lsogg", 1}, {"Id_sogg", 1}, {"Tipo_abilitazione", "3"}, {"Id_al_sigillo", "AB123456"}});
        store::dm()->Tabsoggetto->refresh();
        store::dm()->TabLsogg->refresh();
        Tsoggettoform w;
        w.show();
        QApplication::processEvents();
        auto *grid = w.findChild<ui::DbGrid *>(QStringLiteral("qualificationsGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, "Tipo_abilitazione"), QString("Laboratorio Autonomo"));
        w.hide();
    }

    // A verification record's outcome and kind read as words in the export
    // window's list, whatever grid shows them.
    void verificationRecordsShowWords()
    {
        addRow(QStringLiteral("misurazioni"), {{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                                               {"MATRICOLA_MS", "AB1234567"}, {"TIPO_INTERVENTO", "5"},
                                               {"ESITO", "1"}, {"DATA_FINE", QDate(2026, 2, 3)}});
        addRow(QStringLiteral("misurazioni"), {{"ID_MISURAZIONI", 2}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                                               {"MATRICOLA_MS", "AB7654321"}, {"TIPO_INTERVENTO", "1"},
                                               {"ESITO", "0"}, {"DATA_FINE", QDate(2026, 2, 4)}});
        store::dm()->Tabmisurazioni->refresh();
        Texport_inverifForm w;
        auto *grid = w.findChild<ui::DbGrid *>(QStringLiteral("assistGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 2);
        QStringList seen;
        for (int r = 0; r < 2; ++r)
            seen << cell(grid, r, "MATRICOLA_MS") + " " + cell(grid, r, "TIPO_INTERVENTO") + " / "
                        + cell(grid, r, "ESITO");
        seen.sort();
        QCOMPARE(seen, (QStringList{"AB1234567 Verifica Annuale / Esito Negativo",
                                    "AB7654321 Nuova Istallazione / Esito Positivo"}));
    }
};

CS_UI_TEST_MAIN(TestGridTitles)
#include "tst_gridtitles.moc"
