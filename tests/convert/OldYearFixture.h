#pragma once

#include "OldTables.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTime>
#include <QTimeZone>

// A year as the previous program left it, written by pxlib: every field
// kind, accented texts in code pages 1252 and 850, a logo and a rich text in
// the blob files, empty dates, upper- and lower-case file names, a table
// missing (fornitori), a table with fields missing and one with a field of
// its own, and a damaged table (articoli, cut short).
namespace oldyear {

using paradox::FieldType;
using oldtables::Column;

inline QByteArray logo()
{
    // A picture's bytes: every byte value, zeros included, more than a blob
    // block's sub-allocation holds.
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    for (int i = 0; i < 6000; ++i)
        bytes.append(char((i * 37 + i / 256) & 0xFF));
    return bytes;
}

// The rich text as its bytes in code page 1252: RTF escapes and one raw
// accented byte, longer than the field's leader so that it lives in the .MB.
inline QByteArray richText()
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Dicitura del centro: \\'e8 ";
    rtf += char(0xE8); // è, as the old editor sometimes left it
    rtf += " verificato\\par ";
    for (int i = 0; i < 40; ++i)
        rtf += "Riga di condizioni generali numero " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    return rtf;
}

inline QString contractText()
{
    QString text = QStringLiteral("{\\rtf1 Il contratto perché già previsto: ");
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("clausola %1 è valida; ").arg(i);
    return text + QStringLiteral("}");
}

constexpr int kArticles = 400;

inline QList<Column> articleColumns()
{
    return {{"Id", FieldType::Long}, {"Descrizione", FieldType::Alpha, 80}, {"Qta", FieldType::Long},
            {"Prezzo_vend", FieldType::Number}, {"Scad_ass", FieldType::Date}};
}

inline QVariantList article(int id)
{
    return {id, QStringLiteral("Articolo n° %1 più").arg(id), id % 7, id * 1.25,
            id % 3 == 0 ? QVariant() : QVariant(QDate(2019, 1, 1).addDays(id))};
}

