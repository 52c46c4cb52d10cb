// The shape of the source tree: which top-level folder may include which
// (the layers of the architecture page: no arrow up, no cycle between
// folders, no cycle among headers), and SQL text in the store alone, so
// that a second engine later changes one folder.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

// The program's folders by layer; a folder may include its own files, the
// folders of lower layers, and folders of its own layer as long as no
// cycle forms. store/ and paradox/ include no other folder at all.
const QHash<QString, int> &layers()
{
    static const QHash<QString, int> l{
        {"paradox", 0},  {"store", 0},                                                  // the foundation
        {"ui", 1},       {"reports", 1},                                                // widgets, printouts
        {"shell", 2},    {"registries", 2}, {"movements", 2}, {"contracts", 2},         // one folder a subsystem
        {"documents", 2}, {"exchange", 2},  {"backup", 2},                              //
        {"repair", 2},   {"tools", 2},                                                  // dezovudezura, build tools
        {"verifications", 2}, {"convert", 2},                                           // due dates, old years
        {"app", 3},                                                                     // the programs
    };
    return l;
}
const QSet<QString> kStandalone{"store", "paradox"};

// Includes that cross the layers today and are being moved; each line goes
// once its move is done. Nothing may be added to it.
const QSet<QString> kIncludesBeingMoved{};

