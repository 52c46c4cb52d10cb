// Field encodings and code pages, byte for byte.
#include <paradox/CodePage.h>
#include <paradox/ValueCodec.h>

#include <QDateTime>
#include <QtTest>

using namespace paradox;

Q_DECLARE_METATYPE(paradox::FieldType)

class CodecTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesAsParadoxDoes_data();
    void encodesAsParadoxDoes();
    void blankIsAllZeros_data();
    void blankIsAllZeros();
    void invalidBytesAreNotValues_data();
    void invalidBytesAreNotValues();
    void bcdFromOtherWriters();
    void codePages_data();
    void codePages();
    void missingCharactersBecomeQuestionMarks();
};

void CodecTest::encodesAsParadoxDoes_data()
{
    QTest::addColumn<paradox::FieldType>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Long 1") << FieldType::Long << 4 << QVariant(1) << QByteArray::fromHex("80000001");
    QTest::newRow("Long -1") << FieldType::Long << 4 << QVariant(-1) << QByteArray::fromHex("7fffffff");
    QTest::newRow("Long max") << FieldType::Long << 4 << QVariant(2147483647) << QByteArray::fromHex("ffffffff");
    QTest::newRow("Long min storable") << FieldType::Long << 4 << QVariant(-2147483647) << QByteArray::fromHex("00000001");
    QTest::newRow("Autoinc 5") << FieldType::AutoIncrement << 4 << QVariant(5) << QByteArray::fromHex("80000005");
    QTest::newRow("Short 0") << FieldType::Short << 2 << QVariant(0) << QByteArray::fromHex("8000");
    QTest::newRow("Short -2") << FieldType::Short << 2 << QVariant(-2) << QByteArray::fromHex("7ffe");
    QTest::newRow("Number 1") << FieldType::Number << 8 << QVariant(1.0) << QByteArray::fromHex("bff0000000000000");
    QTest::newRow("Number -1") << FieldType::Number << 8 << QVariant(-1.0) << QByteArray::fromHex("400fffffffffffff");
    QTest::newRow("Number 0") << FieldType::Number << 8 << QVariant(0.0) << QByteArray::fromHex("8000000000000000");
    QTest::newRow("Currency 12.5") << FieldType::Currency << 8 << QVariant(12.5) << QByteArray::fromHex("c029000000000000");
    QTest::newRow("Logical true") << FieldType::Logical << 1 << QVariant(true) << QByteArray::fromHex("81");
    QTest::newRow("Logical false") << FieldType::Logical << 1 << QVariant(false) << QByteArray::fromHex("80");
    QTest::newRow("Date 1/1/1") << FieldType::Date << 4 << QVariant(QDate(1, 1, 1)) << QByteArray::fromHex("80000001");
    // Day 730000 as pxlib wrote it; Python's date.fromordinal(730000), which
    // counts days the same way, gives 1999-09-03.
    QTest::newRow("Date 1999") << FieldType::Date << 4 << QVariant(QDate(1999, 9, 3)) << QByteArray::fromHex("800b2390");
    QTest::newRow("Time noon") << FieldType::Time << 4 << QVariant(QTime(12, 0)) << QByteArray::fromHex("82932e00");
    QTest::newRow("Timestamp 1/1/1 00:00:01") << FieldType::Timestamp << 8
        << QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0, 1), Qt::UTC)) << QByteArray::fromHex("c194997fa0000000");
    QTest::newRow("Alpha padded") << FieldType::Alpha << 5 << QVariant(QStringLiteral("ab")) << QByteArray::fromHex("6162000000");
    QTest::newRow("Alpha 1252 accents") << FieldType::Alpha << 3 << QVariant(QStringLiteral("è€")) << QByteArray::fromHex("e88000");
    QTest::newRow("Bytes padded") << FieldType::Bytes << 4 << QVariant(QByteArray("\x01\x02\x00\x03", 4)) << QByteArray::fromHex("01020003");
    QTest::newRow("BCD 12.34") << FieldType::Bcd << 2 << QVariant(QStringLiteral("12.34"))
        << QByteArray::fromHex("c20000000000000000000000000000" "1234");
    QTest::newRow("BCD -12.34") << FieldType::Bcd << 2 << QVariant(QStringLiteral("-12.34"))
        << QByteArray::fromHex("42ffffffffffffffffffffffffffff" "edcb");
    QTest::newRow("BCD 0") << FieldType::Bcd << 0 << QVariant(QStringLiteral("0"))
        << QByteArray::fromHex("c00000000000000000000000000000" "0000");
}

void CodecTest::encodesAsParadoxDoes()
{
    QFETCH(paradox::FieldType, type);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);
    const Field field{QStringLiteral("F"), type, size};
    const CodePage codePage(1252);
    QByteArray out(field.recordSize(), '\x55');
    QString error;
    QVERIFY2(ValueCodec::encode(field, value, codePage, out.data(), &error), qPrintable(error));
    QCOMPARE(out.toHex(), bytes.toHex());
    QVariant back;
    QCOMPARE(ValueCodec::decode(field, out.constData(), codePage, &back), DecodeStatus::Value);
    QCOMPARE(back, value);
}

void CodecTest::blankIsAllZeros_data()
{
    QTest::addColumn<paradox::FieldType>("type");
    QTest::addColumn<int>("size");
    for (auto [type, size] : {std::pair{FieldType::Alpha, 10}, {FieldType::Date, 4}, {FieldType::Short, 2},
                              {FieldType::Long, 4}, {FieldType::Currency, 8}, {FieldType::Number, 8},
                              {FieldType::Logical, 1}, {FieldType::Time, 4}, {FieldType::Timestamp, 8},
                              {FieldType::AutoIncrement, 4}, {FieldType::Bcd, 2}, {FieldType::Bytes, 3}})
        QTest::newRow(qPrintable(fieldTypeName(type))) << type << size;
}

