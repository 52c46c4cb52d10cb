#include "verifications/DueExport.h"

#include <QDir>
#include <QSaveFile>

namespace verifications {

namespace {

// A field with a separator, a quote or a line end goes between quotes, its
// quotes doubled.
QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QStringList DueExport::titles()
{
    return {QStringLiteral("Scadenza"),     QStringLiteral("Cliente"),    QStringLiteral("Indirizzo"),
            QStringLiteral("CAP"),          QStringLiteral("Comune"),     QStringLiteral("Provincia"),
            QStringLiteral("Telefoni"),     QStringLiteral("Tipo"),       QStringLiteral("Marca"),
            QStringLiteral("Modello"),      QStringLiteral("Matricola"),  QStringLiteral("Attivazione"),
            QStringLiteral("Ultima verifica"), QStringLiteral("Tecnico"), QStringLiteral("Comune del misuratore")};
}

QStringList DueExport::fields(const DueMeter &m)
{
    return {italianDate(m.due),   m.client, m.address, m.cap,   m.municipality, m.province,
            m.phones,             kindName(m.kind),    m.brand, m.model,        m.serial,
            italianDate(m.activation), italianDate(m.lastVerification), m.technician, m.meterMunicipality};
}

bool DueExport::writeCsv(const QList<DueMeter> &meters, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&out](const QStringList &values) {
        QStringList quoted;
        for (const QString &v : values)
            quoted << csvField(v);
        out += quoted.join(QLatin1Char(';')).toUtf8();
        out += "\r\n";
    };
    line(titles());
    for (const DueMeter &m : meters)
        line(fields(m));
    if (file.write(out) != out.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace verifications
