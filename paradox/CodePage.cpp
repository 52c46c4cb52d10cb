#include "CodePage.h"

#include "CodePageTables.h"

#include <array>
#include <unordered_map>

namespace paradox {

static const char16_t *tableFor(int number)
{
    switch (number) {
    case 437: return detail::kCp437ToUnicode;
    case 850: return detail::kCp850ToUnicode;
    case 852: return detail::kCp852ToUnicode;
    case 866: return detail::kCp866ToUnicode;
    case 1250: return detail::kCp1250ToUnicode;
    case 1251: return detail::kCp1251ToUnicode;
    case 1252: return detail::kCp1252ToUnicode;
    default: return nullptr;
    }
}

// Reverse tables are built once per code page and shared; the map is only
// consulted for characters above Latin-1's ASCII half.
using ReverseMap = std::unordered_map<char16_t, char>;

static const ReverseMap &reverseFor(int number)
{
    static const auto maps = [] {
        std::array<ReverseMap, 7> result;
        const int numbers[] = {437, 850, 852, 866, 1250, 1251, 1252};
        for (int i = 0; i < 7; ++i) {
            const char16_t *table = tableFor(numbers[i]);
            // Walk downwards so that the lowest byte wins for duplicates.
            for (int b = 255; b >= 0x80; --b)
                result[i][table[b]] = char(b);
        }
        return result;
    }();
    switch (number) {
    case 437: return maps[0];
    case 850: return maps[1];
    case 852: return maps[2];
    case 866: return maps[3];
    case 1250: return maps[4];
    case 1251: return maps[5];
    default: return maps[6];
    }
}

CodePage::CodePage(int number)
    : m_number(isSupported(number) ? number : 1252)
    , m_toUnicode(tableFor(m_number))
{
}

bool CodePage::isSupported(int number)
{
    return tableFor(number) != nullptr;
}

QString CodePage::decode(const char *data, qsizetype size) const
{
    qsizetype length = 0;
    while (length < size && data[length] != 0)
        ++length;
    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < length; ++i)
        out[i] = m_toUnicode[static_cast<unsigned char>(data[i])];
    return text;
}

QByteArray CodePage::encode(const QString &text) const
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    const ReverseMap &reverse = reverseFor(m_number);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes[i] = char(c);
            continue;
        }
        const auto it = reverse.find(c);
        bytes[i] = it == reverse.end() ? '?' : it->second;
    }
    return bytes;
}

bool CodePage::canEncode(const QString &text) const
{
    const ReverseMap &reverse = reverseFor(m_number);
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80 && reverse.find(ch.unicode()) == reverse.end())
            return false;
    }
    return true;
}

} // namespace paradox
