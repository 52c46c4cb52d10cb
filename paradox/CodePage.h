#pragma once

#include <QByteArray>
#include <QString>

// Converts text between Unicode and the single-byte code page a table
// declares in its header (DOS 437/850/852/866, Windows 1250/1251/1252).
namespace paradox {

class CodePage
{
public:
    // Unknown code pages fall back to 1252, the one Windows Paradox writes.
    explicit CodePage(int number = 1252);

    static bool isSupported(int number);
    int number() const { return m_number; }

    // Stops at the first NUL: Paradox pads Alpha fields with zeros.
    QString decode(const char *data, qsizetype size) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), bytes.size()); }
    // Characters the code page lacks become '?', as Paradox itself does.
    QByteArray encode(const QString &text) const;
    // Whether every character of text exists in this code page.
    bool canEncode(const QString &text) const;

private:
    int m_number;
    const char16_t *m_toUnicode;
};

} // namespace paradox
