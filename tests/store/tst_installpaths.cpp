/*
 * Checks how store::InstallPaths reads a program's location to choose its INI file, its data
 * folder and the template a new year is made from. Each test builds fake program files and
 * template archives under one temporary folder. It also redirects the user's configuration and
 * data homes there, through XDG_CONFIG_HOME and XDG_DATA_HOME, and through APPDATA on Windows, and
 * restores them at the end. Between rows, cleanup removes those home folders, so each row's checks
 * on which user folders exist start from nothing. The layouts rows cover build, installed and
 * portable folders, and the templateFolder rows cover which template wins.
 */
#include "store/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Where each program keeps its INI file and data and finds the template,
// on folder layouts made as the build and the package make them: beside
// itself when run from where it was built, the user's folders when
// installed, and the data folder's own template before the package's.
class TestInstallPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The caller's values, taken before the test changes them; a null array means the variable was
    // unset.
    QByteArray m_configHome, m_dataHome;

    QString root() const { return m_dir.path(); }
#ifdef Q_OS_WIN
    // Windows: one folder for both, in the user's roaming application data.
    QByteArray m_appData;
    // Configuration and data share this one folder, so data() returns config().
    QString config() const { return root() + QStringLiteral("/home/AppData/Roaming"); }
    QString data() const { return config(); }
#else
    QString config() const { return root() + QStringLiteral("/home/.config"); }
    QString data() const { return root() + QStringLiteral("/home/.local/share"); }
