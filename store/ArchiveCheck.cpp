#include "store/ArchiveCheck.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QRegularExpression>

namespace store {

ArchiveCheck checkArchive(const QString &archiveFile)
{
    ArchiveCheck check;
    try {
        SQLite::Database db(archiveFile.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(5000);
        // A page is reported once for each problem on it: the first lines
        // are enough to name the tables.
        SQLite::Statement st(db, "PRAGMA quick_check(100)");
        while (st.executeStep()) {
            const QString line = QString::fromUtf8(st.getColumn(0).getText());
            if (line != QLatin1String("ok"))
                check.lines.append(line);
        }
        check.damaged = !check.lines.isEmpty();
        if (!check.damaged)
            return check;
        // "Tree 12 page 40 cell 3: ..." names the b-tree by its root page.
        static const QRegularExpression tree(QStringLiteral("Tree (\\d+) page"));
        QList<int> roots;
        for (const QString &line : std::as_const(check.lines)) {
            auto it = tree.globalMatch(line);
            while (it.hasNext())
                roots.append(it.next().captured(1).toInt());
        }
        SQLite::Statement names(db, "SELECT tbl_name, rootpage FROM sqlite_master WHERE rootpage > 0 ORDER BY rowid");
        while (names.executeStep()) {
            const QString table = QString::fromUtf8(names.getColumn(0).getText());
            if (roots.contains(names.getColumn(1).getInt()) && !check.tables.contains(table))
                check.tables.append(table);
        }
    } catch (const SQLite::Exception &e) {
        // Not even the check could run: the damage is in the file's
        // structure, before any table.
        check.damaged = true;
        check.lines.append(QString::fromUtf8(e.what()));
    }
    return check;
}

QString damagedYearMessage(const QString &year, const ArchiveCheck &check)
{
    QString what;
    if (check.tables.size() == 1)
        what = QStringLiteral("la tabella %1 è danneggiata").arg(check.tables.first());
    else if (check.tables.size() > 1)
        what = QStringLiteral("le tabelle %1 sono danneggiate").arg(check.tables.join(QStringLiteral(", ")));
    else
        what = QStringLiteral("la struttura del file è danneggiata");
    return QStringLiteral("L'archivio dell'anno %1 è danneggiato: %2. I dati che vi si leggono possono essere "
                          "incompleti e ciò che vi si scrive può andare perso. Chiudere il programma e ricostruire "
                          "l'archivio con dezovudezura, l'utility di ricostruzione, poi riaprire l'anno.")
        .arg(year, what);
}

} // namespace store
