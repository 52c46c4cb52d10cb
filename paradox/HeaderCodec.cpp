#include "HeaderCodec.h"

#include "Bytes.h"
#include "CodePage.h"

#include <QDateTime>

namespace paradox {

using namespace bytes;
namespace off = headerOffset;

int HeaderCodec::fileVersionIdFor(int formatLevel)
{
    switch (formatLevel) {
    case 30: return 3;
    case 35: return 4;
    case 40: return 9;
    case 50: return 11;
    default: return 12;
    }
}

int HeaderCodec::formatLevelFor(int fileVersionId)
{
    if (fileVersionId <= 3)
        return 30;
    if (fileVersionId == 4)
        return 35;
    if (fileVersionId <= 9)
        return 40;
    if (fileVersionId <= 11)
        return 50;
    return 70;
}

bool HeaderCodec::hasDataHeader(int fileType, int fileVersionId)
{
    // Level 4 added 32 bytes (code page, update time...) to files that hold
    // records; the .PX and .Ynn index files never got them.
    const bool holdsRecords = fileType == 0 || fileType == 2 || fileType == 3 || fileType == 5
        || fileType == 6 || fileType == 8;
    return holdsRecords && fileVersionId >= 5;
}

int HeaderCodec::tableNameLength(int fileVersionId)
{
    return fileVersionId >= 12 ? 261 : 79;
}

namespace {

// Reads the NUL-terminated strings that follow the descriptors; the cursor
// only ever moves forward and stops at the header's end.
class NameCursor
{
public:
    NameCursor(const QByteArray &file, int position, int end)
        : m_file(file), m_position(position), m_end(end) {}

