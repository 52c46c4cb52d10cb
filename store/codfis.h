#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

// The tax-code calculator: builds a person's codice fiscale from surname,
// name, sex, birth date and cadastral code, and checks the control character
// of a code assigned to it. It never shows a message; callers report.

namespace store {

class Tcodfis : public QObject
{
    Q_OBJECT
public:
    enum TSesso { M, F };
    Q_ENUM(TSesso)
    // Raised by a failed check with the code by reference: what the handler
    // leaves in it is the code the calculator keeps.
    using TOnErrorEvent = std::function<void(QObject *sender, QString &code)>;

private:
    // Published properties, in the order the component has always listed them.
    Q_PROPERTY(bool Valido READ Valido WRITE setValido)
    Q_PROPERTY(QString codfis READ codfis WRITE setCodfis)
    Q_PROPERTY(QString cognome READ cognome WRITE setCognome)
    Q_PROPERTY(QString nome READ nome WRITE setNome)
    Q_PROPERTY(TSesso sesso READ sesso WRITE setSesso)
    Q_PROPERTY(QDate Data_Nascita READ Data_Nascita WRITE setData_Nascita)
    Q_PROPERTY(QString Codice_comune READ Codice_comune WRITE setCodice_comune)
    Q_PROPERTY(TOnErrorEvent OnError READ OnError WRITE setOnError)

public:
    // Error codes of Calcola beyond the surname and name ones ("1".."6"):
    // a birth date that is not a date, and a cadastral code that is not four
    // capital letters or digits. Either would otherwise give a code that
    // looks right and is not.
    static inline const QString kErrorDate = QStringLiteral("7");
    static inline const QString kErrorMunicipality = QStringLiteral("8");

    explicit Tcodfis(QObject *parent = nullptr);

    // A valid code that the program's one shared calculator starts with, so
    // that its Valido is true before its first computation.
    static QString sampleCode();
    // That shared calculator: a new component with sampleCode() assigned.
    static Tcodfis *createShared(QObject *parent = nullptr);

    bool Valido() const { return m_valido; }
    // Valido is the outcome of Calcola and of the check; writing it is ignored.
    void setValido(bool) {}

    const QString &codfis() const { return m_codfis; }
    // Stores the code, then checks it (Verifica).
    void setCodfis(const QString &code);

    const QString &cognome() const { return m_cognome; }
    void setCognome(const QString &text) { m_cognome = text; }
    const QString &nome() const { return m_nome; }
    void setNome(const QString &text) { m_nome = text; }
    TSesso sesso() const { return m_sesso; }
    void setSesso(TSesso sesso) { m_sesso = sesso; }
    const QDate &Data_Nascita() const { return m_dataNascita; }
    void setData_Nascita(const QDate &date) { m_dataNascita = date; }
    const QString &Codice_comune() const { return m_codiceComune; }
    void setCodice_comune(const QString &code) { m_codiceComune = code; }
    const TOnErrorEvent &OnError() const { return m_onError; }
    void setOnError(TOnErrorEvent handler) { m_onError = std::move(handler); }

    // Computes the code from the personal data into codfis and sets Valido
    // true. When a step fails, codfis receives the error code instead and
    // lastError() keeps it, so a caller can tell a code from a failure.
    void Calcola();
    // The error code of the last Calcola, empty when it produced a code.
    const QString &lastError() const { return m_lastError; }

    // Checks the control character of the code held in codfis.
    void Verifica();

    // The control character of the first 15 characters of a code; a null
    // QChar when they are not 15 digits or capital letters A-Z.
    static QChar controlChar(const QString &first15);

private:
    QString compute(QString *error) const;

    bool m_valido = false;
    QString m_codfis = QString(16, QLatin1Char(' '));
    QString m_cognome, m_nome;
    TSesso m_sesso = M;
    QDate m_dataNascita;
    QString m_codiceComune;
    TOnErrorEvent m_onError;
    QString m_lastError;
};

} // namespace store
