#pragma once

#include "ModalAction.h"
#include "store/DataModule.h"

#include "shell/Config.h"
#include "shell/Globals.h"
#include "shell/TMainForm.h"
#include "shell/TSel_annoForm.h"
#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Tdm.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A program folder of its own for each test: the program file's place (for
// the INI file and the default data folder) with the template "vuoto" in it,
// the data module, and the main window without its start-up, so a test runs
// the start-up windows itself.
class ShellFixture
{
public:
    explicit ShellFixture(bool withMainWindow = true)
    {
        m_program = m_dir.path() + QStringLiteral("/bin/centroservizi");
        QDir().mkpath(m_dir.path() + QStringLiteral("/bin/vuoto"));
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), dirBase() + QStringLiteral("vuoto/archivio.db")))
            qFatal("cannot copy the template archive %s", CS_TEMPLATE_DB);
        QFile::setPermissions(dirBase() + QStringLiteral("vuoto/archivio.db"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        shell::Config::setProgramPath(m_program);
        shell::workingYear().clear();
        shell::lastFilterText().clear();
        m_tdm = std::make_unique<store::Tdm>();
        store::setDm(m_tdm.get());
        if (withMainWindow)
            createMainWindow();
    }
    ~ShellFixture()
    {
        m_form.reset();
        store::setDm(nullptr);
        m_tdm.reset();
        shell::Config::setProgramPath(QString());
        shell::workingYear().clear();
    }

    void createMainWindow()
    {
        m_form = std::make_unique<TMainForm>();
        m_form->setStartOnShow(false);
    }

    // The program's folder with its trailing separator: the default DirBase.
    QString dirBase() const { return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/bin")) + QDir::separator(); }
    QString iniPath() const { return m_dir.path() + QStringLiteral("/bin/centroservizi.INI"); }
    TMainForm *form() const { return m_form.get(); }

    // A year folder made from the template, opened through the data module as
    // the year chooser leaves it.
    void openYear(const QString &year)
    {
        QDir().mkpath(dirBase() + year);
        QFile::copy(dirBase() + QStringLiteral("vuoto/archivio.db"), dirBase() + year + QStringLiteral("/archivio.db"));
        QFile::setPermissions(dirBase() + year + QStringLiteral("/archivio.db"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        shell::workingYear() = year;
        m_form->showYear(year);
        QVERIFY(store::dm()->openArchive(dirBase() + year));
    }

    // Rows of a table of a year folder, read through a cursor of its own.
    static int rowCount(const QString &folder, const QString &table)
    {
        store::Cursor c;
        c.setFolder(folder);
        c.setTableName(table);
        c.open();
        const int n = c.recordCount();
        c.close();
        return n;
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
    std::unique_ptr<store::Tdm> m_tdm;
    std::unique_ptr<TMainForm> m_form;
};

// Answers the next message boxes in turn, clicking the given buttons (by
// text or object name) or pressing a key ("key:Return", "key:S"), and keeps
// what each box said.
inline void answerBoxes(const std::shared_ptr<QStringList> &seen, QStringList clicks)
{
    if (clicks.isEmpty())
        return;
    ModalAction::whenMessageBox([seen, clicks](QMessageBox *box) mutable {
        QVERIFY(box);
        *seen << box->text();
        const QString click = clicks.takeFirst();
        // The next box comes up from inside this click.
        answerBoxes(seen, clicks);
        if (click.startsWith(QLatin1String("key:")))
            QTest::keyClick(box, QKeySequence::fromString(click.mid(4))[0].key());
        else
            QVERIFY(ModalAction::clickButton(box, click));
    });
}
