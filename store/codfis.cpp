#include "codfis.h"

#include <cstdlib>

namespace store {

namespace {

const QString kVowels = QStringLiteral("AEIOU");
const QString kMonths = QStringLiteral("ABCDEHLMPRST");
// Worth of A..Z (and of the digits 0..9 through the same letters) at an odd
// position of the code.
const int kOddValues[26] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

bool isAsciiUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Blanks in the old sense: every character up to and including the space.
QString trimBlanks(const QString &text)
{
    int from = 0, to = int(text.size());
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// Capitals as the published rule reads a name: an accented letter counts as
// its plain letter (NICOLÒ as NICOLO, è as E), whatever its case. Letters
// with no plain form (ß, Ø) are left as typed, and the character check then
// names them in the error.
QString plainUpper(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            const QChar base = QString(c).normalized(QString::NormalizationForm_D).at(0);
            if (base.unicode() < 0x80 && base.isLetter())
                c = base;
        }
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
        out += c;
    }
    return out;
}

// Characters that separate the words of a name and count for nothing: the
// blank, the apostrophe (D'ARCO) and the hyphen of a double surname.
bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\'') || c == QLatin1Char('-');
}

// The first character that a surname or name may not hold, or a null QChar.
QChar firstForbidden(const QString &text)
{
    for (QChar c : text)
        if (!isAsciiUpper(c) && !isSeparator(c))
            return c;
    return {};
}

// Three characters from consonants, then vowels, then the filler X.
QString threeLetters(const QString &consonants, const QString &vowels)
{
    return (consonants + vowels + QStringLiteral("XXX")).left(3);
}

} // namespace

Tcodfis::Tcodfis(QObject *parent)
    : QObject(parent)
{
}

QString Tcodfis::sampleCode()
{
    return QStringLiteral("RSSMRA80A01H501U");
}

Tcodfis *Tcodfis::createShared(QObject *parent)
{
    auto *c = new Tcodfis(parent);
    c->setObjectName(QStringLiteral("codfis1"));
    c->setCodfis(sampleCode());
    return c;
}

void Tcodfis::setCodfis(const QString &code)
{
    m_codfis = code;
    Verifica();
}

QChar Tcodfis::controlChar(const QString &first15)
{
    if (first15.size() != 15)
        return {};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar c = first15.at(i);
        int place; // 0..25 for A..Z, 0..9 for the digits
        if (isAsciiDigit(c))
            place = c.unicode() - '0';
        else if (isAsciiUpper(c))
            place = c.unicode() - 'A';
        else
            return {};
        // Positions count from 1, so index 0 is an odd position.
        sum += (i % 2 == 0) ? kOddValues[place] : place;
    }
    return QChar(char16_t('A' + sum % 26));
}

void Tcodfis::Verifica()
{
    bool passed = false;
    if (trimBlanks(m_codfis).size() >= 16) {
        // Read as stored: a leading blank or a small letter makes the check
        // fail rather than be read as some other character.
        const QChar expected = controlChar(m_codfis.left(15));
        passed = !expected.isNull() && m_codfis.at(15) == expected;
    }
    if (passed) {
        m_valido = true;
        return;
    }
    if (m_onError)
        m_onError(this, m_codfis);
    m_valido = false;
}

void Tcodfis::Calcola()
{
    QString error;
    const QString code = compute(&error);
    m_lastError = error;
    m_codfis = error.isEmpty() ? code : error;
    m_valido = true;
}

QString Tcodfis::compute(QString *error) const
{
    // Surname.
    const QString surname = plainUpper(trimBlanks(m_cognome));
    if (surname.size() < 2)
        return *error = QStringLiteral("3");
    if (const QChar bad = firstForbidden(surname); !bad.isNull())
        return *error = QStringLiteral("1") + bad;
    QString consonants, vowels;
    for (QChar c : surname) {
        if (kVowels.contains(c)) {
            // Three vowels, not two: a surname of vowels only takes its
            // first three, as the published rule does.
            if (vowels.size() < 3)
                vowels += c;
        } else if (isAsciiUpper(c) && consonants.size() < 3) {
            consonants += c;
        }
    }
    if (vowels.isEmpty())
        return *error = QStringLiteral("4");
    QString code = threeLetters(consonants, vowels);

    // Name: four or more consonants give the 1st, 3rd and 4th, whatever
    // vowels there are; fewer are taken like a surname's.
    const QString name = plainUpper(trimBlanks(m_nome));
    if (name.size() < 2)
        return *error = QStringLiteral("5");
    if (const QChar bad = firstForbidden(name); !bad.isNull())
        return *error = QStringLiteral("2") + bad;
    consonants.clear();
    vowels.clear();
    bool fourConsonants = false;
    for (QChar c : name) {
        if (kVowels.contains(c)) {
            if (vowels.size() < 3)
                vowels += c;
        } else if (isAsciiUpper(c)) {
            consonants += c;
            if (consonants.size() == 4) {
                consonants = QString(consonants.at(0)) + consonants.at(2) + consonants.at(3);
                fourConsonants = true;
                break;
            }
        }
    }
    if (!fourConsonants && vowels.isEmpty())
        return *error = QStringLiteral("6");
    code += fourConsonants ? consonants : threeLetters(consonants, vowels);

    // Birth date and sex.
    if (!m_dataNascita.isValid())
        return *error = kErrorDate;
    code += QStringLiteral("%1").arg(std::abs(m_dataNascita.year()) % 100, 2, 10, QLatin1Char('0'));
    code += kMonths.at(m_dataNascita.month() - 1);
    code += QStringLiteral("%1").arg(m_dataNascita.day() + (m_sesso == F ? 40 : 0), 2, 10, QLatin1Char('0'));

    // Birth municipality, as the municipality list gives it.
    if (m_codiceComune.size() != 4)
        return *error = kErrorMunicipality;
    for (QChar c : m_codiceComune)
        if (!isAsciiUpper(c) && !isAsciiDigit(c))
            return *error = kErrorMunicipality;
    code += m_codiceComune;

    error->clear();
    return code + controlChar(code);
}

} // namespace store
