#include "shell/TFileCopyNew.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

// The file copier behind the creation of a year: its messages, exactly as
// the user reads them, and what it copies.
class TestFileCopy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_errors;
    QList<QPair<int, int>> m_progress;

    QString path(const QString &rel) const { return m_dir.path() + "/" + rel; }

    void write(const QString &rel, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile f(path(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray read(const QString &rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void wire(TFileCopyNew &c)
    {
        m_errors.clear();
        m_progress.clear();
        c.OnError = [this](TFileCopyNew *, const QString &m) { m_errors << m; };
        c.OnCopyProgress = [this](TFileCopyNew *, quint16 r, quint16 w) { m_progress << qMakePair(int(r), int(w)); };
    }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void missingNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("no source") << "" << "x" << "I can't copy\rSource File name missing";
        QTest::newRow("no target") << "x" << "" << "I can't copy\rTarget File name missing";
    }
    void missingNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, message);
        TFileCopyNew c;
        wire(c);
        c.SourceFile = source;
        c.TargetFile = target;
        c.Execute();
        QCOMPARE(m_errors, QStringList{message});
    }

    void copiesOneFileWithProgressAndLog()
    {
        const QByteArray data(40000, 'a');
        write("src/a.db", data);
        TFileCopyNew c;
        wire(c);
        QPlainTextEdit memo;
        c.Memo = &memo;
        c.ShowProgressOnMemo = false; // the single-file log does not depend on it
        c.SourceFile = path("src/a.db");
        c.TargetFile = path("a-copy.db");
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(read("a-copy.db"), data);
        QCOMPARE(m_progress.last(), qMakePair(100, 100));
        QCOMPARE(m_progress.first(), qMakePair(40, 0)); // 100 x 16384 / 40000, truncated
        QCOMPARE(memo.toPlainText(), "Ok - " + path("src/a.db"));
    }

    void singleFileFailures()
    {
        TFileCopyNew c;
        wire(c);
        c.SourceFile = path("nothing.db");
        c.TargetFile = path("t.db");
        c.Execute();
        QCOMPARE(m_errors, QStringList({path("nothing.db") + " missing or corrupted or opened for exclusive use",
                                        "Execution failed :\r\r" + path("nothing.db") + " -> " + path("t.db")}));
        QVERIFY(!QFile::exists(path("t.db")));

        write("same.db", "x");
        wire(c);
        c.SourceFile = c.TargetFile = path("same.db");
        c.Execute();
        QCOMPARE(m_errors.first(), "Error !!!\rI can't copy " + path("same.db") + " on itself");
    }

    void overwritingAsksFirst()
    {
        write("s.db", "new");
        write("t.db", "old");
        TFileCopyNew c;
        wire(c);
        c.SourceFile = path("s.db");
        c.TargetFile = path("t.db");
        c.Execute(); // no handler: refused, with only the overall failure
        QCOMPARE(read("t.db"), QByteArray("old"));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().startsWith("Execution failed :"));
        wire(c);
        c.OnOverriding = [](TFileCopyNew *, bool &can) { can = true; };
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(read("t.db"), QByteArray("new"));
    }

    void emptyFileGivesEmptyTarget()
    {
        write("empty.db", "");
        TFileCopyNew c;
        wire(c);
        c.SourceFile = path("empty.db");
        c.TargetFile = path("empty2.db");
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(QFile::exists(path("empty2.db")));
        QCOMPARE(read("empty2.db"), QByteArray());
    }

    void wildcardCopiesTheFolderOnly()
    {
        write("vuoto/archivio.db", "A");
        write("vuoto/LEGGIMI", "B");
        write("vuoto/sub/dentro.db", "C");
        TFileCopyNew c;
        wire(c);
        c.ShowProgressOnMemo = false;
        c.OnOverriding = [](TFileCopyNew *, bool &can) { can = true; };
        c.SourceFile = path("vuoto/*.*");
        c.TargetFile = path("2026/");
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(read("2026/archivio.db"), QByteArray("A"));
        QCOMPARE(read("2026/LEGGIMI"), QByteArray("B")); // "*.*" matches a name without a dot
        QVERIFY(!QFile::exists(path("2026/sub")));

        // No match: success, and nothing is created.
        wire(c);
        c.SourceFile = path("vuoto/*.xyz");
        c.TargetFile = path("2027/");
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!QFile::exists(path("2027")));
    }

    void wildcardStopsAtAnUnreadableFile()
    {
        write("vuoto/a.db", "A");
        QVERIFY(QFile::link(path("vuoto/gone.db"), path("vuoto/b.db"))); // a link to nothing cannot be opened
        write("vuoto/c.db", "C");
        TFileCopyNew c;
        wire(c);
        c.ShowProgressOnMemo = false;
        c.SourceFile = path("vuoto/*.*");
        c.TargetFile = path("2026/");
        c.Execute();
        QCOMPARE(m_errors.size(), 2);
        QCOMPARE(m_errors[0], path("vuoto/b.db") + " missing or corrupted or opened for exclusive use");
        QVERIFY(m_errors[1].startsWith("Execution failed :\r\r"));
        QVERIFY(QFile::exists(path("2026/a.db")));
        QVERIFY(!QFile::exists(path("2026/c.db")));
    }

    void memoLogAndItsAbsence()
    {
        write("v/a.db", "A");
        TFileCopyNew c;
        wire(c);
        c.SourceFile = path("v/*.*");
        c.TargetFile = path("w/");
        c.Execute(); // log lines wanted, but no memo
        QCOMPARE(m_errors, QStringList{"Error : you must assign an exsisting TMemo to memo property,\r"
                                       "before setting ShowProgressOnMemo = True"});
        QPlainTextEdit memo;
        c.Memo = &memo;
        c.OnOverriding = [](TFileCopyNew *, bool &can) { can = true; };
        wire(c);
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(memo.toPlainText(), "Ok - " + path("v/a.db"));
    }

    void subFolders()
    {
        write("v/a.db", "A");
        write("v/s/b.db", "B");
        TFileCopyNew c;
        wire(c);
        c.ShowProgressOnMemo = false;
        c.IncludeSubFolders = true;
        c.SourceFile = path("v/*");
        c.TargetFile = path("w/");
        c.Execute();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(read("w/s/b.db"), QByteArray("B"));
        wire(c);
        c.TargetFile = path("v/inner/");
        c.Execute();
        QCOMPARE(m_errors.first(), QString("ERROR : folder recursion\r\rCan't copy !"));
    }
};

QTEST_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
