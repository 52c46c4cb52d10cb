#pragma once

#include "BlobReader.h"
#include "CodePage.h"
#include "TableHeader.h"
#include "TableLayout.h"

#include <QList>
#include <QVariant>

#include <functional>

// A Paradox table loaded for reading: header, chained data blocks and the
// blob file. Reading is strict: a table with a damaged chain is refused
// here and left to Verifier and Rebuilder.
namespace paradox {

using Record = QVariantList;

class Table
{
public:
    // Reads path (.DB) and its .MB, if any, found beside it in any case.
    bool open(const QString &path);
    // The same from bytes already in memory (tests, fuzzing).
    bool load(const QByteArray &db, const QByteArray &mb = {});

    QString errorString() const { return m_error; }
    const TableHeader &header() const { return m_header; }
    TableLayout layout() const;
    quint32 recordCount() const { return m_header.recordCount; }
    const QByteArray &dbBytes() const { return m_db; }
    const QByteArray &mbBytes() const { return m_blobs.bytes(); }

    // Every record in table order; false (and errorString) at the first
    // value or block that cannot be read.
    bool readAll(QList<Record> *records);
    // Raw record bytes in table order; visit returns false to stop early.
    bool forEachRawRecord(const std::function<bool(const char *record)> &visit);
    // One record from its raw bytes.
    bool decodeRecord(const char *raw, Record *record, QString *error) const;

private:
    bool fail(const QString &why);

    QString m_path;
    QByteArray m_db;
    BlobReader m_blobs;
    TableHeader m_header;
    CodePage m_codePage;
    QList<int> m_offsets; // of each field in a record
    QString m_error;
};

} // namespace paradox