    bool skip(int count)
    {
        if (!fits(m_position, count, m_end))
            return false;
        m_position += count;
        return true;
    }
    bool readString(QByteArray *out)
    {
        const int start = m_position;
        while (m_position < m_end && m_file.at(m_position) != 0)
            ++m_position;
        if (m_position >= m_end)
            return false;
        *out = m_file.mid(start, m_position - start);
        ++m_position;
        return true;
    }
    int position() const { return m_position; }

private:
    const QByteArray &m_file;
    int m_position;
    int m_end;
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool parseDescriptors(const QByteArray &file, int at, TableHeader *h, QString *error)
{
    if (!fits(at, qint64(h->fieldCount) * 2, h->headerSize))
        return fail(error, QStringLiteral("le descrizioni dei campi vanno oltre l'intestazione"));
    int recordSize = 0;
    for (int i = 0; i < h->fieldCount; ++i) {
        const int code = quint8(file.at(at + 2 * i));
        const int size = quint8(file.at(at + 2 * i + 1));
        if (!isKnownFieldType(code))
            return fail(error, QStringLiteral("il campo %1 ha un codice di tipo sconosciuto (0x%2)").arg(i + 1).arg(code, 2, 16, QLatin1Char('0')));
        Field field;
        field.type = FieldType(code);
        field.size = size;
        field.name = QStringLiteral("Field%1").arg(i + 1);
        if (field.recordSize() <= 0 || (isBlobType(field.type) && size < 10))
            return fail(error, QStringLiteral("il campo %1 ha una dimensione impossibile (%2)").arg(i + 1).arg(size));
        recordSize += field.recordSize();
        h->fields.append(field);
    }
    if (recordSize != h->recordSize)
        return fail(error, QStringLiteral("l'intestazione indica record di %1 byte, ma i campi ne sommano %2").arg(h->recordSize).arg(recordSize));
    return true;
}

bool parseNamesWith(const QByteArray &file, int at, int nameLength, TableHeader *h, QString *error)
{
    const CodePage codePage(h->codePage);
    NameCursor cursor(file, at, h->headerSize);
    // A 4-byte table name pointer and one pointer per field: runtime values.
    if (!cursor.skip(4 + 4 * h->fieldCount))
        return fail(error, QStringLiteral("i puntatori ai nomi dei campi vanno oltre l'intestazione"));
    const int tableNameAt = cursor.position();
    if (!cursor.skip(nameLength))
        return fail(error, QStringLiteral("il nome della tabella va oltre l'intestazione"));
    h->tableName = codePage.decode(file.constData() + tableNameAt, nameLength);
    for (int i = 0; i < h->fieldCount; ++i) {
        QByteArray name;
        if (!cursor.readString(&name))
            return fail(error, QStringLiteral("il nome del campo %1 va oltre l'intestazione").arg(i + 1));
        if (name.isEmpty())
            return fail(error, QStringLiteral("il campo %1 non ha nome").arg(i + 1));
        h->fields[i].name = codePage.decode(name);
    }
    // Field numbers (one word each), then the sort order's name.
    if (!cursor.skip(2 * h->fieldCount))
        return fail(error, QStringLiteral("i numeri dei campi vanno oltre l'intestazione"));
    QByteArray sortName;
    if (cursor.readString(&sortName))
        h->sortOrderName = QString::fromLatin1(sortName);
    return true;
}

// The table name slot grew from 79 to 261 bytes with level 7; a file whose
// version byte and name slot disagree is still read if the other size fits.
bool parseNames(const QByteArray &file, int at, TableHeader *h, QString *error)
{
    const int expected = HeaderCodec::tableNameLength(h->fileVersionId);
    if (parseNamesWith(file, at, expected, h, error))
        return true;
    TableHeader retry = *h;
    if (!parseNamesWith(file, at, expected == 79 ? 261 : 79, &retry, nullptr))
        return false;
    *h = retry;
    return true;
}

} // namespace

bool HeaderCodec::parse(const QByteArray &file, TableHeader *h, QString *error)
{
    *h = TableHeader();
    if (file.size() < off::FixedEnd)
        return fail(error, QStringLiteral("file troppo corto per un'intestazione Paradox (%1 byte)").arg(file.size()));
    const char *p = file.constData();
    h->recordSize = le16(p + off::RecordSize);
    h->headerSize = le16(p + off::HeaderSize);
    h->fileType = quint8(p[off::FileType]);
    h->blockSizeKb = quint8(p[off::BlockSize]);
    h->recordCount = le32(p + off::RecordCount);
    h->usedBlocks = le16(p + off::UsedBlocks);
    h->fileBlocks = le16(p + off::FileBlocks);
    h->firstBlock = le16(p + off::FirstBlock);
    h->lastBlock = le16(p + off::LastBlock);
    h->indexRoot = le16(p + off::IndexRoot);
    h->indexLevels = quint8(p[off::IndexLevels]);
    h->fieldCount = le16(p + off::FieldCount);
    h->keyFieldCount = le16(p + off::KeyFieldCount);
    h->sortOrder = quint8(p[off::SortOrder]);
    h->fileVersionId = quint8(p[off::FileVersion]);
    h->autoIncrement = qint32(le32(p + off::AutoIncrement));

    if (h->fileType > 8)
        return fail(error, QStringLiteral("tipo di file %1 sconosciuto").arg(h->fileType));
    if (h->fileVersionId < 3 || h->fileVersionId > 12)
        return fail(error, QStringLiteral("versione del file %1 sconosciuta").arg(h->fileVersionId));
    h->formatLevel = formatLevelFor(h->fileVersionId);
    if (h->headerSize < off::FixedEnd || h->headerSize % 0x800 != 0 || h->headerSize > file.size())
        return fail(error, QStringLiteral("dimensione dell'intestazione %1 non valida per un file di %2 byte").arg(h->headerSize).arg(file.size()));
    const int kb = h->blockSizeKb;
    if (!(kb >= 1 && kb <= 4) && kb != 8 && kb != 16 && kb != 32)
        return fail(error, QStringLiteral("blocchi da %1 KB: non è una dimensione che Paradox usa").arg(kb));
    if (h->recordSize <= 0 || h->recordSize + 6 > h->blockSize())
        return fail(error, QStringLiteral("record di %1 byte: non stanno in un blocco di %2 byte").arg(h->recordSize).arg(h->blockSize()));
    if (h->fieldCount <= 0 || h->fieldCount > 255)
        return fail(error, QStringLiteral("numero di campi %1 fuori dai limiti").arg(h->fieldCount));
    if (h->keyFieldCount > h->fieldCount)
        return fail(error, QStringLiteral("%1 campi chiave ma solo %2 campi").arg(h->keyFieldCount).arg(h->fieldCount));

    const bool dataHeader = hasDataHeader(h->fileType, h->fileVersionId);
    if (dataHeader) {
        if (le32(p + off::Encryption2) != 0)
            return fail(error, QStringLiteral("la tabella è protetta da password"));
        h->codePage = le16(p + off::CodePage);
    } else if (h->fileVersionId < 5 && le32(p + off::Encryption1) != 0) {
        return fail(error, QStringLiteral("la tabella è protetta da password"));
    }
    const int descriptorsAt = dataHeader ? off::DataHeaderEnd : off::FixedEnd;
    if (!parseDescriptors(file, descriptorsAt, h, error))
        return false;
    if (h->fileType != 1 && h->fileType != 4 && h->fileType != 7) {
        if (!parseNames(file, descriptorsAt + 2 * h->fieldCount, h, error))
            return false;
    }
    h->raw = file.left(h->headerSize);
    return true;
}

int HeaderCodec::fieldsRecordSize(const QByteArray &file)
{
    if (file.size() < off::FixedEnd)
        return -1;
    const char *p = file.constData();
    const int fileType = quint8(p[off::FileType]);
    const int versionId = quint8(p[off::FileVersion]);
    const int fieldCount = le16(p + off::FieldCount);
    if (fieldCount <= 0 || fieldCount > 255)
        return -1;
    const int at = hasDataHeader(fileType, versionId) ? off::DataHeaderEnd : off::FixedEnd;
    if (!fits(at, qint64(fieldCount) * 2, file.size()))
        return -1;
    int size = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const int code = quint8(file.at(at + 2 * i));
        if (!isKnownFieldType(code))
            return -1;
        const int fieldSize = recordSizeOf(FieldType(code), quint8(file.at(at + 2 * i + 1)));
        if (fieldSize <= 0)
            return -1;
        size += fieldSize;
    }
    return size;
}

TableLayout HeaderCodec::layoutOf(const TableHeader &header)
{
    TableLayout layout;
    layout.name = header.tableName;
    layout.fields = header.fields;
    layout.keyFieldCount = header.keyFieldCount;
    layout.codePage = header.codePage;
    layout.formatLevel = header.formatLevel;
    layout.blockSizeKb = header.blockSizeKb;
    return layout;
}

// The update time is in Unix seconds: BIOLIFE's reads as April 2011, and
// pxlib writes the current time the same way.
static quint32 updateTime()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray HeaderCodec::build(const TableLayout &layout)
{
    const CodePage codePage(layout.codePage);
    const int versionId = fileVersionIdFor(layout.formatLevel);
    const int fieldCount = int(layout.fields.size());
    const bool dataHeader = hasDataHeader(2, versionId);

    // The variable part: descriptors, pointers, names, numbers, sort order.
    QByteArray tail;
    for (const Field &field : layout.fields) {
        tail.append(char(field.type));
        tail.append(char(field.type == FieldType::Bcd ? field.size : field.recordSize()));
    }
    tail.append(QByteArray(4 + 4 * fieldCount, '\0'));
    QByteArray tableName = codePage.encode(layout.name).left(tableNameLength(versionId) - 1);
    tableName.resize(tableNameLength(versionId), '\0');
    tail.append(tableName);
    for (const Field &field : layout.fields) {
        tail.append(codePage.encode(field.name));
        tail.append('\0');
    }
    for (int i = 1; i <= fieldCount; ++i) {
        char number[2];
        putLe16(number, quint16(i));
        tail.append(number, 2);
    }
    // "ascii" orders keys by their bytes, which is how records are sorted here.
    tail.append("ascii", 6);

    const int fixedSize = dataHeader ? off::DataHeaderEnd : off::FixedEnd;
    const int used = fixedSize + int(tail.size());
    const int headerSize = (used + 0x7FF) / 0x800 * 0x800;
    QByteArray raw(headerSize, '\0');
    char *p = raw.data();
    putLe16(p + off::RecordSize, quint16(layout.recordSize()));
    putLe16(p + off::HeaderSize, quint16(headerSize));
    p[off::FileType] = char(layout.keyFieldCount > 0 ? 0 : 2);
    p[off::BlockSize] = char(layout.blockSizeKb);
    putLe16(p + off::FieldCount, quint16(fieldCount));
    putLe16(p + off::KeyFieldCount, quint16(layout.keyFieldCount));
    // From level 4 on this word is a fixed marker and the real password
    // check word moved to the data header.
    putLe32(p + off::Encryption1, versionId >= 5 ? 0xFF00FF00u : 0u);
    p[off::FileVersion] = char(versionId);
    // Values every Paradox-written header carries in these slots.
    p[0x3E] = char(0x1F);
    p[0x3F] = char(0x0F);
    p[0x56] = char(0x20);
    if (dataHeader) {
        p[0x58] = char(versionId);
        p[0x59] = 1;
        p[0x5A] = char(versionId);
        p[0x5B] = 1;
        putLe32(p + off::UpdateTime, updateTime());
        putLe16(p + off::HighFieldId, quint16(fieldCount + 1));
        putLe16(p + off::CodePage, quint16(layout.codePage));
        p[0x6C] = 1;
        p[0x6D] = 1;
        p[0x6F] = 1;
    }
    memcpy(p + fixedSize, tail.constData(), size_t(tail.size()));
    return raw;
}

void HeaderCodec::updateCounts(QByteArray *raw, quint32 records, int blocks, qint32 autoIncrement)
{
    char *p = raw->data();
    putLe32(p + off::RecordCount, records);
    putLe16(p + off::UsedBlocks, quint16(blocks));
    putLe16(p + off::FileBlocks, quint16(blocks));
    putLe16(p + off::FirstBlock, quint16(blocks > 0 ? 1 : 0));
    putLe16(p + off::LastBlock, quint16(blocks));
    putLe16(p + off::MaxBlocks, quint16(blocks));
    putLe32(p + off::AutoIncrement, quint32(autoIncrement));
    p[off::IndexUpdateRequired] = 0;
    p[off::ChangeCount1] = char(quint8(p[off::ChangeCount1]) + 1);
    const int versionId = quint8(p[off::FileVersion]);
    if (hasDataHeader(quint8(p[off::FileType]), versionId) && raw->size() >= off::DataHeaderEnd) {
        putLe32(p + off::UpdateTime, updateTime());
        putLe16(p + off::ChangeCount4, quint16(le16(p + off::ChangeCount4) + 1));
    }
}

} // namespace paradox