void CodecTest::blankIsAllZeros()
{
    QFETCH(paradox::FieldType, type);
    QFETCH(int, size);
    const Field field{QStringLiteral("F"), type, size};
    QByteArray out(field.recordSize(), '\x55');
    QString error;
    QVERIFY(ValueCodec::encode(field, QVariant(), CodePage(), out.data(), &error));
    QCOMPARE(out, QByteArray(field.recordSize(), '\0'));
    QVariant back = 42;
    QCOMPARE(ValueCodec::decode(field, out.constData(), CodePage(), &back), DecodeStatus::Null);
}

void CodecTest::invalidBytesAreNotValues_data()
{
    QTest::addColumn<paradox::FieldType>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Logical 0x55") << FieldType::Logical << 1 << QByteArray::fromHex("55");
    QTest::newRow("Date before year 1") << FieldType::Date << 4 << QByteArray::fromHex("7fffff00");
    QTest::newRow("Date after 9999") << FieldType::Date << 4 << QByteArray::fromHex("80ffffff");
    QTest::newRow("Time past midnight") << FieldType::Time << 4 << QByteArray::fromHex("85265c00");
    QTest::newRow("Number NaN") << FieldType::Number << 8 << QByteArray::fromHex("fff8000000000000");
    QTest::newRow("Timestamp negative") << FieldType::Timestamp << 8 << QByteArray::fromHex("3fffffffffffffff");
    QTest::newRow("BCD digit A") << FieldType::Bcd << 2 << QByteArray::fromHex("c2000000000000000000000000000000a0");
    // Scale 3 in a 2-decimal field, third decimal 5: 0.125 cannot be shown.
    QTest::newRow("BCD more decimals than the field") << FieldType::Bcd << 2 << QByteArray::fromHex("c3" "00000000000000000000000000000125");
    QTest::newRow("BCD scale 40") << FieldType::Bcd << 2 << QByteArray::fromHex("e8" "00000000000000000000000000000001");
}

void CodecTest::invalidBytesAreNotValues()
{
    QFETCH(paradox::FieldType, type);
    QFETCH(int, size);
    QFETCH(QByteArray, bytes);
    const Field field{QStringLiteral("F"), type, size};
    QCOMPARE(bytes.size(), field.recordSize());
    QVariant value;
    QCOMPARE(ValueCodec::decode(field, bytes.constData(), CodePage(), &value), DecodeStatus::Invalid);
    QCOMPARE(ValueCodec::check(field, bytes.constData()), DecodeStatus::Invalid);
}

// pxlib writes 17 in the scale bits whatever the field's decimals; the
// value is still exact, and comes back with the field's decimals.
void CodecTest::bcdFromOtherWriters()
{
    const Field field{QStringLiteral("Amt"), FieldType::Bcd, 2};
    const QByteArray pxlibBytes = QByteArray::fromHex("d1" "000000000000" "012340" "00000000000000");
    QVariant value;
    QCOMPARE(ValueCodec::decode(field, pxlibBytes.constData(), CodePage(), &value), DecodeStatus::Value);
    QCOMPARE(value.toString(), QStringLiteral("12.34"));
    const QByteArray negative = QByteArray::fromHex("51" "ffffffffffff" "fedcbf" "ffffffffffffff");
    QCOMPARE(ValueCodec::decode(field, negative.constData(), CodePage(), &value), DecodeStatus::Value);
    QCOMPARE(value.toString(), QStringLiteral("-12.34"));
}

void CodecTest::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("437") << 437 << QByteArray::fromHex("8285e1") << QStringLiteral("éàß");
    QTest::newRow("850") << 850 << QByteArray::fromHex("8285b7d4") << QStringLiteral("éàÀÈ");
    QTest::newRow("866") << 866 << QByteArray::fromHex("80afe0") << QStringLiteral("Апр");
    QTest::newRow("1252") << 1252 << QByteArray::fromHex("80e8c0") << QStringLiteral("€èÀ");
    QTest::newRow("1250") << 1250 << QByteArray::fromHex("8a9a") << QStringLiteral("Šš");
    QTest::newRow("1251") << 1251 << QByteArray::fromHex("c0e0") << QStringLiteral("Аа");
    QTest::newRow("852") << 852 << QByteArray::fromHex("e6e7") << QStringLiteral("Šš");
}

void CodecTest::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const CodePage page(codePage);
    QVERIFY(CodePage::isSupported(codePage));
    QCOMPARE(page.decode(bytes), text);
    QCOMPARE(page.encode(text), bytes);
    QVERIFY(page.canEncode(text));
    // Decoding stops at the padding.
    QCOMPARE(page.decode(bytes + QByteArray("\0xyz", 4)), text);
}

void CodecTest::missingCharactersBecomeQuestionMarks()
{
    const CodePage page(850);
    QVERIFY(!page.canEncode(QStringLiteral("€")));
    QCOMPARE(page.encode(QStringLiteral("a€b")), QByteArray("a?b"));
    QVERIFY(!CodePage::isSupported(932));
    QCOMPARE(CodePage(932).number(), 1252);
}

QTEST_GUILESS_MAIN(CodecTest)
#include "tst_paradox_codec.moc"
