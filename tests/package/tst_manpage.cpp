#include "ManPage.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

// The manual pages say what the programs' --help says: every option line of
// the help is an entry of the page's options, every option it names is on
// the page, every usage form a line of
// its synopsis, every exit status an entry of its own, and groff reads the
// page without a warning. Run on the built programs, so an option added to
// a help text that the page would miss fails here.
class TestManPage : public QObject
{
    Q_OBJECT

    static QString help(const QString &program)
    {
        QProcess p;
        p.start(program, {QStringLiteral("--help")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qFatal("%s --help failed", qPrintable(program));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static QString section(const QString &page, const QString &title)
    {
        const qsizetype from = page.indexOf(QStringLiteral(".SH ") + title + QLatin1Char('\n'));
        if (from < 0)
            return {};
        const qsizetype to = page.indexOf(QStringLiteral("\n.SH "), from + 1);
        return page.mid(from, to < 0 ? -1 : to - from);
    }

    // The words of a text that are options: "--data", "-h"; not the
    // "--opzione=valore" that shows how a value may be written.
    static QSet<QString> optionsIn(const QString &text)
    {
        static const QRegularExpression option(QStringLiteral("(?:^|[\\s\\[])(--?[a-z][a-z-]*+)(?!=)"));
        QSet<QString> found;
        for (auto it = option.globalMatch(text); it.hasNext();)
            found << it.next().captured(1);
        return found;
    }

    // The options the page lists as entries: the first line after each .TP.
    static QSet<QString> entries(const QString &options)
    {
        static const QRegularExpression entry(QStringLiteral("\\.TP\\n\\\\fB((?:\\\\-)+[a-z][a-z\\\\-]*)\\\\fR"));
        QSet<QString> found;
        for (auto it = entry.globalMatch(options); it.hasNext();)
            found << it.next().captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        return found;
    }

    static QString groffWarnings(const QString &page)
    {
        QProcess groff;
        groff.start(QStringLiteral("groff"), {"-man", "-Tutf8", "-K", "utf8", "-ww", "-z"});
        if (!groff.waitForStarted())
            return QStringLiteral("groff could not be started");
        groff.write(page.toUtf8());
        groff.closeWriteChannel();
        groff.waitForFinished(60000);
        return QString::fromUtf8(groff.readAllStandardError());
    }

private slots:
    void programPages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("centroservizi") << QStringLiteral(CS_CENTROSERVIZI) << QStringLiteral("centroservizi");
        QTest::newRow("dezovudezura") << QStringLiteral(CS_DEZOVUDEZURA) << QStringLiteral("dezovudezura");
    }
    void programPages()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        const QString text = help(program);
        QFile extra(QStringLiteral(CS_PACKAGE_DIR "/") + name + QStringLiteral(".extra.roff"));
        QVERIFY(extra.open(QIODevice::ReadOnly));
        const QString extraText = QString::fromUtf8(extra.readAll());
        const QString page = manPage(text, ManPageInfo{name, QStringLiteral("sommario"), QStringLiteral("centroservizi 1"),
                                                        QStringLiteral("2026-12-17"), extraText});

        // Every option line of the help is an entry, and nothing else is.
        const QString options = section(page, QStringLiteral("OPZIONI"));
        QVERIFY(!options.isEmpty());
        static const QRegularExpression optionLine(QStringLiteral("^ {1,3}(--?[a-z][a-z-]*)"),
                                                   QRegularExpression::MultilineOption);
        QStringList lined;
        for (auto it = optionLine.globalMatch(text); it.hasNext();)
            lined << it.next().captured(1);
        QStringList listed = entries(options).values();
        lined.sort();
        listed.sort();
        QCOMPARE(listed, lined);
        // An option the help names only in the text of another (--quarter
        // within --export) is still on the page, in roff's spelling.
        const QSet<QString> named = optionsIn(text);
        for (const QString &option : named)
            QVERIFY2(page.contains(QString(option).replace(QStringLiteral("-"), QStringLiteral("\\-"))), qPrintable(option));

        // One synopsis line per usage form, each starting with the name.
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype forms = 0;
        for (const QString &line : lines) {
            if (line.trimmed().isEmpty())
                break;
            if (line.startsWith(QStringLiteral("uso: ")) || line.trimmed().startsWith(name + QLatin1Char(' ')))
                ++forms;
        }
        const QString synopsis = section(page, QStringLiteral("SINTASSI"));
        QCOMPARE(synopsis.count(QStringLiteral("\n\\fB") + name + QStringLiteral("\\fR")), forms);

        // Every exit status the help gives, as an entry of its own.
        const qsizetype exitAt = text.indexOf(QStringLiteral("Stato di uscita:"));
        QVERIFY(exitAt >= 0);
        const QString statusText = section(page, QStringLiteral("\"STATO DI USCITA\""));
        static const QRegularExpression status(QStringLiteral("(?:: |; ?\\n?)(\\d+) "));
        int statuses = 0;
        for (auto it = status.globalMatch(text.mid(exitAt)); it.hasNext(); ++statuses)
            QVERIFY2(statusText.contains(QStringLiteral(".TP\n.B ") + it.next().captured(1) + QLatin1Char('\n')),
                     qPrintable(statusText));
        QVERIFY(statuses >= 2);

        // The hand-written sections follow, and groff reads it all cleanly.
        QVERIFY(page.endsWith(extraText));
        QVERIFY(!section(page, QStringLiteral("FILE")).isEmpty());
        QVERIFY(!section(page, QStringLiteral("ESEMPI")).isEmpty());
        QCOMPARE(groffWarnings(page), QString());
    }

    // How the lines of a help text become roff, on small texts that show
    // each rule.
    void lines_data()
    {
        QTest::addColumn<QString>("help");
        QTest::addColumn<QStringList>("expected"); // pieces of the page, in order
        QTest::newRow("option with a value in capitals, text going on below")
            << "uso: prog --in FILE\n\n  --in FILE   legge il file\n              indicato\n"
            << QStringList{".SH SINTASSI\n.nf\n\\fBprog\\fR \\fB\\-\\-in\\fR FILE\n.fi",
                           ".TP\n\\fB\\-\\-in\\fR \\fIFILE\\fR\nlegge il file indicato\n"};
        QTest::newRow("value glued to the text by one space")
            << "uso: prog\n\n  --backup DESTINAZIONE scrive la copia\n"
            << QStringList{".TP\n\\fB\\-\\-backup\\fR \\fIDESTINAZIONE\\fR\nscrive la copia\n"};
        QTest::newRow("option without value")
            << "uso: prog\n\n  --help    mostra\n" << QStringList{".TP\n\\fB\\-\\-help\\fR\nmostra\n"};
        QTest::newRow("second usage form, and a line that goes on the one before")
            << "uso: prog --a\n     prog --b\n          [--c]\n\n  --a  x\n"
            << QStringList{"\\fBprog\\fR \\fB\\-\\-a\\fR\n\\fBprog\\fR \\fB\\-\\-b\\fR [\\fB\\-\\-c\\fR]\n.fi"};
        QTest::newRow("text before the options is the description, after them a note")
            << "uso: prog\n\nApre la finestra.\n  --a  x\n\nUn'opzione si scrive anche --a=valore.\n"
            << QStringList{".SH DESCRIZIONE\nApre la finestra.\n.SH OPZIONI",
                           ".PP\nUn'opzione si scrive anche \\-\\-a=valore.\n"};
        QTest::newRow("exit statuses, one entry each, over two lines")
            << "uso: prog\n\n  --a  x\n\nStato di uscita: 0 fatto; 1 rifiutato (il\nmessaggio dice perché); 64 argomenti errati.\n"
            << QStringList{".SH \"STATO DI USCITA\"\n.TP\n.B 0\nfatto\n.TP\n.B 1\nrifiutato (il messaggio dice perché)\n"
                           ".TP\n.B 64\nargomenti errati\n"};
        QTest::newRow("roff's own characters in the text")
            << "uso: prog\n\n.punto in testa e C:\\dati\n  --a  x\n"
            << QStringList{"\\&.punto in testa e C:\\edati\n"};
    }
    void lines()
    {
        QFETCH(QString, help);
        QFETCH(QStringList, expected);
        const QString page = manPage(help, ManPageInfo{QStringLiteral("prog"), QStringLiteral("s"), QStringLiteral("v"),
                                                        QStringLiteral("2026-01-01"), QString()});
        qsizetype at = 0;
        for (const QString &piece : expected) {
            const qsizetype found = page.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing, in order:\n%1\n--- page:\n%2").arg(piece, page)));
            at = found + piece.size();
        }
        QCOMPARE(groffWarnings(page), QString());
    }
};

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_manpage.moc"
