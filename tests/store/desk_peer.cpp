// A desk of its own process for tst_twodesks: opens a year on the server
// and posts clients numbered as the program numbers them (the last
// identifier plus one), printing each identifier it posted.
//   desk_peer <socket folder> <port> <database> <user> <year> <desk> <count>
#include "store/ArchiveSettings.h"
#include "store/Cursor.h"
#include "store/PgArchive.h"
#include "store/StoreError.h"
#include "store/Utility.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 8)
        return 64;
    store::ArchiveSettings s;
    s.engine = store::ArchiveSettings::Engine::Postgresql;
    s.host = a[1];
    s.port = a[2].toInt();
    s.database = a[3];
    s.user = a[4];
    QTextStream out(stdout);
    try {
        auto year = store::ServerYears::open(s, a[5], a[6]);
        store::Cursor c;
        c.setFolder(year->path());
        c.setTableName(QStringLiteral("esercizio"));
        c.open();
        for (int i = 0; i < a[7].toInt(); ++i) {
            c.append();
            c.fieldByName(QStringLiteral("Id_esercizio"))->setValue(store::Utility::nextId(c, QStringLiteral("Id_esercizio")));
            c.fieldByName(QStringLiteral("Ragione_sociale"))->setAsString(a[6] + QLatin1Char(' ') + QString::number(i));
            c.post();
            out << c.fieldByName(QStringLiteral("Id_esercizio"))->asInteger() << '\n';
        }
    } catch (const store::StoreError &e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