// Files outside store/ that still hold SQL text; nothing may be added.
const QSet<QString> kSqlBeingConverted{};
bool beingConverted(const QString &path)
{
    return kSqlBeingConverted.contains(path)
        || kSqlBeingConverted.contains(path.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/*"));
}

// Folders whose SQL is theirs by design: the store, and the repair
// utility, which works below the store on SQLite and Paradox files.
const QStringList kSqlFolders{"store", "repair"};

QString root()
{
    return QStringLiteral(CS_SOURCE_DIR "/");
}

struct SourceFile
{
    QString path; // relative to the root, with '/'
    QString folder;
    QString text;
};

QList<SourceFile> sources()
{
    QList<SourceFile> out;
    for (auto it = layers().cbegin(); it != layers().cend(); ++it) {
        QDirIterator files(root() + it.key(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString full = files.next();
            QFile f(full);
            if (!f.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(full));
            out.append({full.mid(root().size()), it.key(), QString::fromUtf8(f.readAll())});
        }
    }
    return out;
}

// The quoted includes of a file, resolved to paths from the root: "dir/x.h"
// from the root, or beside the including file.
QStringList includesOf(const SourceFile &file, const QSet<QString> &known)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList out;
    const QString here = file.path.section(QLatin1Char('/'), 0, -2);
    for (auto m = include.globalMatch(file.text); m.hasNext();) {
        const QString name = m.next().captured(1);
        const QString beside = QDir::cleanPath(here + QLatin1Char('/') + name);
        if (known.contains(beside))
            out << beside;
        else if (known.contains(name))
            out << name;
    }
    return out;
}

// The text of a file's string literals, adjacent ones joined, one entry a
// run; comments are skipped.
QStringList literalsOf(const QString &text)
{
    QStringList out;
    QString run;
    bool inRun = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == '\'') { // a character literal: '"' must not open a string
            ++i;
            while (i < n && text[i] != '\'') {
                if (text[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        if (c == 'R' && i + 1 < n && text[i + 1] == '"') {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            const QString delimiter = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = text.indexOf(delimiter, open + 1);
            run += text.mid(open + 1, end - open - 1);
            inRun = true;
            i = end < 0 ? n : end + delimiter.size();
            continue;
        }
        if (c == '"') {
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\')
                    ++i;
                if (i < n)
                    run += text[i];
                ++i;
            }
            ++i;
            inRun = true;
            continue;
        }
        if (inRun && !c.isSpace() && !(c.isLetterOrNumber() || c == '_')) {
            // Anything but blanks, or a macro such as QStringLiteral's
            // closing bracket, ends a run of adjacent literals.
            out << run;
            run.clear();
            inRun = false;
        }
        ++i;
    }
    if (inRun)
        out << run;
    return out;
}

bool looksLikeSql(const QString &literal)
{
    static const QRegularExpression sql(
        QStringLiteral(R"(\bselect\b.+\bfrom\b|\binsert\s+(or\s+\w+\s+)?into\b|\bupdate\s+"?\w+"?\s+set\b|)"
                       R"(\bdelete\s+from\b|\bcreate\s+(table|index|trigger|view)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return sql.match(literal).hasMatch();
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

    QList<SourceFile> m_files;
    QSet<QString> m_known;

private slots:
    void initTestCase()
    {
        m_files = sources();
        for (const SourceFile &f : std::as_const(m_files))
            m_known.insert(f.path);
        QVERIFY(m_files.size() > 100);
    }

    // The checks find what they look for.
    void literalsAndSql_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sql");
        QTest::newRow("select") << R"(q.setSql(QStringLiteral("select * from doc where Id=:id"));)" << true;
        QTest::newRow("split literal") << "x(\"SELECT count(*) \"\n   \"FROM t\");" << true;
        QTest::newRow("raw insert") << R"x(db.exec(R"(INSERT INTO "t" ("a") VALUES (1))");)x" << true;
        QTest::newRow("update") << R"(s = "UPDATE mov SET a=1";)" << true;
        QTest::newRow("delete") << R"(s = "delete from mov";)" << true;
        QTest::newRow("comment only") << "// select * from doc\n/* insert into t */ int x;" << false;
        QTest::newRow("two literals apart") << R"(a("select"); b("from");)" << false;
        QTest::newRow("a message") << R"(say("Selezionare il trimestre da inviare."));)" << false;
        QTest::newRow("quote character") << "c = '\"'; s = \"select it\"; t = \"from here\";" << false;
    }
    void literalsAndSql()
    {
        QFETCH(QString, text);
        QFETCH(bool, sql);
        bool found = false;
        for (const QString &literal : literalsOf(text))
            found = found || looksLikeSql(literal);
        QCOMPARE(found, sql);
    }

    // Every include points to the same folder, a lower layer, or a folder
    // of the same layer; store/ and paradox/ include nothing of the rest.
    void noArrowUp()
    {
        QStringList wrong;
        for (const SourceFile &f : std::as_const(m_files)) {
            for (const QString &target : includesOf(f, m_known)) {
                const QString to = target.section(QLatin1Char('/'), 0, 0);
                if (to == f.folder || kIncludesBeingMoved.contains(f.path + " -> " + target))
                    continue;
                if (kStandalone.contains(f.folder) || layers().value(to) > layers().value(f.folder))
                    wrong << f.path + " -> " + target;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // No cycle between folders, nor among headers.
    void noCycle_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("folders") << true;
        QTest::newRow("headers") << false;
    }
    void noCycle()
    {
        QFETCH(bool, folders);
        QHash<QString, QSet<QString>> edges;
        QHash<QString, QString> why;
        for (const SourceFile &f : std::as_const(m_files)) {
            if (!folders && !f.path.endsWith(".h"))
                continue;
            for (const QString &target : includesOf(f, m_known)) {
                if (kIncludesBeingMoved.contains(f.path + " -> " + target))
                    continue;
                if (folders) {
                    const QString to = target.section(QLatin1Char('/'), 0, 0);
                    if (to != f.folder) {
                        edges[f.folder].insert(to);
                        why.insert(f.folder + " -> " + to, f.path + " includes " + target);
                    }
                } else if (target.endsWith(".h")) {
                    edges[f.path].insert(target);
                }
            }
        }
        // Depth-first search; a node met again while on the path closes a cycle.
        QHash<QString, int> state; // 1 on the path, 2 done
        QStringList path, cycle;
        std::function<bool(const QString &)> visit = [&](const QString &node) {
            state[node] = 1;
            path << node;
            for (const QString &next : edges.value(node)) {
                if (state.value(next) == 1) {
                    cycle = path.mid(path.indexOf(next)) << next;
                    return true;
                }
                if (state.value(next) == 0 && visit(next))
                    return true;
            }
            path.removeLast();
            state[node] = 2;
            return false;
        };
        for (auto it = edges.cbegin(); it != edges.cend() && cycle.isEmpty(); ++it)
            if (state.value(it.key()) == 0)
                visit(it.key());
        QStringList said{cycle.join(" -> ")};
        for (qsizetype i = 0; folders && i + 1 < cycle.size(); ++i)
            said << why.value(cycle.at(i) + " -> " + cycle.at(i + 1));
        QVERIFY2(cycle.isEmpty(), qPrintable(said.join('\n')));
    }

    // SQL text lives in store/ (and in the repair utility, below it).
    void sqlInTheStoreOnly()
    {
        QStringList wrong, converted;
        for (const SourceFile &f : std::as_const(m_files)) {
            if (kSqlFolders.contains(f.folder))
                continue;
            bool sql = false;
            for (const QString &literal : literalsOf(f.text))
                sql = sql || looksLikeSql(literal);
            if (sql && !beingConverted(f.path))
                wrong << f.path;
            if (!sql && kSqlBeingConverted.contains(f.path))
                converted << f.path;
        }
        // Told, not failed: the lead drops these from the list on merging.
        if (!converted.isEmpty())
            qInfo("converted already, to drop from the list: %s", qPrintable(converted.join(", ")));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
