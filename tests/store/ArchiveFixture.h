#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A fresh copy of the template archive in a temporary year folder, so every
// test works on a real archive file of its own.
class ArchiveFixture
{
public:
    ArchiveFixture()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("2024"));
        m_folder = m_dir.path() + QStringLiteral("/2024/");
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), m_folder + QStringLiteral("archivio.db")))
            qFatal("cannot copy the template archive %s", CS_TEMPLATE_DB);
        QFile::setPermissions(m_folder + QStringLiteral("archivio.db"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString &folder() const { return m_folder; }
    QString base() const { return m_dir.path() + QLatin1Char('/'); }

private:
    QTemporaryDir m_dir;
    QString m_folder;
};
