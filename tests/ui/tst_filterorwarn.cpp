#include "ArchiveFixture.h"
#include "RecordingMessages.h"

#include "store/Cursor.h"
#include "ui/FilterOrWarn.h"

#include <QtTest>

// The one way a window puts a filter on a list: in force when the cursor
// takes it; refused with "Filtro incorretto." and the program's last filter
// text, and the list then unfiltered, whatever filter it had before.
class TestFilterOrWarn : public QObject
{
    Q_OBJECT

    std::unique_ptr<ArchiveFixture> m_archive;
    std::unique_ptr<store::Cursor> m_kinds;
    store::RecordingMessages m_messages;
    std::unique_ptr<store::ScopedMessageService> m_scope;

private slots:
    void init()
    {
        m_archive = std::make_unique<ArchiveFixture>();
        m_messages.clear();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
        // The template's three movement kinds.
        m_kinds = std::make_unique<store::Cursor>();
        m_kinds->setFolder(m_archive->folder());
        m_kinds->setTableName(QStringLiteral("tipo_mov"));
        m_kinds->open();
    }
    void cleanup()
    {
        m_kinds.reset();
        m_scope.reset();
        m_archive.reset();
    }

    void applyOrWarn_data()
    {
        QTest::addColumn<QString>("before");     // the filter in force first ("" none)
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("filtered");      // afterwards
        QTest::addColumn<int>("rows");
        QTest::newRow("a filter the cursor takes") << "" << "[Descrizione]='VENDITA'" << true << true << 1;
        QTest::newRow("replacing another") << "[Descrizione]='VENDITA'" << "[Descrizione]<>'VENDITA'" << true << true
                                           << 2;
        QTest::newRow("empty switches it off") << "[Descrizione]='VENDITA'" << "" << true << false << 3;
        QTest::newRow("refused: unfiltered") << "" << "[Descrizione]='VENDITA" << false << false << 3;
        QTest::newRow("refused over a filter: unfiltered") << "[Descrizione]='VENDITA'" << "[Nessuno]=1" << false
                                                           << false << 3;
    }
    void applyOrWarn()
    {
        QFETCH(QString, before);
        QFETCH(QString, expression);
        QFETCH(bool, applied);
        QFETCH(bool, filtered);
        QFETCH(int, rows);
        if (!before.isEmpty())
            m_kinds->applyFilter(before);
        QCOMPARE(ui::applyFilterOrWarn(*m_kinds, expression, QStringLiteral(" ultimo filtro")), applied);
        QCOMPARE(m_kinds->filtered(), filtered);
        QCOMPARE(m_kinds->recordCount(), rows);
        QCOMPARE(m_messages.textsOf("warning"),
                 applied ? QStringList() : QStringList{QStringLiteral("Filtro incorretto. ultimo filtro")});
    }

    void refusedBeforeItIsBuilt()
    {
        m_kinds->applyFilter(QStringLiteral("[Descrizione]='VENDITA'"));
        ui::refuseFilter(*m_kinds, QString());
        QVERIFY(!m_kinds->filtered());
        QCOMPARE(m_kinds->recordCount(), 3);
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Filtro incorretto.")});
    }
};

QTEST_GUILESS_MAIN(TestFilterOrWarn)
#include "tst_filterorwarn.moc"