#endif

    // Creates the file's parent folders, then an empty file at that path.
    static void touch(const QString &file)
    {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // A program file in `bin` with the share folder the install gives it.
    QString installedProgram(const QString &prefix, const QString &name)
    {
        // The program goes under prefix/bin, and the template archive goes in the share folder
        // found from bin through CS_BIN_TO_SHARE. This is the pair that makes a layout count as
        // installed.
        const QString program = root() + prefix + QStringLiteral("/bin/") + name;
        touch(program);
        // cleanPath normalises the joined path before the file is created.
        touch(QDir::cleanPath(root() + prefix + QStringLiteral("/bin/" CS_BIN_TO_SHARE "/vuoto/archivio.db")));
        return program;
    }

    static void restore(const char *name, const QByteArray &value)
    {
        // A variable that was unset before is removed, not left set to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Adds a trailing separator in native form, the form the compared paths take here.
    static QString native(const QString &folder) { return QDir::toNativeSeparators(folder) + QDir::separator(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        // Pointing the homes into the temporary root keeps every user folder the code creates
        // inside it.
        qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
        qputenv("XDG_DATA_HOME", data().toLocal8Bit());
#ifdef Q_OS_WIN
        m_appData = qgetenv("APPDATA");
        qputenv("APPDATA", QDir::toNativeSeparators(config()).toLocal8Bit());
#endif
    }
    void cleanupTestCase()
    {
        restore("XDG_CONFIG_HOME", m_configHome);
        restore("XDG_DATA_HOME", m_dataHome);
#ifdef Q_OS_WIN
        restore("APPDATA", m_appData);
#endif
    }
    void cleanup()
    {
        // Runs after each row, so a folder made by an installed row cannot make a later build row
        // look as if it made one.
        QDir(root() + QStringLiteral("/home")).removeRecursively();
    }

    // Each layout a program file can be found in, and where it keeps things.
    void layouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("ini");  // relative to the root; "~" the configuration home
        QTest::addColumn<QString>("dataFolder"); // "~" the data home
        QTest::newRow("build folder: all beside the program")
            << "build" << "centroservizi" << false << "/build/bin/centroservizi.INI" << "/build/bin";
        QTest::newRow("build folder of the repair utility")
            << "build" << "dezovudezura" << false << "/build/bin/dezovudezura.INI" << "/build/bin";
        QTest::newRow("installed in /usr")
            << "usr" << "centroservizi" << true << "~/centroservizi/centroservizi.INI" << "~/centroservizi";
        QTest::newRow("repair utility installed: its own INI in the same folder")
            << "usr" << "dezovudezura" << true << "~/centroservizi/dezovudezura.INI" << "~/centroservizi";
        QTest::newRow("installed under another prefix")
            << "opt" << "centroservizi" << true << "~/centroservizi/centroservizi.INI" << "~/centroservizi";
        QTest::newRow("share folder without the template archive is no install")
            << "emptyshare" << "centroservizi" << false << "/emptyshare/bin/centroservizi.INI" << "/emptyshare/bin";
        QTest::newRow("template beside the program is no install")
            << "portable" << "centroservizi" << false << "/portable/centroservizi.INI" << "/portable";
    }
    void layouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QFETCH(bool, installed);
        QFETCH(QString, ini);
        QFETCH(QString, dataFolder);
        QString program;
        // Build layout: the template sits in vuoto beside the program, with no share folder.
        if (layout == "build") {
            program = root() + "/build/bin/" + name;
            touch(program);
            touch(root() + "/build/bin/vuoto/archivio.db");
        } else if (layout == "usr") {
            program = installedProgram("/usr", name);
        } else if (layout == "opt") {
            program = installedProgram("/opt/centroservizi", name);
        } else if (layout == "emptyshare") {
            // The share folder's vuoto exists but holds no archivio.db; the expected row says this
            // is not an install.
            program = root() + "/emptyshare/bin/" + name;
            touch(program);
            QVERIFY(QDir().mkpath(QDir::cleanPath(root() + "/emptyshare/bin/" CS_BIN_TO_SHARE "/vuoto")));
        } else if (layout == "portable") {
            // Portable: the program and its vuoto folder sit in the same folder, with no bin.
            program = root() + "/portable/" + name;
            touch(program);
            touch(root() + "/portable/vuoto/archivio.db");
        }
        // "~" becomes the configuration home relative to the root. Off Windows,
        // "~/centroservizi/centroservizi.INI" becomes
        // "/home/.config/centroservizi/centroservizi.INI", and root() is put in front when
        // comparing.
        ini.replace(QLatin1Char('~'), config().mid(root().size()));
        dataFolder.replace(QLatin1Char('~'), data().mid(root().size()));

        QCOMPARE(store::InstallPaths::isInstalled(program), installed);
        QCOMPARE(store::InstallPaths::iniPath(program), root() + ini);
        // The data folder is compared in native form with a trailing separator, as native() builds
        // it.
        QCOMPARE(store::InstallPaths::defaultDataFolder(program), native(root() + dataFolder));
        // The user's folders exist from the first start on, and only when
        // they are the ones in use.
        QCOMPARE(QFileInfo(root() + ini).dir().exists(), true);
        // The user's data and configuration folders for the program exist only in installed rows.
        QCOMPARE(QFileInfo::exists(data() + "/centroservizi"), installed);
        QCOMPARE(QFileInfo::exists(config() + "/centroservizi"), installed);
    }

    // The template a new year is made from: the data folder's own when it
    // has one, else the package's when installed.
    void templateFolder_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("ownTemplate");
        QTest::addColumn<bool>("fromPackage");
        QTest::newRow("installed, user's folder without template") << true << false << true;
        QTest::newRow("installed, network folder with its own") << true << true << false;
        QTest::newRow("build folder, template beside") << false << true << false;
        QTest::newRow("build folder, none: the usual place, to be named missing") << false << false << false;
    }
    void templateFolder()
    {
        QFETCH(bool, installed);
        QFETCH(bool, ownTemplate);
        QFETCH(bool, fromPackage);
        QTemporaryDir dir;
        // A build program exists in every row; installed rows then switch to a /usr program that
        // has the package template.
        QString program = dir.path() + "/build/bin/centroservizi";
        touch(program);
        if (installed) {
            program = dir.path() + "/usr/bin/centroservizi";
            touch(program);
            touch(QDir::cleanPath(dir.path() + "/usr/bin/" CS_BIN_TO_SHARE "/vuoto/archivio.db"));
        }
        // dirBase ends with a separator, so "vuoto" is appended to it directly.
        const QString dirBase = native(dir.path() + "/dati");
        QVERIFY(QDir().mkpath(dirBase));
        if (ownTemplate)
            touch(dirBase + "vuoto/archivio.db");
        // Only the "installed, no own template" row expects the package's folder. In every other
        // row the data folder's vuoto is expected, even where it does not exist.
        const QString expected = fromPackage
                                     ? QDir::toNativeSeparators(QDir::cleanPath(dir.path() + "/usr/bin/" CS_BIN_TO_SHARE "/vuoto"))
                                     : dirBase + "vuoto";
        QCOMPARE(store::InstallPaths::templateFolder(dirBase, program), expected);
    }
};

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "tst_installpaths.moc"