// Writes the year into `folder` (made when missing); false when pxlib fails.
inline bool write(const QString &folder)
{
    QDir().mkpath(folder);
    const QString f = folder + QLatin1Char('/');
    bool ok = oldtables::write(
        f + "impostazioni.DB",
        {{"Iva_default", FieldType::Number}, {"Costo_ass", FieldType::Currency}, {"Logo_ca", FieldType::Graphic, 10},
         {"Logo_fatt", FieldType::Blob, 10}, {"Dicitura_ca", FieldType::FormattedMemo, 20},
         {"Fe_denominazione", FieldType::Alpha, 80}, {"Fe_progressivo", FieldType::Short}},
        {{22.0, 35.5, logo(), QByteArray("\x01\x02\x00\x03", 4), richText(), QStringLiteral("Società Più Srl"), 7}}, 1252);
    ok = ok && oldtables::write(
        f + "esercizio.db",
        {{"Id_esercizio", FieldType::Long}, {"RAGIONE_SOCIALE", FieldType::Alpha, 60}, {"comune", FieldType::Alpha, 40},
         {"Codice_vecchio", FieldType::Alpha, 10}},
        {{1, QStringLiteral("Caffè Città"), QStringLiteral("Forlì"), QStringLiteral("A1")},
         {2, QStringLiteral("Ñandú Ärger Øre"), QVariant(), QStringLiteral("B2")},
         {3, QStringLiteral("Bar Sport"), QStringLiteral("Sanremo"), QVariant()}},
        850, 1);
    ok = ok && oldtables::write(
        f + "MOV.DB",
        {{"Id", FieldType::AutoIncrement}, {"Id_tipomov", FieldType::Short}, {"ID_ESERCIZIO", FieldType::Long},
         {"DATA_INI", FieldType::Date}, {"Data", FieldType::Date}, {"Ora", FieldType::Time},
         {"Evasa_sn", FieldType::Logical}, {"Imp_fatt", FieldType::Currency}, {"Iva_fatt", FieldType::Bcd, 2},
         {"Data_app", FieldType::Timestamp}, {"Nota1", FieldType::Alpha, 80}, {"Nota2", FieldType::Alpha, 80},
         {"Rapp1", FieldType::Memo, 10}},
        {{1, 2, 1, QDate(2019, 3, 4), QDate(2019, 3, 5), QTime(9, 30), true, 120.5, QStringLiteral("26.51"),
          QDateTime(QDate(2019, 4, 1), QTime(10, 0), QTimeZone::utc()), QStringLiteral("Verifica: è tutto a posto"),
          QByteArray("ok\x81 fine"), QStringLiteral("Rapporto lungo più di dieci caratteri")},
         {2, 3, 2, QVariant(), QDate(2019, 6, 30), QVariant(), false, 0.0, QVariant(), QVariant(),
          QStringLiteral("Già fatto"), QVariant(), QVariant()},
         {3, 1, 1, QVariant(), QVariant(), QTime(23, 59, 59), true, -5.25, QStringLiteral("-1.50"), QVariant(),
          QVariant(), QVariant(), QStringLiteral("breve")}},
        1252, 1);
    ok = ok && oldtables::write(
        f + "tipi_contratti.db",
        {{"Id", FieldType::Long}, {"Nome_contratto", FieldType::Alpha, 30}, {"Descr_contratto", FieldType::FormattedMemo, 30},
         {"Prest_incluse", FieldType::Memo, 20}, {"Clausole", FieldType::FormattedMemo, 40}, {"Obblighi", FieldType::Ole, 10}},
        {{1, QStringLiteral("Manutenzione più"), contractText(), QStringLiteral("Verifica periodica e perché no"),
          QStringLiteral("{\\rtf1 breve è}"), QByteArray("{\\rtf1 obblighi del cliente, in un campo OLE}")},
         {2, QStringLiteral("Vuoto"), QVariant(), QVariant(), QVariant(), QVariant()}},
        850, 1);
    // 437, no key: two records with one identifier, the second lost.
    ok = ok && oldtables::write(
        f + "Ms.Db",
        {{"Id_ms", FieldType::Long}, {"Marchio_ms", FieldType::Alpha, 40}, {"Denominazione_ms", FieldType::Alpha, 40},
         {"Logotipo_ms", FieldType::Bytes, 2}},
        {{1, QStringLiteral("Olivetti Città"), QStringLiteral("Élite ü ñ"), QByteArray("OL")},
         {2, QStringLiteral("RCH"), QStringLiteral("Onda"), QByteArray("RC")},
         {1, QStringLiteral("Doppione"), QVariant(), QVariant()}},
        437);
    // The verification records of two quarters, for the export of one.
    ok = ok && oldtables::write(
        f + "MISURAZIONI.DB",
        {{"ID_MISURAZIONI", FieldType::Long}, {"Id_mov", FieldType::Long}, {"ID_ESERCIZIO", FieldType::Long},
         {"ID_MS", FieldType::Long}, {"ID_TECNICO", FieldType::Long}, {"MATRICOLA_MS", FieldType::Alpha, 9},
         {"TIPO_INTERVENTO", FieldType::Alpha, 1}, {"DATA_INI", FieldType::Date}, {"DATA_FINE", FieldType::Date},
         {"ESITO", FieldType::Alpha, 1}, {"SCARICO_SN", FieldType::Logical}, {"TRIMESTRE", FieldType::Alpha, 1},
         {"COMUNE", FieldType::Alpha, 40}},
        {{1, 1, 1, 1, 1, QStringLiteral("MF0000001"), QStringLiteral("P"), QDate(2019, 2, 1), QDate(2019, 2, 2),
          QStringLiteral("P"), false, QStringLiteral("1"), QStringLiteral("Forlì")},
         {2, 2, 3, 2, 1, QStringLiteral("MF0000002"), QStringLiteral("P"), QDate(2019, 5, 1), QDate(2019, 5, 2),
          QStringLiteral("P"), false, QStringLiteral("2"), QStringLiteral("Sanremo")}},
        1252, 1);
    QList<QVariantList> articles;
    for (int id = 1; id <= kArticles; ++id)
        articles << article(id);
    ok = ok && oldtables::write(f + "articoli.DB", articleColumns(), articles, 1252, 1);
    if (!ok)
        return false;
    // Damage: the file ends in the middle of its blocks, as a copy cut short
    // leaves it.
    QFile damaged(f + "articoli.DB");
    if (!damaged.open(QIODevice::ReadWrite))
        return false;
    return damaged.resize(damaged.size() * 2 / 3 + 37);
}

// Every file of a folder with the hash of its bytes.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(folder + QLatin1Char('/') + name);
        files.insert(name, file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                                          : QByteArray("folder"));
    }
    return files;
}

} // namespace oldyear
