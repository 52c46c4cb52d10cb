// maketemplate <output archivio.db> <comuni.csv> [<stati.csv> ...]
//
// Writes the empty year archive that the program copies into every new
// working-year folder: all archive tables with their indexes, the three
// built-in movement kinds, the usual document types and payment terms, the
// list of Italian municipalities and the foreign states (province "EE"),
// whose cadastral codes give a tax code to someone born abroad.

#include "store/RowInsert.h"
#include "store/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <string>

namespace {

struct Comune {
    QString name, province, cadastral, cap;
};

void complain(const QString &message)
{
    std::fprintf(stderr, "maketemplate: %s\n", qPrintable(message));
}

std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Province code of the foreign states in COMUNI.
const QString kAbroad = QStringLiteral("EE");

// Reads a ';'-separated municipality list; every value must fit the declared
// size of its COMUNI column, or the list is refused as a whole. Only a
// foreign state may leave its CAP empty: it has no Italian postal code.
bool readComuni(const QString &path, QList<Comune> &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const store::TableDef *comuni = store::findTable(QStringLiteral("COMUNI"));
    if (!comuni || comuni->fields.size() != 4) {
        complain(QStringLiteral("the schema has no four-column COMUNI table"));
        return false;
    }
    QStringList expectedHeader;
    for (const store::FieldDef &f : comuni->fields)
        expectedHeader << f.name;

    const qsizetype before = out.size();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    bool headerSeen = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(';'));
        if (!headerSeen) {
            if (parts != expectedHeader) {
                complain(QStringLiteral("%1: header must be %2").arg(path, expectedHeader.join(u';')));
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (parts.size() != 4) {
            complain(QStringLiteral("%1:%2: expected 4 fields, found %3")
                         .arg(path).arg(lineNo).arg(parts.size()));
            return false;
        }
        const bool abroad = parts.at(1) == kAbroad;
        for (int i = 0; i < 4; ++i) {
            const store::FieldDef &f = comuni->fields.at(i);
            const bool mayBeEmpty = abroad && f.name == QLatin1String("CAP");
            if ((parts.at(i).isEmpty() && !mayBeEmpty) || parts.at(i).size() > f.size) {
                complain(QStringLiteral("%1:%2: %3 \"%4\" is empty or longer than %5")
                             .arg(path).arg(lineNo).arg(f.name, parts.at(i)).arg(f.size));
                return false;
            }
        }
        out.append({parts.at(0), parts.at(1), parts.at(2), parts.at(3)});
    }
    if (!headerSeen || out.size() == before) {
        complain(QStringLiteral("%1 holds no municipality").arg(path));
        return false;
    }
    return true;
}

bool removeIfPresent(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        complain(QStringLiteral("cannot remove %1").arg(path));
        return false;
    }
    return true;
}

bool removeArchive(const QString &path)
{
    bool ok = true;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        ok = removeIfPresent(path + QString::fromLatin1(suffix)) && ok;
    return ok;
}

void build(const QString &output, const QList<Comune> &comuni)
{
    SQLite::Database db(utf8(output), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Page size can only be chosen before the first table exists.
    db.exec("PRAGMA page_size=4096");
    db.exec("PRAGMA journal_mode=DELETE");

    SQLite::Transaction tx(db);
    for (const store::TableDef &table : store::archiveTables()) {
        for (const QString &sql : store::createStatements(table))
            db.exec(utf8(sql));
    }

    // The built-in movement kinds, found by name by the day lists and registers.
    SQLite::Statement kind(db, utf8(store::rowInsert(QStringLiteral("tipo_mov"),
                                                     {QStringLiteral("Id"), QStringLiteral("Descrizione"),
                                                      QStringLiteral("Readonly"), QStringLiteral("Vf")})));
    const char *kinds[] = {"INTERVENTO", "RIPARAZIONE", "VENDITA"};
    for (int i = 0; i < 3; ++i) {
        kind.bind(1, i + 1);
        kind.bind(2, kinds[i]);
        kind.bind(3, 1);
        kind.bind(4, 0);
        kind.exec();
        kind.reset();
    }

    // The document types and payment terms a new office starts with.
    for (const QString &sql : store::starterRowStatements())
        db.exec(utf8(sql));

    // The settings row, with the ordinary VAT rate that new lines, articles
    // and contracts are offered (22% since October 2013).
    SQLite::Statement settings(
        db, utf8(store::rowInsert(QStringLiteral("impostazioni"),
                                  {QStringLiteral("Iva_default"), QStringLiteral("Fe_regime_fiscale"),
                                   QStringLiteral("Fe_bollo_soglia"), QStringLiteral("Fe_bollo_importo"),
                                   QStringLiteral("Fe_bollo_natura")})));
    settings.bind(1, 22);
    settings.bind(2, "RF01");
    settings.bind(3, 77.47);
    settings.bind(4, 2.0);
    settings.bind(5, "N1");
    settings.exec();

    SQLite::Statement town(db, utf8(store::rowInsert(QStringLiteral("COMUNI"),
                                                     {QStringLiteral("COMUNE"), QStringLiteral("PROVINCIAI"),
                                                      QStringLiteral("CODICEFISC"), QStringLiteral("CAP")})));
    for (const Comune &c : comuni) {
        town.bind(1, utf8(c.name));
        town.bind(2, utf8(c.province));
        town.bind(3, utf8(c.cadastral));
        // An empty value is stored as the engine stores an emptied field.
        if (c.cap.isEmpty())
            town.bind(4);
        else
            town.bind(4, utf8(c.cap));
        town.exec();
        town.reset();
    }
    tx.commit();

    db.exec("PRAGMA user_version = " + std::to_string(store::kSchemaVersion));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: maketemplate <output archivio.db> <comuni.csv> [<stati.csv> ...]\n");
        return 2;
    }
    const QString output = args.at(1);

    QList<Comune> comuni;
    for (const QString &csv : args.mid(2))
        if (!readComuni(csv, comuni))
            return 1;
    // Rows are found by name: a name in two lists would find either row.
    QHash<QString, QString> seen; // name -> "province" of its first row
    for (const Comune &c : comuni) {
        const auto it = seen.constFind(c.name);
        if (it != seen.cend() && (*it == kAbroad || c.province == kAbroad)) {
            complain(QStringLiteral("\"%1\" is both a municipality and a foreign state").arg(c.name));
            return 1;
        }
        seen.insert(c.name, c.province);
    }
    if (!removeArchive(output))
        return 1;

    try {
        build(output, comuni);
    } catch (const std::exception &e) {
        complain(QStringLiteral("%1: %2").arg(output, QString::fromUtf8(e.what())));
        removeArchive(output);
        return 1;
    }

    // The template is copied as one file: nothing may be left beside it.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(output + QString::fromLatin1(suffix))) {
            complain(QStringLiteral("%1%2 left behind").arg(output, QString::fromLatin1(suffix)));
            return 1;
        }
    }
    std::printf("maketemplate: %s: %d tables, %d municipalities\n", qPrintable(output),
                int(store::archiveTables().size()), int(comuni.size()));
    return 0;
}
