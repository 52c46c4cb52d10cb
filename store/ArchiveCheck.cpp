#include "store/ArchiveCheck.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace store {

namespace {

quint32 bigEndian(const uchar *p, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The pages a b-tree reaches from its root through its interior pages, as
// far as they read: a damaged page is found among the children of its
// tree's last readable page.
QSet<int> pagesOfTree(const QByteArray &file, int pageSize, int root)
{
    QSet<int> seen;
    if (pageSize < 512)
        return seen;
    const int pages = int(qMin<qint64>(file.size() / pageSize, 0x7FFFFFFF));
    QList<int> todo{root};
    while (!todo.isEmpty()) {
        const int n = todo.takeLast();
        if (n < 1 || n > pages || seen.contains(n))
            continue;
        seen.insert(n);
        const uchar *page = reinterpret_cast<const uchar *>(file.constData()) + qint64(n - 1) * pageSize;
        const uchar *head = page + (n == 1 ? 100 : 0);
        if (head[0] != 0x02 && head[0] != 0x05)
            continue;
        const int cells = int(bigEndian(head + 3, 2));
        todo.append(int(bigEndian(head + 8, 4)));
        for (int i = 0; i < cells && (head - page) + 12 + 2 * i + 2 <= pageSize; ++i) {
            const int at = int(bigEndian(head + 12 + 2 * i, 2));
            if (at + 4 <= pageSize)
                todo.append(int(bigEndian(page + at, 4)));
        }
    }
    return seen;
}

} // namespace

ArchiveCheck checkArchive(const QString &archiveFile)
{
    ArchiveCheck check;
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(archiveFile.toStdString(), SQLite::OPEN_READONLY);
        db->setBusyTimeout(5000);
        SQLite::Statement st(*db, "PRAGMA quick_check(100)");
        while (st.executeStep()) {
            const QString line = QString::fromUtf8(st.getColumn(0).getText());
            if (line != QLatin1String("ok"))
                check.lines.append(line);
        }
    } catch (const SQLite::Exception &e) {
        // A file gone or out of reach (a year being emptied or restored),
        // or one whose write-ahead log another connection is closing at this
        // moment, is not a damaged one: the check did not happen.
        switch (e.getErrorCode() & 0xFF) {
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            check.checked = false;
            return check;
        default:
            break;
        }
        // The check stops at some damage (a page that is no b-tree page at
        // all): what it said so far still names the page.
        check.lines.append(QString::fromUtf8(e.what()));
    }
    check.damaged = !check.lines.isEmpty();
    if (!check.damaged || !db)
        return check;
    // "Tree 12 page 40 cell 3: ..." names a b-tree by its root page;
    // "Page 87: ..." a page only, found among the pages of its tree.
    static const QRegularExpression tree(QStringLiteral("Tree (\\d+) page"));
    static const QRegularExpression page(QStringLiteral("(?:^|\\n)Page (\\d+)"));
    QSet<int> roots, pages;
    for (const QString &line : std::as_const(check.lines)) {
        for (auto it = tree.globalMatch(line); it.hasNext();)
            roots.insert(it.next().captured(1).toInt());
        for (auto it = page.globalMatch(line); it.hasNext();)
            pages.insert(it.next().captured(1).toInt());
    }
    QByteArray file;
    int pageSize = 0;
    if (!pages.isEmpty()) {
        QFile f(archiveFile);
        if (f.open(QIODevice::ReadOnly))
            file = f.readAll();
        try {
            pageSize = db->execAndGet("PRAGMA page_size").getInt();
        } catch (const SQLite::Exception &) {
        }
    }
    try {
        SQLite::Statement names(*db, "SELECT tbl_name, rootpage FROM sqlite_master WHERE rootpage > 0 ORDER BY rowid");
        while (names.executeStep()) {
            const QString table = QString::fromUtf8(names.getColumn(0).getText());
            const int root = names.getColumn(1).getInt();
            bool hit = roots.contains(root);
            if (!hit && !pages.isEmpty())
                hit = pagesOfTree(file, pageSize, root).intersects(pages);
            if (hit && !check.tables.contains(table))
                check.tables.append(table);
        }
    } catch (const SQLite::Exception &e) {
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
