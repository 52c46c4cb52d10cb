#pragma once

#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Tdm.h"

#include <QDate>
#include <QString>
#include <memory>

// A year archive of its own with the data module open on it and installed
// as the run's, plus the rows a register test needs, written through
// cursors of the test (no record rule runs on them).
class RegistryFixture
{
public:
    RegistryFixture()
    {
        if (!m_dm.openArchive(m_archive.folder()))
            qFatal("cannot open the test archive");
        store::setDm(&m_dm);
    }
    ~RegistryFixture() { store::setDm(nullptr); }

    store::Tdm &dm() { return m_dm; }
    const QString &folder() const { return m_archive.folder(); }

    // Ten digits and the check digit that makes them a partita IVA.
    static QString piva(qint64 first10)
    {
        const QString d = QStringLiteral("%1").arg(first10, 10, 10, QLatin1Char('0'));
        int sum = 0;
        for (int i = 0; i < 10; ++i) {
            int v = d[i].digitValue();
            if (i % 2 == 1) {
                v *= 2;
                if (v > 9)
                    v -= 9;
            }
            sum += v;
        }
        return d + QString::number((10 - sum % 10) % 10);
    }

    // Empties `table` (the template ships the settings row, the document
    // types and the payment terms, for example), for a test that starts from
    // none; the data module's cursors on it read it again.
    void emptyTable(const QString &table)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        c.deleteAllRows();
        c.close();
        for (store::Cursor *shared : m_dm.cursors())
            if (shared->isOpen() && shared->tableName().compare(table, Qt::CaseInsensitive) == 0)
                shared->refresh();
    }

    // Writes a row into `table` with the given field values; returns its id.
    int addRow(const QString &table, const QVariantMap &values)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        c.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
        const QString idField = c.tableDef()->fields.front().name;
        return c.fieldByName(idField)->asInteger();
    }

    int addClient(int id, const QString &name, const QString &piva, const QString &comune = QStringLiteral("ROMA"),
                  const QString &provincia = QStringLiteral("RM"), const QString &cap = QStringLiteral("00100"))
    {
        return addRow(QStringLiteral("esercizio"),
                      {{"Id_esercizio", id}, {"Ragione_sociale", name}, {"Piva", piva}, {"Comune", comune},
                       {"Provincia", provincia}, {"Indirizzo", QStringLiteral("VIA ROMA 1")}, {"Cap", cap}});
    }

    // Every client row as stored, read through a cursor of the test.
    struct StoredClient
    {
        bool found = false;
        QString name, piva, comune, provincia, indirizzo, cap;
    };
    StoredClient storedClient(const QString &field, const QVariant &value)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(QStringLiteral("esercizio"));
        c.open();
        StoredClient s;
        if (!c.locate(field, value))
            return s;
        auto text = [&](const char *f) { return c.fieldByName(QLatin1String(f))->asString(); };
        s = {true, text("Ragione_sociale"), text("Piva"), text("Comune"), text("Provincia"), text("Indirizzo"), text("Cap")};
        return s;
    }
    int storedCount(const QString &table)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        return c.recordCount();
    }

    // One field of the row of `table` whose `keyField` holds `key`, as
    // stored; the text "(no row)" when there is no such row.
    QString storedText(const QString &table, const QString &keyField, const QVariant &key, const QString &field)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        if (!c.locate(keyField, key))
            return QStringLiteral("(no row)");
        return c.fieldByName(field)->asString();
    }

private:
    ArchiveFixture m_archive;
    store::Tdm m_dm;
};
