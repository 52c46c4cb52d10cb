/*
 * Holds what the two document-type windows share: marking one type as the default, and warning
 * when types of one electronic kind share a series. The first works on the caller's open cursor
 * and leaves it on the chosen type. The second opens its own query on the year's type rows and
 * returns an empty string when there is nothing to report.
 */
#include "DocumentTypes.h"

#include "store/Cursor.h"
#include "store/EInvoiceCodes.h"
#include "store/EInvoiceReads.h"
#include "store/Query.h"

#include <QMap>
#include <QStringList>

namespace documents {

void setDefaultDocumentType(store::Cursor &types)
{
    // A closed cursor or an empty one is returned untouched, with no edit and no post.
    if (!types.isOpen() || types.isEmpty())
        return;
    // A type being typed in is stored first, as moving off it would.
    types.checkBrowseMode();
    // The position is taken only after a pending edit is stored, so it names a row that really
    // exists in the table.
    const int chosen = types.recNo();
    const QString flag = QStringLiteral("Default");
    // The grid is told once, at the end, not at every step of the walk.
    struct Suspended
    {
        store::Cursor &c;
        explicit Suspended(store::Cursor &cursor) : c(cursor) { c.disableControls(); }
        ~Suspended() { c.enableControls(); }
    } suspended(types);
    // The chosen type is cleared here too, like every other row; it is set again below, so that it
    // ends as the only type marked.
    for (types.first(); !types.eof(); types.next()) {
        types.edit();
        types.fieldByName(flag)->setValue(false);
        types.post();
    }
    // setRecNo brings the cursor back onto the row the user stood on; the flag is then set by a
    // post of its own.
    types.setRecNo(chosen);
    types.edit();
    types.fieldByName(flag)->setValue(true);
    types.post();
}

// Two types of kind TD01 with a blank series both go under the key "TD01 ", so the warning reads
// "Fattura, Fattura differita (TD01, senza serie)".
QString sharedNumberingWarning(const QString &yearFolder)
{
    QMap<QString, QStringList> byNumbering; // "kind series" -> type names
    store::Query types;
    store::openDocumentTypeRows(types, yearFolder);
    for (; !types.eof(); types.next()) {
        const QString kind = types.fieldByName(QStringLiteral("Tipo_fe"))->asString().trimmed().toUpper();
        // Types with a blank or unknown kind produce no electronic file, so their numbering cannot
        // clash and they are left out.
        if (!store::isKnownCode(store::documentKinds(), kind))
            continue;
        const QString series = types.fieldByName(QStringLiteral("Serie"))->asString().trimmed().toUpper();
        byNumbering[kind + QLatin1Char(' ') + series] << types.fieldByName(QStringLiteral("Descrizione"))->asString().trimmed();
    }
    QStringList clashes;
    for (auto it = byNumbering.cbegin(); it != byNumbering.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        // The key is split at its first blank: the kind is the first token, and everything after
        // it is the series, even a series that contains blanks.
        const QString kind = it.key().section(QLatin1Char(' '), 0, 0);
        const QString series = it.key().section(QLatin1Char(' '), 1);
        clashes << QStringLiteral("%1 (%2%3)")
                       .arg(it.value().join(QStringLiteral(", ")), kind,
                            series.isEmpty() ? QStringLiteral(", senza serie") : QStringLiteral(", serie ") + series);
    }
    if (clashes.isEmpty())
        return {};
    return QStringLiteral("Attenzione: numerano ciascuno per conto suo con la stessa serie %1. Lo stesso numero "
                          "può ripetersi nell'anno e il sistema di interscambio scarta la seconda fattura come "
                          "duplicata: dare a ciascun tipo una serie diversa.")
        .arg(clashes.join(QStringLiteral("; ")));
}

} // namespace documents
