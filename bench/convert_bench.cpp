// A busy year of the previous program (5,000 clients, 20,000 articles,
// 100,000 movements, settings with a logo) written as Paradox tables by
// pxlib, converted into an archive by the program's operation, beside the
// same tables read by pxlib and their rows inserted into a copy of the
// template with SQLite directly, in the same run. The ratio is printed at
// the end, with the peak memory of each, measured in a process of its own.
#include "WallTimer.h"

#include "../tests/convert/OldTables.h"
#include "convert/YearConversion.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

extern "C" {
#include <paradox.h>
}

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using paradox::FieldType;
using oldtables::Column;

// Row counts of the three big tables in the generated old year. They are also printed at the end.
constexpr int kClients = 5000;
constexpr int kArticles = 20000;
constexpr int kMovements = 100000;

// Empty until main sets it. The parent sets it to its temporary directory; a child started by
// peakOf sets it to the path passed on its command line.
QString &workPath()
{
    static QString path;
    return path;
}

// Both helpers build on workPath(). dirBase ends in a slash because the year name is added by
// concatenation.
QString dirBase() { return workPath() + QStringLiteral("/dati/"); }
QString oldFolder() { return workPath() + QStringLiteral("/vecchio/2026"); }

// Any existing archivio.db is removed first because QFile::copy does not overwrite an existing
// file. Permissions are then opened so SQLite can write.
void copyTemplate(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/archivio.db"));
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), folder + QStringLiteral("/archivio.db")))
        qFatal("cannot copy the template archive");
    QFile::setPermissions(folder + QStringLiteral("/archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Writes four Paradox tables with pxlib under oldFolder(). The ok flag chains the writes, so the
// first failure skips the rest and ends in qFatal.
void makeOldYear()
{
    const QString f = oldFolder() + QLatin1Char('/');
    QDir().mkpath(f);
    // An empty archive is also placed at dati/vuoto before the tables are written.
    copyTemplate(dirBase() + QStringLiteral("vuoto"));
    QList<QVariantList> rows;
    // Sized for the largest table; the list is cleared and reused for each table.
    rows.reserve(kMovements);
    // The VAT field is the id padded to 11 digits, e.g. i = 42 gives "00000000042".
    for (int i = 1; i <= kClients; ++i)
        rows.append({i, QStringLiteral("BAR TABACCHI CITTÀ N. %1").arg(i), QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0')),
                     QStringLiteral("FORLÌ"), QStringLiteral("FC"), QStringLiteral("VIA EMILIA %1").arg(i),
                     QStringLiteral("47121"), QStringLiteral("0543 123456"), QStringLiteral("cliente%1@esempio.it").arg(i)});
    bool ok = oldtables::write(f + "ESERCIZIO.DB",
                               {{"Id_esercizio", FieldType::Long}, {"Ragione_sociale", FieldType::Alpha, 60},
                                {"Piva", FieldType::Alpha, 11}, {"Comune", FieldType::Alpha, 40},
                                {"Provincia", FieldType::Alpha, 2}, {"Indirizzo", FieldType::Alpha, 35},
                                {"Cap", FieldType::Alpha, 5}, {"Tel1", FieldType::Alpha, 50}, {"Email1", FieldType::Alpha, 80}},
                               rows, 1252, 1);
    rows.clear();
    // Every third article has a null Id_esercizio, every fourth a null Scad_ass, and Assistenza_sn
    // is true on even ids.
    for (int i = 1; i <= kArticles; ++i)
        rows.append({i, i % 3 == 0 ? QVariant() : QVariant(1 + i % kClients), 1 + i % 40,
                     QStringLiteral("99MA%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("ARTICOLO N° %1").arg(i),
                     QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')), i % 17, 10.5, 21.0, 22.0, i % 2 == 0,
                     i % 4 == 0 ? QVariant() : QVariant(QDate(2026, 1, 1).addDays(i % 365))});
    ok = ok && oldtables::write(f + "articoli.db",
                                {{"Id", FieldType::Long}, {"Id_esercizio", FieldType::Long}, {"Id_ms", FieldType::Long},
                                 {"Matricola", FieldType::Alpha, 30}, {"Descrizione", FieldType::Alpha, 80},
                                 {"Barcode", FieldType::Alpha, 25}, {"Qta", FieldType::Long},
                                 {"Prezzo_acq", FieldType::Number}, {"Prezzo_vend", FieldType::Number},
                                 {"Iva", FieldType::Number}, {"Assistenza_sn", FieldType::Logical},
                                 {"Scad_ass", FieldType::Date}},
                                rows, 1252, 1);
    rows.clear();
    // Worked example for i = 10: Id_tipomov 2, ID_ESERCIZIO 11, ID_MS 11, ID_TECNICO 11, serial
    // MF0000010, Data 2026-11-11, Ora 08:10, DATA_INI null (10 % 5 == 0), Evasa_sn true,
    // Da_fatt_sn false, Imp_fatt 55.0.
    for (int i = 1; i <= kMovements; ++i)
        rows.append({i, 1 + i % 3, 1 + i % kClients, 1 + i % 40, 1 + i % 12,
                     QStringLiteral("MF%1").arg(i, 7, 10, QLatin1Char('0')),
                     QDate(2026, 1 + i % 12, 1 + i % 28), QTime(8 + i % 10, (i * 7) % 60),
                     i % 5 == 0 ? QVariant() : QVariant(QDate(2026, 1 + i % 12, 1 + i % 28)),
                     QStringLiteral("Chiamata del cliente per verifica periodica, misuratore %1").arg(i),
                     QStringLiteral("Sostituita stampante termica, verificato il sigillo è integro"),
                     QStringLiteral("FORLÌ"), QStringLiteral("VIA EMILIA %1").arg(i), i % 4 != 0, i % 8 == 1,
                     i % 3 == 0 ? QVariant() : QVariant(45.0 + i % 100)});
    ok = ok && oldtables::write(f + "MOV.DB",
                                {{"Id", FieldType::AutoIncrement}, {"Id_tipomov", FieldType::Short},
                                 {"ID_ESERCIZIO", FieldType::Long}, {"ID_MS", FieldType::Long},
                                 {"ID_TECNICO", FieldType::Long}, {"MATRICOLA_MS", FieldType::Alpha, 9},
                                 {"Data", FieldType::Date}, {"Ora", FieldType::Time}, {"DATA_INI", FieldType::Date},
                                 {"Nota1", FieldType::Alpha, 80}, {"Rapp1", FieldType::Alpha, 80},
                                 {"COMUNE", FieldType::Alpha, 40}, {"INDIRIZZO", FieldType::Alpha, 35},
                                 {"Evasa_sn", FieldType::Logical}, {"Da_fatt_sn", FieldType::Logical},
                                 {"Imp_fatt", FieldType::Currency}},
                                rows, 1252, 1);
    QByteArray logo;
    // 40,000 bytes from i * 31 cut to a char, a repeating pattern. Being a Graphic field, it goes
    // to the table's .MB blob file, so copyWithPxlib's blob path is exercised.
    for (int i = 0; i < 40000; ++i)
        logo.append(char(i * 31));
    // A single settings row, written with one argument fewer than the other tables.
    ok = ok && oldtables::write(f + "impostazioni.DB",
                                {{"Iva_default", FieldType::Number}, {"Logo_ca", FieldType::Graphic, 10},
                                 {"Fe_denominazione", FieldType::Alpha, 80}},
                                {{22.0, logo, QStringLiteral("CENTRO ASSISTENZA")}}, 1252);
    if (!ok)
        qFatal("pxlib could not write the old year");
}

// Removes dati/2026 so each conversion or direct load starts with no target year, and returns the
// path.
QString freshTarget()
{
    const QString target = dirBase() + QStringLiteral("2026");
    QDir(target).removeRecursively();
    return target;
}

void convertOnce()
{
    freshTarget();
    // freshTarget() runs inside the timed span on both sides, so the removal costs the same in
    // both.
    convert::YearConversion(oldFolder(), dirBase(), QStringLiteral("2026")).run();
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// Error handler that drops every pxlib message.
void quiet(pxdoc_t *, int, const char *, void *) {}

// One table read by pxlib (texts to UTF-8 by its own iconv, blobs from the
// .MB) and inserted by name into the same table of the archive.
void copyWithPxlib(sqlite3 *db, const QString &dbFile, const char *table)
{
    // Only the error handler is given; the other three hooks are passed as null.
    pxdoc_t *doc = PX_new2(quiet, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, QFile::encodeName(dbFile).constData()) < 0)
        qFatal("pxlib cannot open %s", qPrintable(dbFile));
    const QFileInfo info(dbFile);
    // The blob file sits beside the .DB with the same base name and extension .MB. It is attached
    // only when it exists, e.g. for impostazioni.DB.
    const QString mb = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".MB");
    if (QFileInfo::exists(mb))
        PX_set_blob_file(doc, QFile::encodeName(mb).constData());
    PX_set_targetencoding(doc, "UTF-8");
    const int fields = PX_get_num_fields(doc);
    // The column list is the Paradox field names quoted, so they must match the archive's column
    // names. For impostazioni it reads INSERT INTO "impostazioni" ("Iva_default", "Logo_ca",
    // "Fe_denominazione") VALUES (?, ?, ?).
    std::string sql = std::string("INSERT INTO \"") + table + "\" (";
    for (int f = 0; f < fields; ++f)
        sql += std::string(f ? ", \"" : "\"") + PX_get_field(doc, f)->px_fname + "\"";
    sql += ") VALUES (";
    for (int f = 0; f < fields; ++f)
        sql += f ? ", ?" : "?";
    sql += ")";
    // Emptied first, because the template copy may already hold rows in the table.
    exec(db, (std::string("DELETE FROM \"") + table + "\"").c_str());
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    const int count = PX_get_num_records(doc);
    // Large enough for both "YYYY-MM-DD" and "HH:MM:SS"; it is reused for every value.
    char text[32];
    for (int r = 0; r < count; ++r) {
        pxval_t **values = PX_retrieve_record(doc, r);
        for (int f = 0; f < fields; ++f) {
            pxval_t *v = values[f];
            // SQLite parameters are numbered from 1, pxlib fields from 0.
            const int at = f + 1;
            if (v->isnull) {
                sqlite3_bind_null(insert, at);
            } else {
                switch (v->type) {
                case pxfAlpha: case pxfMemoBLOb: case pxfFmtMemoBLOb:
                    sqlite3_bind_text(insert, at, v->value.str.val, v->value.str.len, SQLITE_TRANSIENT);
                    break;
                case pxfGraphic: case pxfBLOb: case pxfOLE: case pxfBytes:
                    sqlite3_bind_blob(insert, at, v->value.str.val, v->value.str.len, SQLITE_TRANSIENT);
                    break;
                case pxfDate: {
                    // The stored day count is shifted by the constant into the Julian day number
                    // QDate::fromJulianDay expects, then formatted as ISO text.
                    const QDate d = QDate::fromJulianDay(v->value.lval + 1721425);
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
                    sqlite3_bind_text(insert, at, text, -1, SQLITE_TRANSIENT);
                    break;
                }
                case pxfTime: {
                    // The value is in milliseconds, e.g. 30,600,000 gives 30,600 s, printed as
                    // 08:30:00.
                    const long s = v->value.lval / 1000;
                    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
                    sqlite3_bind_text(insert, at, text, -1, SQLITE_TRANSIENT);
                    break;
                }
                case pxfNumber: case pxfCurrency: case pxfTimestamp:
                    sqlite3_bind_double(insert, at, v->value.dval);
                    break;
                // Every remaining type (long, short, logical, autoincrement) binds as a 64-bit
                // integer from lval.
                default:
                    sqlite3_bind_int64(insert, at, v->value.lval);
                    break;
                }
            }
            // For the text and blob types, the string buffer is freed before the value that points
            // to it, then the record array is freed last. This order must hold, since str.val is
            // read from v. Every bind above copies first with SQLITE_TRANSIENT.
            if (!v->isnull && (v->type == pxfAlpha || v->type == pxfMemoBLOb || v->type == pxfFmtMemoBLOb
                               || v->type == pxfGraphic || v->type == pxfBLOb || v->type == pxfOLE || v->type == pxfBytes))
                doc->free(doc, v->value.str.val);
            doc->free(doc, v);
        }
        doc->free(doc, values);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("%s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    PX_close(doc);
    PX_delete(doc);
}

void directOnce()
{
    // Writes the same target folder the conversion does, starting from a fresh template copy.
    const QString target = freshTarget();
    copyTemplate(target);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(target + QStringLiteral("/archivio.db")).constData(), &db);
    // The same settings the conversion builds its file with.
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536; BEGIN");
    copyWithPxlib(db, oldFolder() + QStringLiteral("/ESERCIZIO.DB"), "esercizio");
    copyWithPxlib(db, oldFolder() + QStringLiteral("/articoli.db"), "articoli");
    copyWithPxlib(db, oldFolder() + QStringLiteral("/MOV.DB"), "MOV");
    copyWithPxlib(db, oldFolder() + QStringLiteral("/impostazioni.DB"), "impostazioni");
    // All four tables go in under one transaction. The journal is switched to WAL only after the
    // commit.
    exec(db, "COMMIT; PRAGMA journal_mode=WAL");
    sqlite3_close(db);
}

// convertOnce() runs on each pass with no paused setup, so the Timer and the benchmark's own time
// cover the same work.
void BM_Convert(benchmark::State &state)
{
    Timer timer("conversion");
    for (auto _ : state) {
        timer.start();
        convertOnce();
        timer.stop();
    }
}

void BM_PxlibSqlite(benchmark::State &state)
{
    Timer timer("pxlib + sqlite");
    for (auto _ : state) {
        timer.start();
        directOnce();
        timer.stop();
    }
}

// Peak resident memory in kB of this program run again with `mode` alone.
long peakOf(const char *self, const char *mode)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, mode, qPrintable(workPath()), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

} // namespace

BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PxlibSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char **argv)
{
    // A run of one side alone, for its peak memory.
    if (argc == 3 && (std::strcmp(argv[1], "--peak-convert") == 0 || std::strcmp(argv[1], "--peak-direct") == 0)) {
        workPath() = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[1], "--peak-convert") == 0)
            convertOnce();
        else
            directOnce();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The directory lives until main returns, so the children started by peakOf still find the
    // tables.
    QTemporaryDir dir;
    workPath() = dir.path();
    QElapsedTimer generation;
    generation.start();
    // Written once, timed on its own by QElapsedTimer rather than by a benchmark.
    makeOldYear();
    std::printf("old year written by pxlib in %.1f s\n", double(generation.elapsed()) / 1000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto a = means().find("conversion");
    const auto b = means().find("pxlib + sqlite");
    if (a != means().end() && b != means().end() && b->second > 0)
        std::printf("\nratio conversion / pxlib + sqlite = %8.2f\n", a->second / b->second);
    // The two child runs happen in an unspecified order. Each starts with freshTarget(), so
    // neither depends on the other.
    std::printf("peak memory: conversion %ld kB, pxlib + sqlite %ld kB\n", peakOf(argv[0], "--peak-convert"),
                peakOf(argv[0], "--peak-direct"));
    std::printf("%d clients, %d articles, %d movements\n", kClients, kArticles, kMovements);
    return 0;
}
