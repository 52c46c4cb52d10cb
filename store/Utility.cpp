#include "Utility.h"

#include "Cursor.h"
#include "InstallPaths.h"
#include "Log.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace store::Utility {

int nextId(const Cursor &cursor, const QString &fieldName, const QString &filter)
{
    Cursor second;
    second.setFolder(cursor.folder());
    second.setTableName(cursor.tableName());
    if (!filter.isEmpty()) {
        second.setFilter(filter);
        second.setFiltered(true);
    }
    second.open();
    if (!second.isEmpty())
        second.last();
    auto readNext = [&]() {
        const int last = second.fieldByName(fieldName)->asInteger();
        const bool blank = second.fieldByName(fieldName)->isNull();
        return (!blank && last > -1) ? last + 1 : 1;
    };
    int result = 1;
    try {
        result = readNext();
    } catch (const StoreError &e) {
        // One more read: the first may meet a row being written elsewhere.
        qCInfo(lcStore) << "reading the last" << fieldName << "of" << cursor.tableName() << "again:" << e.message();
        result = readNext();
    }
    second.close();
    cursor.noteAllocated(fieldName, result);
    return result;
}

void emptyTable(const Cursor &cursor)
{
    Cursor second;
    second.setFolder(cursor.folder());
    second.setTableName(cursor.tableName());
    second.open();
    // All rows go in one statement and one transaction: a failure leaves the
    // table as it was instead of half emptied.
    if (!second.isEmpty())
        second.deleteAllRows();
    second.close();
}

bool PartitaIvaValida(const QString &text)
{
    // The text is read as given: a blank around the digits, or any twelfth
    // character, makes it something other than a partita IVA.
    if (text.size() != 11)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (i % 2 == 0) {
            sum += digit; // positions 1, 3, 5, 7, 9
        } else {
            const int doubled = 2 * digit; // positions 2, 4, 6, 8, 10
            sum += doubled < 10 ? doubled : doubled - 9;
        }
    }
    // Eleven zeros pass the check digit but name no taxpayer (no office has
    // the code 000): they are what a user types to get past a required box.
    if (text == QLatin1String("00000000000"))
        return false;
    const int expected = (10 - sum % 10) % 10;
    return text.at(10).unicode() - '0' == expected;
}

namespace {
QString &overriddenProgramPath()
{
    static QString path;
    return path;
}
} // namespace

QString programPath()
{
    const QString &path = overriddenProgramPath();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void setProgramPath(const QString &path)
{
    overriddenProgramPath() = path;
}

QString programIniPath()
{
    return InstallPaths::iniPath(programPath());
}

} // namespace store::Utility
