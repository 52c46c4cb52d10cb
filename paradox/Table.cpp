#include "Table.h"

#include "BlockChain.h"
#include "HeaderCodec.h"
#include "TableFiles.h"
#include "ValueCodec.h"

#include <QFile>

namespace paradox {

bool Table::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool Table::open(const QString &path)
{
    m_path = path;
    QByteArray db;
    QByteArray mb;
    QString error;
    if (!TableFiles::readWhole(path, &db, &error))
        return fail(error);
    const QString mbPath = TableFiles::companion(path, QStringLiteral(".MB"));
    if (!mbPath.isEmpty() && !TableFiles::readWhole(mbPath, &mb, &error))
        return fail(error);
    return load(db, mb);
}

bool Table::load(const QByteArray &db, const QByteArray &mb)
{
    m_db = db;
    m_blobs = BlobReader(mb);
    m_error.clear();
    if (!HeaderCodec::parse(m_db, &m_header, &m_error))
        return false;
    if (!m_header.isData())
        return fail(QStringLiteral("il tipo di file %1 non è una tabella").arg(m_header.fileType));
    m_codePage = CodePage(m_header.codePage);
    m_offsets.clear();
    int offset = 0;
    for (const Field &field : std::as_const(m_header.fields)) {
        m_offsets.append(offset);
        offset += field.recordSize();
    }
    return true;
}

TableLayout Table::layout() const
{
    return HeaderCodec::layoutOf(m_header);
}

bool Table::forEachRawRecord(const std::function<bool(const char *)> &visit)
{
    QList<ChainIssue> issues;
    const QList<BlockInfo> blocks = BlockChain::walk(m_db, m_header, &issues);
    if (!issues.isEmpty())
        return fail(issues.first().what);
    quint64 seen = 0;
    for (const BlockInfo &block : blocks)
        seen += quint64(block.records);
    if (seen != m_header.recordCount)
        return fail(QStringLiteral("l'intestazione conta %1 record, i blocchi ne contengono %2").arg(m_header.recordCount).arg(seen));
    for (const BlockInfo &block : blocks) {
        const char *record = m_db.constData() + block.offset + 6;
        for (int i = 0; i < block.records; ++i, record += m_header.recordSize) {
            if (!visit(record))
                return true;
        }
    }
    return true;
}

bool Table::decodeRecord(const char *raw, Record *record, QString *error) const
{
    record->clear();
    record->reserve(m_header.fields.size());
    for (qsizetype i = 0; i < m_header.fields.size(); ++i) {
        const Field &field = m_header.fields.at(i);
        const char *data = raw + m_offsets.at(i);
        if (isBlobType(field.type)) {
            QByteArray bytes;
            if (!m_blobs.read(field, data, &bytes, error)) {
                *error = QStringLiteral("campo \"%1\": %2").arg(field.name, *error);
                return false;
            }
            if (bytes.isEmpty())
                record->append(QVariant());
            else if (field.type == FieldType::Memo)
                record->append(m_codePage.decode(bytes));
            else
                record->append(bytes);
            continue;
        }
        QVariant value;
        switch (ValueCodec::decode(field, data, m_codePage, &value)) {
        case DecodeStatus::Value:
            record->append(value);
            break;
        case DecodeStatus::Null:
            record->append(QVariant());
            break;
        case DecodeStatus::Invalid:
            *error = QStringLiteral("il campo \"%1\" contiene byte che non sono un valore %2 valido")
                         .arg(field.name, fieldTypeName(field.type));
            return false;
        }
    }
    return true;
}

bool Table::readAll(QList<Record> *records)
{
    records->clear();
    // The header's count is only a hint: never reserve more than the file holds.
    records->reserve(qMin<qsizetype>(m_header.recordCount, m_db.size() / m_header.recordSize));
    QString error;
    bool ok = true;
    const bool walked = forEachRawRecord([&](const char *raw) {
        Record record;
        if (!decodeRecord(raw, &record, &error)) {
            ok = false;
            return false;
        }
        records->append(std::move(record));
        return true;
    });
    if (!walked)
        return false;
    if (!ok)
        return fail(QStringLiteral("record %1: %2").arg(records->size() + 1).arg(error));
    return true;
}

} // namespace paradox
