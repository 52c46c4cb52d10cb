#include "TableLayout.h"

#include "CodePage.h"

namespace paradox {

int TableLayout::recordSize() const
{
    int size = 0;
    for (const Field &field : fields)
        size += field.recordSize();
    return size;
}

int TableLayout::indexOf(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

static QString fieldProblem(const Field &field)
{
    if (field.name.isEmpty() || field.name.size() > 25)
        return QStringLiteral("il nome del campo \"%1\" deve avere da 1 a 25 caratteri").arg(field.name);
    switch (field.type) {
    case FieldType::Alpha:
        if (field.size < 1 || field.size > 255)
            return QStringLiteral("il campo Alpha \"%1\" deve avere una dimensione da 1 a 255").arg(field.name);
        break;
    case FieldType::Bytes:
        if (field.size < 1 || field.size > 255)
            return QStringLiteral("il campo Bytes \"%1\" deve avere una dimensione da 1 a 255").arg(field.name);
        break;
    case FieldType::Bcd:
        if (field.size < 0 || field.size > 32)
            return QStringLiteral("il campo BCD \"%1\" deve avere da 0 a 32 decimali").arg(field.name);
        break;
    default:
        // The record keeps a leader of the blob before its 10-byte pointer.
        if (isBlobType(field.type) && (field.size < 10 || field.size > 250))
            return QStringLiteral("il campo blob \"%1\" deve avere una dimensione da 10 a 250").arg(field.name);
        break;
    }
    return {};
}

QString TableLayout::problem() const
{
    if (fields.isEmpty() || fields.size() > 255)
        return QStringLiteral("una tabella deve avere da 1 a 255 campi");
    for (const Field &field : fields) {
        const QString why = fieldProblem(field);
        if (!why.isEmpty())
            return why;
    }
    if (keyFieldCount < 0 || keyFieldCount > fields.size())
        return QStringLiteral("numero di campi chiave fuori dai limiti");
    for (int i = 0; i < keyFieldCount; ++i) {
        if (isBlobType(fields.at(i).type))
            return QStringLiteral("il campo blob \"%1\" non può far parte della chiave").arg(fields.at(i).name);
    }
    if (!CodePage::isSupported(codePage))
        return QStringLiteral("la code page %1 non è gestita").arg(codePage);
    if (formatLevel != 30 && formatLevel != 35 && formatLevel != 40 && formatLevel != 50
        && formatLevel != 70)
        return QStringLiteral("il livello di formato %1 non è uno di quelli che Paradox scrive").arg(formatLevel);
    const bool bigBlocks = blockSizeKb == 8 || blockSizeKb == 16 || blockSizeKb == 32;
    if (!(blockSizeKb >= 1 && blockSizeKb <= 4) && !(bigBlocks && formatLevel >= 50))
        return QStringLiteral("blocchi da %1 KB non validi al livello %2").arg(blockSizeKb).arg(formatLevel);
    if (recordSize() + 6 > blockSizeKb * 1024)
        return QStringLiteral("record di %1 byte: non stanno in un blocco da %2 KB").arg(recordSize()).arg(blockSizeKb);
    return {};
}

bool TableLayout::sameStructure(const TableLayout &other) const
{
    if (fields.size() != other.fields.size() || keyFieldCount != other.keyFieldCount
        || codePage != other.codePage)
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        if (!(fields.at(i) == other.fields.at(i)))
            return false;
    }
    return true;
}

} // namespace paradox
